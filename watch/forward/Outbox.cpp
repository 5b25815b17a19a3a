#include "watch/forward/Outbox.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sqlite3.h>

namespace tarn::forward {

namespace {

// One prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    int rc() const { return m_rc; }
    sqlite3_stmt* get() const { return m_stmt; }
    void bind(int i, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, const QByteArray& blob) { sqlite3_bind_blob(m_stmt, i, blob.constData(), int(blob.size()), SQLITE_TRANSIENT); }
    void bind(int i, qint64 value) { sqlite3_bind_int64(m_stmt, i, value); }
    int step() { return sqlite3_step(m_stmt); }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    QString text(int i) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
    }
    QByteArray blob(int i) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
    }
    qint64 integer(int i) const { return sqlite3_column_int64(m_stmt, i); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

} // namespace

QString Outbox::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Tarnwick Remote");
}

Outbox::Outbox(const QString& folder, qint64 bound, Log log)
    : m_file(folder + QStringLiteral("/outbox.sqlite")), m_bound(bound), m_log(std::move(log))
{
    if (!QDir().mkpath(folder))
        throw Failure(err::FileNotFound, QCoreApplication::translate("Outbox", "The outbox folder %1 cannot be made.").arg(folder));
    // The events may name the plant's zones: only the service reads them.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray name = QFile::encodeName(m_file);
    int rc = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Failure(rc, QCoreApplication::translate("Outbox", "The outbox %1 cannot be opened: %2").arg(m_file, why));
    }
    try {
        sqlite3_busy_timeout(m_db, 5000);
        // Write-ahead log: a commit appends to the log, readers never block
        // it, and a crash at any point leaves the last committed state.
        // synchronous=FULL syncs the log at every commit: with NORMAL a
        // power cut may undo the last commits, and an event whose adding is
        // undone after its station's place has moved on would be lost. The
        // price is one sync per commit; a poll's events go in one commit.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("CREATE TABLE IF NOT EXISTS outbox("
             " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
             " station TEXT NOT NULL, number INTEGER NOT NULL,"
             " topic TEXT NOT NULL, payload BLOB NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS taken(station TEXT PRIMARY KEY, number INTEGER NOT NULL)");
        Statement count(m_db, "SELECT count(*) FROM outbox");
        if (count.rc() != SQLITE_OK)
            fail(count.rc());
        if (count.step() == SQLITE_ROW)
            m_count = count.integer(0);
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
    if (m_count >= m_bound)
        noteFull();
}

Outbox::~Outbox()
{
    sqlite3_close(m_db);
}

void Outbox::exec(const char* sql) const
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        fail(rc);
}

