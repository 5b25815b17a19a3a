#pragma once
// The watch service's log: one line per message on standard error. Run by
// systemd (JOURNAL_STREAM names the stream standard error is), each line
// starts with its syslog priority ("<4>" and so on), which journald takes
// as the entry's priority; otherwise the lines are plain. A message of
// several lines (a box's text) becomes one line.
#include <QString>

#include <cstdio>

namespace tarn::service {

enum class Priority { Error = 3,
                      Warning = 4,
                      Notice = 5,
                      Info = 6 };

class ServiceLog {
public:
    // `toJournal`: prefix priorities; by default when standard error is the
    // stream JOURNAL_STREAM names.
    explicit ServiceLog(FILE* to = stderr);
    ServiceLog(FILE* to, bool toJournal) : m_to(to), m_journal(toJournal) {}

    void write(Priority priority, const QString& text) const;
    bool toJournal() const { return m_journal; }

    // True when `fd` is the stream "device:inode" of JOURNAL_STREAM.
    static bool isJournalStream(int fd);

private:
    FILE* m_to;
    bool m_journal;
};

} // namespace tarn::service
