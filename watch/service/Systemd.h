#pragma once
// What the watch service tells systemd (sd_notify): READY=1 once it watches
// and forwards, WATCHDOG=1 from the event loop at half the unit's
// WatchdogSec (so a service whose loop hangs is killed and restarted), and
// STOPPING=1 when it stops. Outside systemd nothing is sent.
#include <QObject>
#include <QTimer>

namespace tarn::service {

class SystemdNotifier : public QObject {
    Q_OBJECT
public:
    explicit SystemdNotifier(QObject* parent = nullptr);

    void ready();
    void stopping();
    // The watchdog's interval (half of WATCHDOG_USEC), 0 when none is asked for.
    int watchdogIntervalMs() const { return m_watchdog.interval(); }

private:
    QTimer m_watchdog;
};

} // namespace tarn::service
