/*
 * Wraps an SQLite connection and its prepared statements so that they are freed automatically and
 * failures to open, prepare or execute arrive as SqliteError. A statement refers to its SqliteDb
 * and must be destroyed before it, since SQLite refuses to close a connection with live
 * statements.
 */
#include "tools/station/SqliteDb.h"

#include <QFile>

namespace tarn::station {

SqliteDb::SqliteDb(const QString& file, bool create, int busyTimeoutMs)
{
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails. It must be closed here, after
        // its message is read, because the destructor does not run when a constructor throws.
        const std::string what = "cannot open " + file.toStdString() + ": "
            + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(rc, what);
    }
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

SqliteDb::~SqliteDb()
{
    sqlite3_close(m_db);
}

// Hands the connection to the caller, who must close it; the destructor then closes null, which
// does nothing.
sqlite3* SqliteDb::release()
{
    sqlite3* db = m_db;
    m_db = nullptr;
    return db;
}

void SqliteDb::fail(int code, const char* doing) const
{
    throw SqliteError(code, std::string(doing) + ": " + sqlite3_errmsg(m_db));
}

void SqliteDb::exec(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, sql);
}

SqliteStatement::SqliteStatement(SqliteDb& db, const char* sql) : m_db(db)
{
    const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc, sql);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void SqliteStatement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLite must copy the text, as `utf8` is gone on return.
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, const char* utf8, int length)
{
    sqlite3_bind_text(m_stmt, index, utf8, length, SQLITE_TRANSIENT);
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
}

void SqliteStatement::run()
{
    const int rc = sqlite3_step(m_stmt);
    // Resetting before the check leaves the statement reusable even after a failure. Its bindings
    // remain.
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        m_db.fail(rc, sqlite3_sql(m_stmt));
}

} // namespace tarn::station
