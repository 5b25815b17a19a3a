/*
 * Stores event masks and masking switches in a local SQLite file, one for each station database.
 * The constructor only works out the file's path; db() opens the file on first use, and the other
 * methods reach m_db through it or through a check that calls it. Mask table names go into the SQL
 * text by way of quotedMask, while codes and flags are bound as parameters. SQLite errors surface
 * as Failure, except in the two has... checks, which turn them into false.
 */
#include "data/jet/LocalMaskStore.h"

#include "data/jet/JetErrors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sqlite3.h>

namespace tarn::jet {

namespace {

// SQLite cannot bind an identifier as a parameter, so the name has to be part of the SQL text. The
// name check comes first because the quoting here does not escape anything.
QString quotedMask(const QString& maskTable)
{
    if (!isValidMaskTableName(maskTable))
        throw Failure(3131, QStringLiteral("Syntax error: '%1' is not a mask table name.").arg(maskTable));
    return QLatin1Char('"') + maskTable + QLatin1Char('"');
}

// Owns one prepared statement and finalizes it on scope exit, also when an exception passes
// through. Copying is disabled because two owners would finalize the same handle.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : m_db(db)
    {
        // A failed prepare leaves m_st null, so nothing leaks although the destructor does not run
        // after a throwing constructor.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_st, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(m_st); }
    void reset() { sqlite3_reset(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int i, const QString& v)
    {
        const QByteArray t = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; t is gone when this method
        // returns, before step() reads the value.
        sqlite3_bind_text(m_st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, const Cell& v)
    {
        if (v.isNull())
            sqlite3_bind_null(m_st, i);
        else if (v.kind == Cell::Kind::Real)
            sqlite3_bind_double(m_st, i, v.r);
        else
            sqlite3_bind_int64(m_st, i, v.toInt());
    }
    // True means a row is ready for cell(), false means the statement has finished; any other
    // result throws.
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // Reads from the row that the last successful step() produced. Columns count from 0 here,
    // while bind() counts parameters from 1.
    Cell cell(int c) const
    {
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_INTEGER: return Cell::integer(sqlite3_column_int64(m_st, c));
        case SQLITE_FLOAT: return Cell::real(sqlite3_column_double(m_st, c));
        case SQLITE_NULL: return Cell::null();
        default: return Cell::string(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_st, c))));
        }
    }

private:
    // SQLite keeps only the latest error of a connection, so this must run before any other call
    // on m_db.
    [[noreturn]] void fail() { throw Failure(sqlite3_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db))); }
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

} // namespace

QString LocalMaskStore::defaultFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (QCoreApplication::applicationName().isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarnwick Remote");
    return base + QStringLiteral("/StationMasks");
}

LocalMaskStore::LocalMaskStore(const QString& folder, const QString& databaseFile) : m_databaseFile(databaseFile)
{
    const QFileInfo info(databaseFile);
    // canonicalFilePath() is empty for a file that does not exist, hence the fallback to the
    // absolute path. For an existing file, links and relative paths resolve to one identity and so
    // to one mask file.
    const QString identity = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex();
    m_path = folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".sqlite");
}

LocalMaskStore::~LocalMaskStore()
{
    sqlite3_close_v2(m_db);
}