void Outbox::fail(int rc) const
{
    throw Failure(rc, QCoreApplication::translate("Outbox", "The outbox %1 cannot be written: %2").arg(m_file, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void Outbox::noteFull()
{
    if (m_full)
        return;
    m_full = true;
    if (m_log)
        m_log(QCoreApplication::translate("Outbox", "The outbox %1 is full (%2 events): new events are not taken until the broker acknowledges "
                                                    "some; they stay in their stations' databases.")
                  .arg(m_file)
                  .arg(m_bound));
}

void Outbox::noteRoom()
{
    if (!m_full || m_count >= m_bound)
        return;
    m_full = false;
    if (m_log)
        m_log(QCoreApplication::translate("Outbox", "The outbox %1 has room again (%2 of %3 events).").arg(m_file).arg(m_count).arg(m_bound));
}

Outbox::Added Outbox::add(const Entry& entry)
{
    const std::optional<qint64> before = lastTaken(entry.station);
    if (before && entry.number <= *before)
        return Added::Repeat;
    return add(std::vector<Entry>{entry}) == 1 ? Added::Taken : Added::Full;
}

int Outbox::add(const std::vector<Entry>& entries)
{
    if (entries.empty())
        return 0;
    exec("BEGIN IMMEDIATE");
    int taken = 0;
    qint64 count = m_count;
    try {
        Statement last(m_db, "SELECT number FROM taken WHERE station = ?1");
        Statement insert(m_db, "INSERT INTO outbox(station, number, topic, payload) VALUES(?1, ?2, ?3, ?4)");
        Statement mark(m_db, "INSERT INTO taken(station, number) VALUES(?1, ?2)"
                             " ON CONFLICT(station) DO UPDATE SET number = excluded.number");
        for (Statement* s : {&last, &insert, &mark})
            if (s->rc() != SQLITE_OK)
                fail(s->rc());
        for (const Entry& e : entries) {
            last.bind(1, e.station);
            const bool seen = last.step() == SQLITE_ROW && e.number <= last.integer(0);
            last.reset();
            if (seen) {
                ++taken;
                continue;
            }
            if (count >= m_bound)
                break;
            insert.bind(1, e.station);
            insert.bind(2, e.number);
            insert.bind(3, e.topic);
            insert.bind(4, e.payload);
            if (insert.step() != SQLITE_DONE)
                fail(sqlite3_errcode(m_db));
            insert.reset();
            mark.bind(1, e.station);
            mark.bind(2, e.number);
            if (mark.step() != SQLITE_DONE)
                fail(sqlite3_errcode(m_db));
            mark.reset();
            ++count;
            ++taken;
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_count = count;
    if (taken < int(entries.size()))
        noteFull();
    return taken;
}

std::optional<qint64> Outbox::lastTaken(const QString& station) const
{
    Statement s(m_db, "SELECT number FROM taken WHERE station = ?1");
    if (s.rc() != SQLITE_OK)
        fail(s.rc());
    s.bind(1, station);
    if (s.step() == SQLITE_ROW)
        return s.integer(0);
    return std::nullopt;
}

namespace {

// n of "<key>#<n>", 1 for the key itself, 0 for another station.
qint64 generationOf(const QString& identity, const QString& key)
{
    if (identity == key)
        return 1;
    if (identity.size() <= key.size() + 1 || !identity.startsWith(key) || identity.at(key.size()) != QLatin1Char('#'))
        return 0;
    bool ok = false;
    const qint64 n = QStringView(identity).mid(key.size() + 1).toLongLong(&ok);
    return ok && n > 1 ? n : 0;
}

} // namespace

QString Outbox::identity(const QString& key) const
{
    Statement s(m_db, "SELECT station FROM taken WHERE station = ?1 OR substr(station, 1, length(?1) + 1) = ?1 || '#'");
    if (s.rc() != SQLITE_OK)
        fail(s.rc());
    s.bind(1, key);
    qint64 newest = 1;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        newest = std::max(newest, generationOf(s.text(0), key));
    if (rc != SQLITE_DONE)
        fail(rc);
    return newest == 1 ? key : key + QLatin1Char('#') + QString::number(newest);
}

QString Outbox::renewIdentity(const QString& key, qint64 number)
{
    const QString current = identity(key);
    const qint64 next = generationOf(current, key) + 1;
    const QString renewed = key + QLatin1Char('#') + QString::number(next);
    Statement mark(m_db, "INSERT INTO taken(station, number) VALUES(?1, ?2)"
                         " ON CONFLICT(station) DO UPDATE SET number = excluded.number");
    if (mark.rc() != SQLITE_OK)
        fail(mark.rc());
    mark.bind(1, renewed);
    mark.bind(2, number);
    if (mark.step() != SQLITE_DONE)
        fail(sqlite3_errcode(m_db));
    return renewed;
}

std::vector<Outbox::Message> Outbox::next(qint64 afterSeq, int limit) const
{
    Statement s(m_db, "SELECT seq, station, number, topic, payload FROM outbox WHERE seq > ?1 ORDER BY seq LIMIT ?2");
    if (s.rc() != SQLITE_OK)
        fail(s.rc());
    s.bind(1, afterSeq);
    s.bind(2, qint64(limit));
    std::vector<Message> rows;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        Message m;
        m.seq = s.integer(0);
        m.station = s.text(1);
        m.number = s.integer(2);
        m.topic = s.text(3);
        m.payload = s.blob(4);
        rows.push_back(std::move(m));
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    return rows;
}

void Outbox::remove(const std::vector<qint64>& seqs)
{
    if (seqs.empty())
        return;
    exec("BEGIN IMMEDIATE");
    qint64 removed = 0;
    try {
        Statement del(m_db, "DELETE FROM outbox WHERE seq = ?1");
        if (del.rc() != SQLITE_OK)
            fail(del.rc());
        for (qint64 seq : seqs) {
            del.bind(1, seq);
            if (del.step() != SQLITE_DONE)
                fail(sqlite3_errcode(m_db));
            removed += sqlite3_changes(m_db);
            del.reset();
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_count -= removed;
    noteRoom();
}

} // namespace tarn::forward
