#pragma once
// For the start-up benchmark (bench/startup-six.sh): the moment a window is
// first painted goes to the standard error output, as "first paint: " and
// the real-time clock in milliseconds since 1970. Installed on the
// application as an event filter; it takes itself off after the first
// paint. Header only: the benchmark's bare toolkit window uses it too.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace tarn {

class FirstPaintReport final : public QObject {
public:
    explicit FirstPaintReport(QWidget& window) : m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == &m_window) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::fprintf(stderr, "first paint: %lld\n", static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
            std::fflush(stderr);
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace tarn
