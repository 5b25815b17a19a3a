#include "data/SqliteStationStore.h"
#include "platform/Failure.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <thread>
#include <tuple>
#include <sqlite3.h>

namespace tarn {

namespace {
const QString kClosed = QStringLiteral("Operation is not allowed when the object is closed.");
const QString kNoRecord = QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
constexpr long kClosedNumber = 3704;
} // namespace

QString sqliteDateText(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// The digits of `t` from `from` as a number; -1 when one is not a digit.
int digitsAt(QStringView t, qsizetype from, qsizetype count)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

QDateTime parseSqliteDate(const QString& text)
{
    // The stored form, "yyyy-MM-dd HH:mm:ss" (or with a "T"), is read field
    // by field: the general parser costs far more than the row it reads.
    // Anything else goes the general way.
    const QStringView v(text);
    if (v.size() >= 19 && v[4] == u'-' && v[7] == u'-' && (v[10] == u' ' || v[10] == u'T') && v[13] == u':'
        && v[16] == u':' && (v.size() == 19 || !v[19].isDigit())) {
        const int y = digitsAt(v, 0, 4), mo = digitsAt(v, 5, 2), d = digitsAt(v, 8, 2);
        const int h = digitsAt(v, 11, 2), mi = digitsAt(v, 14, 2), sec = digitsAt(v, 17, 2);
        const QDate date(y, mo, d);
        const QTime time(h, mi, sec);
        if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && sec >= 0 && date.isValid() && time.isValid()) {
            // A time the clock skipped (a daylight-saving gap) goes the
            // general way too, which decides what it means.
            QDateTime dt(date, time);
            if (dt.isValid() && dt.time() == time && dt.date() == date)
                return dt;
        }
    }
    QString t = text.trimmed();
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    QDateTime dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

// "yyyy-MM-dd HH:mm:ss" (or with a 'T'), the form the station writes, read
// straight into wall-clock seconds; false for any other text.
bool fastNaiveSeconds(const unsigned char* t, int size, qint64& out)
{
    if (!t || size < 19)
        return false;
    auto num = [&](int at, int digits, int& v) {
        v = 0;
        for (int i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            v = v * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, se;
    if (!num(0, 4, y) || t[4] != '-' || !num(5, 2, mo) || t[7] != '-' || !num(8, 2, d) || (t[10] != ' ' && t[10] != 'T')
        || !num(11, 2, h) || t[13] != ':' || !num(14, 2, mi) || t[16] != ':' || !num(17, 2, se))
        return false;
    for (int i = 19; i < size; ++i) // fractions of a second and blanks after it are dropped
        if (t[i] != ' ' && t[i] != '.' && (t[i] < '0' || t[i] > '9'))
            return false;
    const QDate date(y, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || se > 59)
        return false;
    out = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + h * 3600 + mi * 60 + se;
    return true;
}

// A statement of the connection's cache, prepared on its first use and
// reset (not finalised) after each; a statement not cached, or already in
// use, is prepared for this use alone.
class SqliteStationStore::Statement {
public:
    Statement(SqliteStationStore& store, const QString& sql, bool cache = true) : m_store(store)
    {
        sqlite3* db = store.db();
        if (cache) {
            auto it = store.m_prepared.find(sql);
            if (it != store.m_prepared.end() && !it->inUse) {
                it->inUse = true;
                m_stmt = it->stmt;
                m_cached = true;
                return;
            }
        }
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            store.fail(rc);
        }
        // Texts built per call (a report's placeholders) are few; a bound
        // keeps an odd caller from growing the cache.
        if (cache && store.m_prepared.size() < 64 && !store.m_prepared.contains(sql)) {
            store.m_prepared.insert(sql, Prepared{m_stmt, true});
            m_cached = true;
        }
    }
    ~Statement()
    {
        if (!m_cached) {
            sqlite3_finalize(m_stmt);
            return;
        }
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        for (auto it = m_store.m_prepared.begin(); it != m_store.m_prepared.end(); ++it)
            if (it->stmt == m_stmt) {
                it->inUse = false;
                break;
            }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, qint64 value) { check(sqlite3_bind_int64(m_stmt, index, value)); }
    void bind(int index, const QString& value)
    {
        const QByteArray t = value.toUtf8();
        check(sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT));
    }
    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        m_store.fail(rc);
    }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            m_store.fail(rc);
    }
    SqliteStationStore& m_store;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_cached = false;
};

