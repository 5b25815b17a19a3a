#pragma once
// The parallel port of live printing (dot-matrix mode): a device path that
// takes the lines in order. The port is opened and written without ever
// blocking: a port that is missing, has no reader (a pipe) or takes no data
// keeps the lines queued, a line it took only in part keeps its rest, and a
// timer tries again until everything is written. Nothing here waits.
//
// The port stays open between lines (a burst of events is one open, not one
// per line); it is opened again after a write fails and when the path
// setting names another device. While a burst is held (`hold` .. `release`,
// the events of one hand-over) its lines are queued and go out in one write
// at its end, in the same order; a hold not released is let go at the next
// turn of the event loop.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

namespace tarn {

class LivePrinterPort {
public:
    // `path` names the port at each attempt; `report` is told of a failure
    // (the system's error number and text) once per outage: not again until
    // the port has taken data in between. A port that is only busy (it takes
    // no more data just now) is not reported.
    LivePrinterPort(std::function<QString()> path, std::function<void(int, const QString&)> report);
    ~LivePrinterPort();
    LivePrinterPort(const LivePrinterPort&) = delete;
    LivePrinterPort& operator=(const LivePrinterPort&) = delete;

    // Queues one line and writes what the port takes now (at the release
    // of a hold).
    void add(const QString& line);
    void hold();
    void release();
    // Writes what the port takes now; true when nothing waits any more.
    bool flush();

    // The lines not (wholly) written yet, oldest first.
    QStringList pending() const;
    // Bytes of the oldest pending line the port has taken already.
    qsizetype partlyWritten() const { return m_sent; }
    // The wait before the next attempt while lines are pending.
    void setRetryInterval(int milliseconds) { m_retry.setInterval(milliseconds); }

private:
    struct Line {
        QString text;
        QByteArray bytes;
    };
    void failed(int number);
    void closePort();
    bool removedSinceOpened() const;
    // write(2) that turns a reader gone from a pipe into EPIPE only: the
    // signal it raises is kept from the process.
    static long writeQuietly(int fd, const char* data, size_t size);

    std::function<QString()> m_path;
    std::function<void(int, const QString&)> m_report;
    std::deque<Line> m_lines;
    qsizetype m_sent = 0;
    int m_fd = -1;
    QByteArray m_openName; // the path m_fd was opened on
    bool m_reported = false;
    bool m_held = false;
    QTimer m_retry;
};

// Display columns of a text on a fixed-pitch printer or terminal: a wide
// (East Asian) character takes two, a combining mark none.
int displayWidth(const QString& text);

} // namespace tarn
