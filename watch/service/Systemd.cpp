#include "watch/service/Systemd.h"

#include <systemd/sd-daemon.h>

namespace tarn::service {

SystemdNotifier::SystemdNotifier(QObject* parent) : QObject(parent)
{
    m_watchdog.setInterval(0);
    uint64_t usec = 0;
    // Only the main process may answer the watchdog (NotifyAccess=main).
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        m_watchdog.setInterval(int(std::max<uint64_t>(usec / 2000, 1)));
        connect(&m_watchdog, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    }
}

void SystemdNotifier::ready()
{
    sd_notify(0, "READY=1\nSTATUS=Watching the stations and forwarding their events");
    if (m_watchdog.interval() > 0) {
        sd_notify(0, "WATCHDOG=1");
        m_watchdog.start();
    }
}

void SystemdNotifier::stopping()
{
    m_watchdog.stop();
    sd_notify(0, "STOPPING=1");
}

} // namespace tarn::service