SqliteStationStore::~SqliteStationStore()
{
    close();
}

void SqliteStationStore::fail(int rc) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw StationBusy(rc, message);
    throw Failure(rc, message);
}

// The wait for the station's lock: tries every few milliseconds for
// m_busyWaitMs, and not at all once the history reading's cancel flag is set
// (a cancelled request writes nothing either).
int SqliteStationStore::busyWait(void* self, int count)
{
    auto* store = static_cast<SqliteStationStore*>(self);
    if (store->m_reading.cancel && store->m_reading.cancel->load())
        return 0;
    if (count == 0)
        store->m_busyClock.start();
    if (store->m_busyClock.elapsed() >= store->m_busyWaitMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(count < 4 ? 1 : 4));
    return 1;
}

sqlite3* SqliteStationStore::db()
{
    if (!m_db)
        throw Failure(kClosedNumber, kClosed);
    return m_db;
}

void SqliteStationStore::open(const QString& file, const QString& /*password: SQLite files carry none*/, int connectTimeoutSeconds)
{
    close();
    sqlite3* handle = nullptr;
    const QByteArray name = file.toUtf8();
    int rc = sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) {
        // A share the user may only read: open it for reading; only the mask
        // statements will then fail.
        sqlite3_close(handle);
        handle = nullptr;
        rc = sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(handle);
        throw Failure(rc, message);
    }
    m_busyTimeoutMs = m_lockWaitMs >= 0 ? m_lockWaitMs : qMax(0, connectTimeoutSeconds) * 1000;
    m_busyWaitMs = m_busyTimeoutMs;
    sqlite3_busy_handler(handle, &SqliteStationStore::busyWait, this);
    m_db = handle;
    try {
        // Opening is only done once the file has been read as a database.
        Statement st(*this, QStringLiteral("select count(*) from sqlite_master"));
        st.step();
    } catch (...) {
        close();
        throw;
    }
}

int SqliteStationStore::preparedStatements() const
{
    int n = 0;
    for (sqlite3_stmt* s = m_db ? sqlite3_next_stmt(m_db, nullptr) : nullptr; s; s = sqlite3_next_stmt(m_db, s))
        ++n;
    return n;
}

void SqliteStationStore::finaliseStatements()
{
    for (const Prepared& p : std::as_const(m_prepared))
        sqlite3_finalize(p.stmt);
    m_prepared.clear();
}

