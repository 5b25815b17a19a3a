// Forwarding every event of every profile to the plant from the desktop
// program, through the same forwarder, outbox and publisher as the watch
// service: for a single control-room computer without the service.
#include "shell/BrandvaleForm.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "watch/forward/Forwarding.h"

#include <cstdio>

namespace tarn {

void BrandvaleForm::openForwarding()
{
    const QString file = m_platform.settings->read(QLatin1String(ForwardingSection), QLatin1String(ForwardingKey)).trimmed();
    if (file.isEmpty())
        return;
    try {
        // The publisher's few lines (connected, lost, refused: each once)
        // go to standard error; the program has no log of its own.
        m_forwarding = forward::Forwarding::fromFile(file, [](const QString& line) {
            std::fprintf(stderr, "tarnwick-remote: %s\n", line.toLocal8Bit().constData());
        });
        // Closing the window waits briefly for a broker that stopped
        // answering; what it did not acknowledge stays in the outbox.
        m_forwarding->publisher().setStopWaitMs(2000);
    } catch (const Failure& f) {
        m_notes.add(tr("Events are not forwarded to the plant: the file %1 (setting %2 / %3) cannot be used.\n%4")
                        .arg(file, QLatin1String(ForwardingSection), QLatin1String(ForwardingKey), f.description()));
        if (m_noteBatches == 0)
            showNotes();
    }
}

std::optional<qint64> BrandvaleForm::resumeAfter(const QString& station)
{
    return m_forwarding ? m_forwarding->forwarder().resumeAfter(station) : std::nullopt;
}

std::optional<qint64> BrandvaleForm::rewindTo(const QString& station)
{
    return m_forwarding ? m_forwarding->forwarder().rewindTo(station) : std::nullopt;
}

int BrandvaleForm::eventsPerStep() const
{
    return m_forwarding ? forward::Forwarder::EventsPerStep : 0;
}

} // namespace tarn
