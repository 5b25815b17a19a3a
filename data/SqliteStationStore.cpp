#include "data/SqliteStationStore.h"
#include "data/SqliteStatement.h"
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
    m_codesPrint = 0;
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
        // The version moves with every commit of the station, new events
        // mostly: the tables are read again only when what they hold moved.
        const quint64 print = codesPrint();
        if (!m_codesLoaded || print != m_codesPrint)
            loadCodes();
        m_codesPrint = print;
        m_codesVersion = version;
    }
    m_codesCheckedInRead = m_inRead;
    return m_codes;
}

// A 64-bit FNV-1a digest of every value of the code tables, in table order
// (what loadCodes reads), taken without making a text of any of them.
quint64 SqliteStationStore::codesPrint()
{
    quint64 h = 14695981039346656037ULL;
    const auto mix = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 1099511628211ULL;
        }
    };
    const auto digest = [&](const QString& sql) {
        Statement st(*this, sql);
        sqlite3_stmt* s = st.get();
        const int columns = sqlite3_column_count(s);
        while (st.step()) {
            for (int c = 0; c < columns; ++c) {
                const unsigned char type = static_cast<unsigned char>(sqlite3_column_type(s, c));
                mix(&type, 1);
                if (type == SQLITE_INTEGER) {
                    const qint64 n = sqlite3_column_int64(s, c);
                    mix(&n, sizeof n);
                } else if (type == SQLITE_FLOAT) {
                    const double d = sqlite3_column_double(s, c);
                    mix(&d, sizeof d);
                } else if (type != SQLITE_NULL) {
                    const void* bytes = sqlite3_column_blob(s, c);
                    const int size = sqlite3_column_bytes(s, c);
                    mix(&size, sizeof size);
                    if (bytes)
                        mix(bytes, size_t(size));
                }
            }
        }
        const unsigned char end = 0xff; // where one table ends and the next begins
        mix(&end, 1);
    };
    digest(QStringLiteral("select EventCodeID, Description, EventCodeGroupID from EventCodes"));
    try {
        digest(QStringLiteral("select EventCodeID, Description from EventCodesCH"));
    } catch (const StationBusy&) {
        throw;
    } catch (const Failure&) {
        // no EventCodesCH table
    }
    return h;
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
            table.emplace(key, std::move(e));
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