void SqliteStationStore::close()
{
    m_inRead = false;
    m_codes.clear();
    m_codesLoaded = false;
    m_codesVersion = -1;
    m_codesCheckedInRead = false;
    if (m_db) {
        finaliseStatements();
        sqlite3_interrupt(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteStationStore::setCommandTimeout(int seconds)
{
    m_busyTimeoutMs = qMax(0, seconds) * 1000;
    m_busyWaitMs = m_busyTimeoutMs;
}

void SqliteStationStore::setLockWaitMilliseconds(int milliseconds)
{
    m_lockWaitMs = qMax(0, milliseconds);
    m_busyTimeoutMs = m_lockWaitMs;
    m_busyWaitMs = m_busyTimeoutMs;
}

void SqliteStationStore::verifySchema()
{
    // What the poll and the current events list read of every station.
    static const struct {
        const char* table;
        std::initializer_list<const char*> columns;
    } required[] = {
        {"BVEvent", {"BVEventID", "RackID", "CardID", "EventCode", "ZoneNumber", "EventDate", "HundredthSecond", "SparkCount"}},
        {"EventCodes", {"EventCodeID", "Description", "EventCodeGroupID"}},
        {"Settings", {"Communication"}},
    };
    for (const auto& t : required) {
        Statement st(*this, QStringLiteral("select name from pragma_table_info(?1)"));
        st.bind(1, QString::fromLatin1(t.table));
        QStringList present;
        while (st.step())
            present << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        if (present.isEmpty())
            throw Failure(SQLITE_ERROR, QStringLiteral("no such table: %1").arg(QLatin1String(t.table)));
        for (const char* column : t.columns)
            if (!present.contains(QLatin1String(column), Qt::CaseInsensitive))
                throw Failure(SQLITE_ERROR, QStringLiteral("no such column: %1.%2").arg(QLatin1String(t.table), QLatin1String(column)));
    }
}

void SqliteStationStore::execute(const QString& sql)
{
    Statement st(*this, sql, false);
    while (st.step()) {
    }
}

QString SqliteStationStore::quotedName(const QString& maskTable)
{
    if (!isValidMaskTableName(maskTable))
        throw Failure(3131, QStringLiteral("Syntax error: '%1' is not a mask table name.").arg(maskTable));
    return QLatin1Char('"') + maskTable + QLatin1Char('"');
}

bool SqliteStationStore::tableExists(const QString& table)
{
    if (!m_db)
        return false;
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ident.match(table).hasMatch())
        return false;
    try {
        Statement st(*this, QStringLiteral("select * from \"%1\" where 1=2").arg(table));
        st.step();
        return true;
    } catch (const Failure&) {
        return false;
    }
}

void SqliteStationStore::copyMaskTemplate(const QString& maskTable)
{
    execute(QStringLiteral("create table %1 as select * from EventMask order by EventCodeID asc").arg(quotedName(maskTable)));
}

void SqliteStationStore::addMaskingColumn(const QString& maskTable)
{
    execute(QStringLiteral("alter table Settings add column %1 real").arg(quotedName(maskTable)));
}

void SqliteStationStore::initMaskingColumn(const QString& maskTable)
{
    execute(QStringLiteral("update Settings set %1 = MaskingEnabled").arg(quotedName(maskTable)));
}

RecordSet SqliteStationStore::query(Statement& st, std::vector<RecordSet::ColumnSpec> columns)
{
    RecordSet rs(std::move(columns));
    appendRows(st, rs);
    rs.MoveFirst();
    return rs;
}

bool SqliteStationStore::appendRows(Statement& st, RecordSet& rs, qint64 stopAfterMs)
{
    const int n = rs.columnCount();
    sqlite3_stmt* s = st.get();
    QElapsedTimer clock;
    if (stopAfterMs > 0)
        clock.start();
    bool stopping = false;
    qint64 lastKey = 0;
    int rows = 0;
    while (st.step()) {
        if (stopAfterMs > 0) {
            if (stopping && sqlite3_column_int64(s, 0) != lastKey)
                return true;
            if (!stopping && (++rows & 63) == 0 && clock.elapsed() >= stopAfterMs)
                stopping = true;
            lastKey = sqlite3_column_int64(s, 0);
        }
        rs.addRow();
        for (int c = 0; c < n; ++c) {
            const int type = sqlite3_column_type(s, c);
            if (type == SQLITE_NULL)
                continue;
            switch (rs.columnType(c)) {
            case ColumnType::Integer:
            case ColumnType::Boolean:
                if (type == SQLITE_INTEGER)
                    rs.setInt(c, sqlite3_column_int64(s, c));
                else if (type == SQLITE_FLOAT)
                    rs.setReal(c, sqlite3_column_double(s, c));
                else
                    rs.setValue(c, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
                break;
            case ColumnType::Real: rs.setReal(c, sqlite3_column_double(s, c)); break;
            case ColumnType::Text:
                rs.setText(c, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c)));
                break;
            case ColumnType::DateTime: {
                const unsigned char* text = sqlite3_column_text(s, c);
                qint64 seconds = 0;
                if (fastNaiveSeconds(text, sqlite3_column_bytes(s, c), seconds))
                    rs.setDateTimeSeconds(c, seconds);
                else
                    rs.setDateTime(c, parseSqliteDate(QString::fromUtf8(reinterpret_cast<const char*>(text))));
                break;
            }
            }
        }
    }
    return false;
}

// ---- history loads in short read transactions ----------------------------------------
//
// A station's database is in rollback-journal mode: while this program holds
// a read transaction, the station's commit waits. A history load therefore
// takes the maximum event number first and then reads range after range, each
// in a transaction of its own lasting a few milliseconds; between two of them
// the station commits (its pending lock keeps the next range waiting until it
// has). The rows are appended to one set as they come.

namespace {
// What one read transaction of a load aims at, and where a range of events
// is cut short, in milliseconds.
constexpr double LoadTargetMs = 5.0;
constexpr qint64 LoadStopAfterMs = 12;
// The wait of one try for the station's lock during a load; the load tries
// again until it gets it, is cancelled or (without a cancel flag) has waited
// for the command time-out.
constexpr int LoadLockSliceMs = 20;
constexpr qint64 FirstSpan = 2048;
constexpr qint64 MinSpan = 64;
constexpr qint64 MaxSpan = qint64(1) << 24;

int cancelCheck(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

// The next span of a load: the events one read transaction covers in about
// LoadTargetMs, judged from the last one, changing at most fourfold.
qint64 nextSpan(qint64 span, qint64 covered, qint64 elapsedNs)
{
    const double ms = std::max(double(elapsedNs) / 1e6, 0.05);
    const double wanted = double(std::max<qint64>(covered, 1)) * LoadTargetMs / ms;
    return std::clamp<qint64>(qint64(std::min(wanted, double(MaxSpan))), std::max(MinSpan, span / 4), std::min(MaxSpan, span * 4));
}
} // namespace

// A history load under way: the cancel flag is looked at while statements
// run, and a lock is waited for in short tries.
class SqliteStationStore::LoadScope {
public:
    explicit LoadScope(SqliteStationStore& store) : m_store(store)
    {
        sqlite3* db = m_store.db();
        m_store.m_loadTransactions = 0;
        m_store.m_loadLockWaits = 0;
        if (m_store.m_reading.cancel)
            sqlite3_progress_handler(db, 2000, cancelCheck, const_cast<std::atomic<bool>*>(m_store.m_reading.cancel.get()));
        m_store.m_busyWaitMs = std::min(LoadLockSliceMs, m_store.m_busyTimeoutMs);
    }
    ~LoadScope()
    {
        m_store.m_busyWaitMs = m_store.m_busyTimeoutMs;
        if (sqlite3* db = m_store.m_db)
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
    }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    SqliteStationStore& m_store;
};

void SqliteStationStore::loadStep(const std::function<void()>& read)
{
    const auto cancelled = [this] { return m_reading.cancel && m_reading.cancel->load(); };
    QElapsedTimer waiting;
    for (;;) {
        if (cancelled())
            throw LoadCancelled();
        try {
            read();
            ++m_loadTransactions;
            return;
        } catch (const StationBusy&) {
            if (cancelled())
                throw LoadCancelled();
            ++m_loadLockWaits;
            // Without a way to cancel, the lock is waited for as long as a
            // single statement would wait for it.
            if (!m_reading.cancel) {
                if (!waiting.isValid())
                    waiting.start();
                else if (waiting.elapsed() >= m_busyTimeoutMs)
                    throw;
            }
        } catch (const Failure&) {
            if (cancelled())
                throw LoadCancelled(); // interrupted by the cancel flag
            throw;
        }
    }
}

std::pair<std::optional<qint64>, std::optional<qint64>> SqliteStationStore::idBounds()
{
    Statement st(*this, QStringLiteral("select (select Min(BVEventID) from BVEvent), (select Max(BVEventID) from BVEvent)"));
    if (!st.step() || sqlite3_column_type(st.get(), 0) == SQLITE_NULL || sqlite3_column_type(st.get(), 1) == SQLITE_NULL)
        return {std::nullopt, std::nullopt};
    return {sqlite3_column_int64(st.get(), 0), sqlite3_column_int64(st.get(), 1)};
}

std::optional<qint64> SqliteStationStore::maxEventId()
{
    Statement st(*this, QStringLiteral("select Max(BVEventID) from BVEvent"));
    if (!st.step() || sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(st.get(), 0);
}

bool SqliteStationStore::communication()
{
    Statement st(*this, QStringLiteral("select Communication from Settings"));
    if (!st.step())
        throw Failure(err::NoCurrentRecord, kNoRecord);
    if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
        throw Failure(err::InvalidUse, QStringLiteral("Invalid use of Null"));
    return sqlite3_column_double(st.get(), 0) != 0.0;
}

RecordSet SqliteStationStore::currentEvents(qint64 above, std::optional<qint64> upTo)
{
    // The rows and the code table in one read transaction, so that the
    // groups are those of the same moment. The group comes from the
    // connection's code table rather than a join per row; a code missing
    // from EventCodes still reaches the list (group null).
    const bool own = !m_inRead;
    if (own)
        beginRead();
    try {
        const QHash<QString, CodeEntry>& table = codes();
        Statement st(*this, QStringLiteral("select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, "
                                           "bve.HundredthSecond, bve.SparkCount from BVEvent bve "
                                           " where bve.BVEventID > ?1 and bve.BVEventID <= ?2 order by bve.BVEventID asc"));
        st.bind(1, above);
        st.bind(2, upTo.value_or(std::numeric_limits<qint64>::max()));
        RecordSet rs = query(st, eventColumns(true));
        const int code = 3, group = 8;
        for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext()) {
            if (rs.isNull(code))
                continue;
            const auto it = table.constFind(rs.text(code).toUpper());
            if (it != table.cend() && it->group)
                rs.update(group, QVariant(*it->group));
        }
        rs.MoveFirst();
        if (own)
            endRead();
        return rs;
    } catch (...) {
        if (own)
            endRead();
        throw;
    }
}

RecordSet SqliteStationStore::remoteEvents(qint64 above, std::optional<qint64> upTo)
{
    Statement st(*this, QStringLiteral("select bve.BVEventID, bve.EventCode from BVEvent bve "
                                       " where bve.BVEventID > ?1 and bve.BVEventID <= ?2 order by bve.BVEventID asc"));
    st.bind(1, above);
    st.bind(2, upTo.value_or(std::numeric_limits<qint64>::max()));
    return query(st, {{QStringLiteral("BVEventID"), ColumnType::Integer}, {QStringLiteral("EventCode"), ColumnType::Text}});
}

void SqliteStationStore::beginRead()
{
    if (m_inRead || !m_db)
        return;
    if (!sqlite3_get_autocommit(m_db))
        return; // a transaction of someone else's making
    Statement st(*this, QStringLiteral("begin"));
    st.step();
    m_inRead = true;
    m_codesCheckedInRead = false;
}

void SqliteStationStore::endRead()
{
    if (!m_inRead)
        return;
    m_inRead = false;
    if (!m_db || sqlite3_get_autocommit(m_db))
        return; // ended by an error already
    // A read transaction holds no changes: its end only lets the lock go.
    try {
        Statement st(*this, QStringLiteral("commit"));
        st.step();
    } catch (const Failure&) {
        sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
    }
}

const QHash<QString, SqliteStationStore::CodeEntry>& SqliteStationStore::codes()
{
    // Checked once per read transaction, and otherwise at each lookup (a
    // cheap look at the database's change counter).
    if (m_codesLoaded && m_inRead && m_codesCheckedInRead)
        return m_codes;
    Statement v(*this, QStringLiteral("pragma data_version"));
    const qint64 version = v.step() ? sqlite3_column_int64(v.get(), 0) : -1;
    if (!m_codesLoaded || version != m_codesVersion) {
        loadCodes();
        m_codesVersion = version;
    }
    m_codesCheckedInRead = m_inRead;
    return m_codes;
}

void SqliteStationStore::loadCodes()
{
    ++m_codeTableReads;
    QHash<QString, CodeEntry> table;
    {
        Statement st(*this, QStringLiteral("select EventCodeID, Description, EventCodeGroupID from EventCodes"));
        sqlite3_stmt* s = st.get();
        while (st.step()) {
            if (sqlite3_column_type(s, 0) == SQLITE_NULL)
                continue;
            const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))).toUpper();
            if (table.contains(key))
                continue; // the first row of a code answers, as a lookup would
            CodeEntry e;
            if (const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(s, 1)))
                e.description = QString::fromUtf8(d, sqlite3_column_bytes(s, 1));
            if (sqlite3_column_type(s, 2) == SQLITE_INTEGER)
                e.group = sqlite3_column_int64(s, 2);
            else if (sqlite3_column_type(s, 2) != SQLITE_NULL)
                e.group = wholeAsSqliteReadsIt(sqlite3_column_double(s, 2));
            table.insert(key, std::move(e));
        }
    }
    // Chinese descriptions, where the installation has them.
    try {
        Statement ch(*this, QStringLiteral("select EventCodeID, Description from EventCodesCH"));
        sqlite3_stmt* s = ch.get();
        QSet<QString> seen;
        while (ch.step()) {
            if (sqlite3_column_type(s, 0) == SQLITE_NULL || sqlite3_column_type(s, 1) == SQLITE_NULL)
                continue;
            const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))).toUpper();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const auto it = table.find(key);
            if (it != table.end())
                it->chinese = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), sqlite3_column_bytes(s, 1));
        }
    } catch (const StationBusy&) {
        throw;
    } catch (const Failure&) {
        // no EventCodesCH table
    }
    m_codes = std::move(table);
    m_codesLoaded = true;
}

