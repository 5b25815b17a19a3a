#pragma once
// What a long writer (backup, report file, workbook, printout) is handed by
// the window that drives it: a progress callback, called at most once every
// few milliseconds (the window moves its bar and lets the user interface
// run there), and the cancel flag that the window's Cancel button sets.
#include "platform/Failure.h"

#include <QElapsedTimer>
#include <functional>
#include <optional>

namespace tarn::history {

struct JobControl {
    // Rows done and rows in all. Also called once when the loop ends.
    std::function<void(qint64 done, qint64 total)> progress;
    // Read after every row; the writer stops at the next row once it is set.
    const bool* cancel = nullptr;
    // Least time between two progress calls.
    int intervalMs = 15;

    bool cancelled() const { return cancel && *cancel; }
};

// How a writer ended. A failure carries the number and description for the
// caller's error box.
struct JobOutcome {
    enum class Kind { Completed,
                      Cancelled,
                      Failed } kind
        = Kind::Completed;
    std::optional<Failure> failure;
    qint64 rows = 0; // rows written
    int pages = 0;   // pages painted (printouts)

    bool completed() const { return kind == Kind::Completed; }
    bool cancelledByUser() const { return kind == Kind::Cancelled; }
    bool failed() const { return kind == Kind::Failed; }
};

// Paces the progress calls of a loop: tick() after each row costs a clock
// read every 8 rows and calls the callback once the interval has passed.
class Pacer {
public:
    Pacer(const JobControl& control, qint64 total) : m_control(control), m_total(total) { m_clock.start(); }

    // Returns true when the job is to stop (cancel set).
    bool tick(qint64 done)
    {
        if (m_control.progress && (++m_sinceCheck & 7) == 0 && m_clock.elapsed() >= m_control.intervalMs) {
            m_control.progress(done, m_total);
            m_clock.restart();
        }
        return m_control.cancelled();
    }
    void finish(qint64 done)
    {
        if (m_control.progress)
            m_control.progress(done, m_total);
    }

private:
    const JobControl& m_control;
    qint64 m_total;
    QElapsedTimer m_clock;
    quint32 m_sinceCheck = 0;
};

} // namespace tarn::history
