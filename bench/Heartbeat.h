#pragma once
// The window thread's heartbeat: a 5 ms timer on the thread that runs it.
// The longest gap between two beats, less the period, is the longest time
// that thread was held (by a tick, a paint, a wait).
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace tarn::bench {

class Heartbeat {
public:
    static constexpr int PeriodMs = 5;

    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(PeriodMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last > 0)
                m_worstGapNs = std::max(m_worstGapNs, now - m_last);
            m_last = now;
            ++m_beats;
        });
    }

    // Starts afresh: no beats, no gap.
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_worstGapNs = 0;
        m_beats = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    qint64 beats() const { return m_beats; }
    // The longest time the thread was held, in milliseconds.
    double longestBusyMs() const { return std::max(0.0, double(m_worstGapNs) / 1e6 - PeriodMs); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worstGapNs = 0;
    qint64 m_beats = 0;
};

} // namespace tarn::bench