QString SqliteStationStore::eventDescription(const QString& code, bool chinese)
{
    const QHash<QString, CodeEntry>& table = codes();
    const auto it = table.constFind(code.toUpper());
    if (it == table.cend())
        throw Failure(err::NoCurrentRecord, kNoRecord);
    // An installation without (this) Chinese description falls back to the
    // ordinary one.
    if (chinese && !it->chinese.isEmpty())
        return it->chinese;
    return it->description;
}

QString SqliteStationStore::eventCodeGroup(const QString& code)
{
    const QHash<QString, CodeEntry>& table = codes();
    const auto it = table.constFind(code.toUpper());
    if (it == table.cend())
        throw Failure(err::NoCurrentRecord, kNoRecord);
    if (!it->group)
        throw Failure(err::InvalidUse, QStringLiteral("Invalid use of Null"));
    return QString::number(*it->group);
}

RecordSet SqliteStationStore::eventList(const QString& maskTable)
{
    QString sql = QStringLiteral(
        "select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, "
        "bve.HundredthSecond, bve.SparkCount, ec.EventCodeGroupID from BVEvent bve "
        " inner join EventCodes ec on bve.EventCode = ec.EventCodeID collate nocase "
        " where bve.BVEventID > ?1 and bve.BVEventID <= ?2");
    if (!maskTable.isEmpty())
        sql += QStringLiteral(" and EventCode collate nocase in (select EventCodeId from %1 where included <> 0)").arg(quotedName(maskTable));
    sql += QStringLiteral(" order by bve.BVEventID asc");

    LoadScope scope(*this);
    RecordSet rs(eventColumns(true));
    std::optional<qint64> low, top;
    loadStep([&] { std::tie(low, top) = idBounds(); });
    if (!top || *low > *top) {
        rs.MoveFirst();
        return rs;
    }
    const bool fixed = m_reading.chunkEvents > 0;
    qint64 span = fixed ? m_reading.chunkEvents : FirstSpan;
    // Events numbered up to `cursor` have been read. (The lowest number a
    // row can have is read on its own: nothing lies below it.)
    qint64 cursor = *low;
    if (*low > std::numeric_limits<qint64>::min()) {
        cursor = *low - 1;
    } else {
        QString lowest = sql;
        lowest.replace(QStringLiteral("bve.BVEventID > ?1"), QStringLiteral("bve.BVEventID >= ?1"));
        loadStep([&] {
            if (rs.RecordCount() > 0)
                return;
            Statement st(*this, lowest, false);
            st.bind(1, *low);
            st.bind(2, *low);
            appendRows(st, rs);
        });
    }
    bool first = true;
    while (cursor < *top) {
        if (!first && m_reading.betweenChunks)
            m_reading.betweenChunks();
        first = false;
        const qint64 from = cursor;
        // (Event numbers may lie anywhere in 64 bits: no overflow here.)
        qint64 hi = 0;
        if (__builtin_add_overflow(cursor, span, &hi) || hi > *top)
            hi = *top;
        const int before = rs.RecordCount();
        bool early = false;
        QElapsedTimer clock;
        clock.start();
        loadStep([&] {
            // Rows appended by a try that then met the lock stay; the next
            // try goes on after them.
            struct Advance {
                RecordSet& rs;
                int before;
                qint64& cursor;
                ~Advance()
                {
                    if (rs.RecordCount() > before)
                        cursor = rs.intAt(rs.RecordCount() - 1, 0);
                }
            } advance{rs, rs.RecordCount(), cursor};
            Statement st(*this, sql);
            st.bind(1, cursor);
            st.bind(2, hi);
            early = appendRows(st, rs, fixed ? 0 : LoadStopAfterMs);
        });
        if (!early)
            cursor = hi;
        if (rs.RecordCount() == before && cursor < *top) {
            // Nothing in the range: the next range starts at the next event
            // (numbers may leave wide gaps).
            loadStep([&] {
                Statement next(*this, QStringLiteral("select Min(BVEventID) from BVEvent where BVEventID > ?1 and BVEventID <= ?2"));
                next.bind(1, cursor);
                next.bind(2, *top);
                if (next.step() && sqlite3_column_type(next.get(), 0) != SQLITE_NULL)
                    cursor = sqlite3_column_int64(next.get(), 0) - 1;
                else
                    cursor = *top;
            });
        }
        if (!fixed) {
            qint64 covered = 0;
            if (__builtin_sub_overflow(cursor, from, &covered))
                covered = std::numeric_limits<qint64>::max();
            span = nextSpan(span, std::max<qint64>(covered, 1), clock.nsecsElapsed());
        }
    }
    rs.MoveFirst();
    return rs;
}

