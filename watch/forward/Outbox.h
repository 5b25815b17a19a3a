#pragma once
// The events on their way to the broker, kept in a SQLite file so that none
// is lost when the service stops, crashes or the machine loses power: an
// event is written (and synced) before it is handed to the broker and
// removed only when the broker has acknowledged it. After a restart every
// event still held is sent again, oldest first.
//
// Bounded: when it holds `bound` events it takes no more and says so in the
// log, once, until there is room again. It keeps the oldest events and
// refuses the new ones rather than pushing old ones out: a refused event is
// still in its station's database, and add() tells the caller it was not
// taken, so the caller keeps its place in the station's numbers and offers
// the event again later. Dropping the oldest instead would lose events that
// nobody can offer again, and a consumer would see a hole in the stream.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

namespace tarn::forward {

class Outbox {
public:
    static constexpr qint64 DefaultBound = 1000000;
    using Log = std::function<void(const QString&)>;

    struct Entry {
        QString station;
        qint64 number = 0;
        QString topic;
        QByteArray payload;
    };
    struct Message : Entry {
        qint64 seq = 0; // the order in which the events were taken
    };
    enum class Added { Taken,
                       Repeat,
                       Full };

    // "$XDG_STATE_HOME/Tarnwick Remote" (~/.local/state/Tarnwick Remote).
    static QString defaultFolder();

    // Opens (creating it and its folder) `folder`/outbox.sqlite. Throws a
    // Failure naming the file when it cannot be opened or written.
    Outbox(const QString& folder, qint64 bound, Log log);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    QString file() const { return m_file; }
    qint64 bound() const { return m_bound; }
    qint64 count() const { return m_count; }

    // Takes one event. A station's events are taken in the order of their
    // numbers: a number at or below the highest one taken of that station
    // is a repeat and is not stored again. Full: not taken (see above).
    Added add(const Entry& entry);
    // Takes events in one transaction (one sync), in order, up to the first
    // that does not fit; returns how many were taken (repeats count as
    // taken, since they need not be offered again).
    int add(const std::vector<Entry>& entries);

    // The highest number taken of a station, also after its events have
    // been sent and removed; none when none was ever taken.
    std::optional<qint64> lastTaken(const QString& station) const;

    // What a station's events are taken under: its key, or "<key>#<n>" once
    // its database has been replaced (its event numbers went down) n - 1
    // times, so that the new database's events are neither taken for
    // repeats nor given the message ids of the old one's.
    QString identity(const QString& key) const;
    // The station's database was replaced: from now on its events after
    // `number` are taken under a new identity, which is returned.
    QString renewIdentity(const QString& key, qint64 number);

    // Up to `limit` held events with seq > `afterSeq`, in the order taken.
    std::vector<Message> next(qint64 afterSeq, int limit) const;
    // Removes acknowledged events, in one transaction.
    void remove(const std::vector<qint64>& seqs);

private:
    void exec(const char* sql) const;
    [[noreturn]] void fail(int rc) const;
    void noteFull();
    void noteRoom();

    sqlite3* m_db = nullptr;
    QString m_file;
    qint64 m_bound;
    qint64 m_count = 0;
    bool m_full = false; // said so in the log
    Log m_log;
};

} // namespace tarn::forward
