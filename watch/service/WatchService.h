#pragma once
// The headless watch service: the desktop program's watch without its
// windows. It watches every profile of its settings store with the same
// facade, database object and station workers (CBrandvaleServer,
// CBVDatabase), runs the event pipeline of the profile in use, and forwards
// every event of every station through the outbox and the publisher
// (watch/forward/Forwarding). What the desktop shows in boxes goes to the
// log, once per outage as the boxes are; the indicators and buttons have
// no picture here, the station states go to the broker instead.
//
// Its files: the configuration (watch.conf), the settings store it names
// ([settings] store; by default the service user's own), the Customer.ini
// it names ([settings] customer_ini; by default the program's, found as the
// desktop program finds it: a build's program folder, or
// /etc/tarnwick-remote/Customer.ini when installed), and the outbox.
#include "data/ShellHooks.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "watch/EventPipeline.h"
#include "watch/forward/Forwarding.h"
#include "watch/service/ServiceLog.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tarn {
class CBrandvaleServer;
class Clock;
class NetworkProbe;
class SettingsStore;
} // namespace tarn

namespace tarn::service {

// The boxes of the watch as log lines: the desktop's exclamation boxes as
// warnings, the others as notices. Nothing waits for an answer.
class LogPrompt final : public Prompt {
public:
    explicit LogPrompt(const ServiceLog& log) : m_log(log) {}
    MsgResult message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override;
    void notify(const QString& text, MsgIcon icon, const QString& title) override;

private:
    const ServiceLog& m_log;
};

class WatchService : public QObject, public ShellHooks, private PipelineHost {
    Q_OBJECT
public:
    // `programFolder`: the executable's folder (ProgramPaths::detect).
    WatchService(const ServiceLog& log, const forward::WatchConfig& config, const QString& programFolder,
                 QObject* parent = nullptr);
    ~WatchService() override;

    // Opens the outbox, starts the watch of every profile and the
    // connection to the broker. False (said in the log) when the service
    // cannot run: the outbox or the password file cannot be used, or
    // Customer.ini is missing.
    bool start();
    // The poll and the workers stop (a worker stuck on a share is left
    // behind), the broker is told "offline", the outbox is closed.
    void stop();

    // ---- ShellHooks -----------------------------------------------------------------
    void ClearStatusBar() override {}
    bool chineseDescriptions() const override { return false; }
    void setStatusLabel(const QString&) override {}
    void setStatusLabelBold(bool) override {}
    void restoreCursor() override {}
    void reportNetwork(bool alive, const QString& profileName) override;
    void reportProfileStatus(int, ProfileStatus) override {}
    void setNewEventCount(int count) override { m_newEventCount = count; }
    void advanceEvent() override;
    void reloadCurrentEvents() override;
    std::optional<qint64> resumeAfter(const QString& station) override;
    std::optional<qint64> rewindTo(const QString& station) override;
    int eventsPerStep() const override { return forward::Forwarder::EventsPerStep; }

private:
    // ---- PipelineHost ----------------------------------------------------------------
    CBVDatabase* databaseIfAny() const override;
    CBrandvaleServer& server() const override { return *m_server; }
    bool soundsEnabled() const override { return false; }
    QString alarmSound() const override { return {}; }
    QString troubleSound() const override { return {}; }
    int shownRows() const override { return 21; }
    int keptRows() const override { return 0; }

    const ServiceLog& m_log;
    forward::WatchConfig m_config;
    QString m_programFolder;
    LogPrompt m_prompt;
    std::unique_ptr<NetworkProbe> m_network;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<SettingsStore> m_settings;
    PlatformServices m_platform;
    std::unique_ptr<forward::Forwarding> m_forwarding;
    std::unique_ptr<CBrandvaleServer> m_server;
    std::unique_ptr<EventPipeline> m_pipeline;
    int m_newEventCount = 0;
    std::optional<bool> m_networkAlive;
};

} // namespace tarn::service
