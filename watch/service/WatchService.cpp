#include "watch/service/WatchService.h"

#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/LinuxNetworkProbe.h"
#include "platform/ProgramPaths.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>

namespace tarn::service {

namespace {

Priority priorityOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical: return Priority::Error;
    case MsgIcon::Exclamation: return Priority::Warning;
    default: return Priority::Notice;
    }
}

} // namespace

MsgResult LogPrompt::message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString&)
{
    m_log.write(priorityOf(icon), text);
    // Nobody answers: a question takes its first, harmless answer.
    switch (buttons) {
    case MsgButtons::OkCancel: return MsgResult::Cancel;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgResult::No;
    case MsgButtons::RetryCancel: return MsgResult::Cancel;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Ignore;
    case MsgButtons::Ok: break;
    }
    return MsgResult::Ok;
}

void LogPrompt::notify(const QString& text, MsgIcon icon, const QString&)
{
    m_log.write(priorityOf(icon), text);
}

WatchService::WatchService(const ServiceLog& log, const forward::WatchConfig& config, const QString& programFolder, QObject* parent)
    : QObject(parent), m_log(log), m_config(config), m_programFolder(programFolder), m_prompt(log),
      m_network(std::make_unique<LinuxNetworkProbe>()), m_clock(std::make_unique<SystemClock>()),
      m_settings(std::make_unique<SettingsStore>(config.settingsStore.isEmpty() ? SettingsStore::defaultFile() : config.settingsStore))
{
    m_platform.prompt = &m_prompt;
    m_platform.network = m_network.get();
    m_platform.clock = m_clock.get();
    m_platform.settings = m_settings.get();
    ProgramPaths::detect(programFolder).applyTo(m_platform);
    if (!config.customerIni.isEmpty())
        m_platform.customerIniFile = config.customerIni;
    m_settings->setNoticeHandler([this](const QString& text) { m_log.write(Priority::Notice, text); });
}

WatchService::~WatchService() { stop(); }

bool WatchService::start()
{
    const auto say = [this](const QString& line) { m_log.write(Priority::Notice, line); };
    try {
        m_forwarding = std::make_unique<forward::Forwarding>(m_config, say);
    } catch (const Failure& f) {
        m_log.write(Priority::Error, f.description());
        return false;
    }
    m_log.write(Priority::Info, QCoreApplication::translate("WatchService", "Watching the profiles of %1 (Customer.ini: %2), outbox %3 (%4 events held).").arg(m_settings->filePath(), customerIniPath(m_platform), m_forwarding->outbox().file()).arg(m_forwarding->outbox().count()));
    m_server = std::make_unique<CBrandvaleServer>(*this, m_platform);
    if (m_server->mustQuit()) {
        m_server.reset();
        m_forwarding.reset();
        return false;
    }
    m_forwarding->forwarder().attach(*m_server);
    if (CBVDatabase* db = m_server->Database.get()) {
        const auto profiles = m_settings->list(QStringLiteral("Profiles"));
        if (!profiles || profiles->isEmpty()) {
            m_log.write(Priority::Warning, QCoreApplication::translate("WatchService", "%1 lists no profiles: there is no station to watch.").arg(m_settings->filePath()));
        } else if (db->CurrentIndex == 0) {
            // The poll watches every profile once one is in use; the service
            // takes the first, without writing the store.
            db->CurrentIndex = 1;
            db->ConnectDatabase();
        }
    }
    m_pipeline = std::make_unique<EventPipeline>(static_cast<PipelineHost&>(*this), m_platform);
    m_forwarding->start();
    return true;
}

void WatchService::stop()
{
    // No more steps: the workers end (one stuck on a share is left behind).
    m_pipeline.reset();
    m_server.reset();
    if (m_forwarding) {
        m_forwarding->stop();
        m_log.write(Priority::Info, QCoreApplication::translate("WatchService", "Stopped; %1 events wait in the outbox.").arg(m_forwarding->outbox().count()));
    }
    m_forwarding.reset();
}

void WatchService::reportNetwork(bool alive, const QString&)
{
    if (m_networkAlive == alive)
        return;
    const bool first = !m_networkAlive;
    m_networkAlive = alive;
    if (!alive)
        m_log.write(Priority::Warning, QCoreApplication::translate("WatchService", "The computer's network is down: no station can be watched."));
    else if (!first)
        m_log.write(Priority::Notice, QCoreApplication::translate("WatchService", "The computer's network is up again."));
}

void WatchService::advanceEvent()
{
    if (m_pipeline)
        m_pipeline->advance(m_newEventCount);
}

void WatchService::reloadCurrentEvents()
{
    if (m_pipeline)
        m_pipeline->reload(m_newEventCount);
}

std::optional<qint64> WatchService::resumeAfter(const QString& station)
{
    return m_forwarding ? m_forwarding->forwarder().resumeAfter(station) : std::nullopt;
}

std::optional<qint64> WatchService::rewindTo(const QString& station)
{
    return m_forwarding ? m_forwarding->forwarder().rewindTo(station) : std::nullopt;
}

CBVDatabase* WatchService::databaseIfAny() const
{
    return m_server ? m_server->Database.get() : nullptr;
}

} // namespace tarn::service