RecordSet SqliteStationStore::eventReport(const ReportFilter& f)
{
    auto placeholders = [](qsizetype count, int first) {
        QStringList p;
        for (qsizetype i = 0; i < count; ++i)
            p << QStringLiteral("?%1").arg(first + int(i));
        return p.isEmpty() ? QStringLiteral("null") : p.join(QLatin1Char(','));
    };
    // ?1 and ?2: the moments the range lies between; ?3: the highest event
    // number read.
    const int cardBase = 4;
    const int zoneBase = cardBase + int(f.cards.size());
    const int codeBase = zoneBase + int(f.zones.size());
    const QString columns = QStringLiteral("select BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount from BVEvent ");
    const QString filter = QStringLiteral(" and BVEventID <= ?3 and ((CardID in (%1) and ZoneNumber is null) or ZoneNumber in (%2))"
                                          " and EventCode collate nocase in (%3) order by EventDate, HundredthSecond, BVEventID")
                               .arg(placeholders(f.cards.size(), cardBase), placeholders(f.zones.size(), zoneBase), placeholders(f.codes.size(), codeBase));
    auto bindFilter = [&](Statement& st, const QString& from, const QString& to, qint64 top) {
        st.bind(1, from);
        st.bind(2, to);
        st.bind(3, top);
        for (qsizetype i = 0; i < f.cards.size(); ++i)
            st.bind(cardBase + int(i), qint64(f.cards[i]));
        for (qsizetype i = 0; i < f.zones.size(); ++i)
            st.bind(zoneBase + int(i), qint64(f.zones[i]));
        for (qsizetype i = 0; i < f.codes.size(); ++i)
            st.bind(codeBase + int(i), f.codes[i]);
    };

    LoadScope scope(*this);
    RecordSet rs(eventColumns(false));
    std::optional<qint64> top;
    bool byIndex = false;
    loadStep([&] {
        top = idBounds().second;
        // Ranges of moments are found on the index of EventDate; a database
        // without one is read in one go.
        Statement idx(*this, QStringLiteral("select 1 from pragma_index_list('BVEvent') il join pragma_index_info(il.name) ii "
                                            "where ii.seqno = 0 and ii.name = 'EventDate' collate nocase"));
        byIndex = idx.step();
    });
    if (!top) {
        rs.MoveFirst();
        return rs;
    }
    const QString start = sqliteDateText(f.start);
    const QString end = sqliteDateText(f.end);
    if (!byIndex) {
        loadStep([&] {
            if (rs.RecordCount() > 0)
                throw Failure(SQLITE_BUSY, QStringLiteral("database is locked"));
            Statement st(*this, columns + QStringLiteral(" where EventDate >= ?1 and EventDate <= ?2") + filter);
            bindFilter(st, start, end, *top);
            appendRows(st, rs);
        });
        rs.MoveFirst();
        return rs;
    }
    // Range after range of moments, each ending with every event of its last
    // moment, so that the ranges put together keep the order.
    const bool fixed = m_reading.chunkEvents > 0;
    qint64 span = fixed ? m_reading.chunkEvents : FirstSpan;
    std::optional<QString> done; // moments up to this one have been read
    bool last = false;
    while (!last) {
        if (done && m_reading.betweenChunks)
            m_reading.betweenChunks();
        QElapsedTimer clock;
        clock.start();
        const QString above = done.value_or(start);
        const QString op = done ? QStringLiteral(">") : QStringLiteral(">=");
        QString upTo = end;
        loadStep([&] {
            Statement b(*this, QStringLiteral("select EventDate from BVEvent where EventDate %1 ?1 and EventDate <= ?2 "
                                              "order by EventDate limit 1 offset ?3")
                                   .arg(op));
            b.bind(1, above);
            b.bind(2, end);
            b.bind(3, span);
            last = !b.step() || sqlite3_column_type(b.get(), 0) == SQLITE_NULL;
            if (!last)
                upTo = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(b.get(), 0)),
                                         sqlite3_column_bytes(b.get(), 0));
        });
        const int before = rs.RecordCount();
        loadStep([&] {
            // A lock is met when a read begins, before any row of it.
            if (rs.RecordCount() != before)
                throw Failure(SQLITE_BUSY, QStringLiteral("database is locked"));
            Statement st(*this, columns + QStringLiteral(" where EventDate %1 ?1 and EventDate <= ?2").arg(op) + filter);
            bindFilter(st, above, upTo, *top);
            appendRows(st, rs);
        });
        done = upTo;
        if (upTo >= end)
            last = true;
        if (!fixed)
            span = nextSpan(span, span, clock.nsecsElapsed());
    }
    rs.MoveFirst();
    return rs;
}