// Returns the open connection, opening it on the first call. With create false and no file on disk
// it returns null, so merely asking about a mask leaves no file behind.
sqlite3* LocalMaskStore::db(bool create)
{
    if (m_db)
        return m_db;
    if (!create && !QFile::exists(m_path))
        return nullptr;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails. It must be closed, and m_db
    // cleared so that a later call tries again instead of returning a dead connection.
    if (rc != SQLITE_OK) {
        const QString message = QStringLiteral("The mask file '%1' cannot be opened: %2").arg(m_path, QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Failure(rc, message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec(QStringLiteral("create table if not exists Station (DatabaseFile TEXT)"));
    exec(QStringLiteral("create table if not exists Settings (Created TEXT)"));
    {
        Statement count(m_db, QStringLiteral("select count(*) from Settings"));
        count.step();
        // setSwitch only updates and switchOn reads the first row, so Settings must hold a row
        // before either can work.
        if (count.cell(0).toInt() == 0)
            exec(QStringLiteral("insert into Settings (Created) values (datetime('now'))"));
    }
    {
        Statement count(m_db, QStringLiteral("select count(*) from Station"));
        count.step();
        if (count.cell(0).toInt() == 0) {
            Statement ins(m_db, QStringLiteral("insert into Station (DatabaseFile) values (?1)"));
            ins.bind(1, m_databaseFile);
            ins.step();
        }
    }
    return m_db;
}

void LocalMaskStore::exec(const QString& sql)
{
    Statement st(m_db, sql);
    while (st.step()) {
    }
}

bool LocalMaskStore::hasMaskTable(const QString& maskTable)
{
    try {
        if (!isValidMaskTableName(maskTable) || !db(false))
            return false;
        // The nocase collation matches the way SQLite itself treats table names.
        Statement st(m_db, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ?1 collate nocase"));
        st.bind(1, maskTable);
        st.step();
        return st.cell(0).toInt() > 0;
    } catch (const Failure&) {
        return false;
    }
}

bool LocalMaskStore::hasSwitch(const QString& maskTable)
{
    try {
        if (!isValidMaskTableName(maskTable) || !db(false))
            return false;
        Statement st(m_db, QStringLiteral("select count(*) from pragma_table_info('Settings') where name = ?1 collate nocase"));
        st.bind(1, maskTable);
        st.step();
        return st.cell(0).toInt() > 0;
    } catch (const Failure&) {
        return false;
    }
}

void LocalMaskStore::createMaskTable(const QString& maskTable, const std::vector<MaskEntry>& rows)
{
    const QString name = quotedMask(maskTable);
    db(true);
    // Takes the write lock at once, so the drop, the new table and its rows take effect together
    // or not at all.
    exec(QStringLiteral("begin immediate"));
    try {
        exec(QStringLiteral("drop table if exists %1").arg(name));
        exec(QStringLiteral("create table %1 (EventCodeID TEXT, included INTEGER)").arg(name));
        Statement ins(m_db, QStringLiteral("insert into %1 (EventCodeID, included) values (?1, ?2)").arg(name));
        for (const MaskEntry& r : rows) {
            // A statement that has been stepped must be reset before it accepts new bindings.
            ins.reset();
            ins.bind(1, r.code);
            ins.bind(2, r.included.isNull() ? Cell::null() : Cell::integer(r.included.toBool() ? 1 : 0));
            ins.step();
        }
        exec(QStringLiteral("commit"));
    } catch (...) {
        // Calls SQLite directly because exec() would throw if the rollback failed and hide the
        // original error.
        sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<MaskEntry> LocalMaskStore::maskRows(const QString& maskTable)
{
    const QString name = quotedMask(maskTable);
    // This check also opens the file, so m_db is set when the statement below uses it.
    if (!hasMaskTable(maskTable))
        throw Failure(kNoTable, QStringLiteral("Cannot find the input table or query '%1'.").arg(maskTable));
    std::vector<MaskEntry> rows;
    Statement st(m_db, QStringLiteral("select EventCodeID, included from %1 order by rowid").arg(name));
    while (st.step())
        rows.push_back(MaskEntry{st.cell(0).toText(), st.cell(1)});
    return rows;
}

void LocalMaskStore::setIncluded(const QString& maskTable, const QString& code, bool included)
{
    const QString name = quotedMask(maskTable);
    if (!hasMaskTable(maskTable))
        throw Failure(kNoTable, QStringLiteral("Cannot find the input table or query '%1'.").arg(maskTable));
    // Changes every row with this code, ignoring ASCII case; a code without a row changes nothing
    // and raises no error.
    Statement st(m_db, QStringLiteral("update %1 set included = ?1 where EventCodeID = ?2 collate nocase").arg(name));
    st.bind(1, Cell::integer(included ? 1 : 0));
    st.bind(2, code);
    st.step();
}

// The new column is null in the existing row, so switchOn throws until setSwitch has stored a
// value. Adding a column that already exists is an SQLite error and throws.
void LocalMaskStore::addSwitch(const QString& maskTable)
{
    const QString name = quotedMask(maskTable);
    db(true);
    exec(QStringLiteral("alter table Settings add column %1 REAL").arg(name));
}

void LocalMaskStore::setSwitch(const QString& maskTable, const Cell& value)
{
    const QString name = quotedMask(maskTable);
    if (!hasSwitch(maskTable))
        throw Failure(kNoColumn, QStringLiteral("No value given for one or more required parameters."));
    Statement st(m_db, QStringLiteral("update Settings set %1 = ?1").arg(name));
    st.bind(1, value.isNull() ? Cell::null() : Cell::real(value.toReal()));
    st.step();
}

bool LocalMaskStore::switchOn(const QString& maskTable)
{
    const QString name = quotedMask(maskTable);
    if (!hasSwitch(maskTable))
        throw Failure(kNoColumn, QStringLiteral("No value given for one or more required parameters."));
    Statement st(m_db, QStringLiteral("select %1 from Settings").arg(name));
    if (!st.step())
        throw Failure(err::NoCurrentRecord, noRecordText());
    const Cell c = st.cell(0);
    if (c.isNull())
        throw Failure(err::InvalidUse, invalidNullText());
    // Any nonzero number counts as on, so both -1 and 1 give true.
    return c.toReal() != 0.0;
}

} // namespace tarn::jet
