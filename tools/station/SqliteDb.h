#pragma once
// A small owner of an SQLite connection and its statements for the
// station tool; every failure becomes a std::runtime_error.
#include <QString>
#include <sqlite3.h>
#include <stdexcept>

namespace tarn::station {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

class SqliteDb {
public:
    // Opens (creating when `create`) the file with a busy time-out.
    SqliteDb(const QString& file, bool create, int busyTimeoutMs);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void exec(const char* sql);
    sqlite3* handle() const { return m_db; }
    sqlite3* release();
    [[noreturn]] void fail(int code, const char* doing) const;

private:
    sqlite3* m_db = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteDb& db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, qint64 value);
    void bind(int index, const QString& value);
    void bind(int index, const char* utf8, int length);
    void bindNull(int index);
    // Runs to completion (no rows expected) and resets for the next use.
    void run();

private:
    SqliteDb& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace tarn::station