RecordSet SqliteStationStore::eventCodes()
{
    Statement st(*this, QStringLiteral("select e.EventCodeId, eg.description, e.Description from EventCodes e "
                                       "inner join EventCodeGroups eg on e.eventCodeGroupId = eg.EventCodeGroupId order by e.EventCodeId asc"));
    return query(st, {{QStringLiteral("EventCodeId"), ColumnType::Text}, {QStringLiteral("description"), ColumnType::Text}, {QStringLiteral("Description"), ColumnType::Text}});
}

RecordSet SqliteStationStore::eventMask(const QString& maskTable)
{
    Statement st(*this, QStringLiteral("select e.EventCodeId, e.Description, em.included  from EventCodes e  inner join %1"
                                       " em on (e.EventCodeID = em.EventCodeID collate nocase) order by e.eventcodeid asc")
                            .arg(quotedName(maskTable)));
    return query(st, {{QStringLiteral("EventCodeId"), ColumnType::Text}, {QStringLiteral("Description"), ColumnType::Text}, {QStringLiteral("included"), ColumnType::Boolean}});
}

void SqliteStationStore::setMaskIncluded(const QString& maskTable, const QString& code, bool included)
{
    Statement st(*this, QStringLiteral("update %1 set included = ?1 where eventcodeid = ?2 collate nocase").arg(quotedName(maskTable)));
    st.bind(1, qint64(included ? 1 : 0));
    st.bind(2, code);
    st.step();
}

bool SqliteStationStore::maskingEnabled(const QString& maskTable)
{
    Statement st(*this, QStringLiteral("select %1 from Settings").arg(quotedName(maskTable)));
    if (!st.step())
        throw Failure(err::NoCurrentRecord, kNoRecord);
    if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
        throw Failure(err::InvalidUse, QStringLiteral("Invalid use of Null"));
    return sqlite3_column_double(st.get(), 0) != 0.0;
}

void SqliteStationStore::setMaskingEnabled(const QString& maskTable, bool enabled)
{
    Statement st(*this, QStringLiteral("update Settings set %1 = ?1").arg(quotedName(maskTable)));
    st.bind(1, qint64(enabled ? 1 : 0));
    st.step();
}

QDateTime SqliteStationStore::earliestEventDate()
{
    Statement st(*this, QStringLiteral("select EventDate from BVEvent order by EventDate asc limit 1"));
    if (!st.step() || sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
        throw Failure(err::NoCurrentRecord, kNoRecord);
    return parseSqliteDate(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0))));
}

} // namespace tarn
