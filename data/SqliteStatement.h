#pragma once
// A prepared statement of a SQLite station connection, shared by the poll's
// reads (SqliteStationStore.cpp) and the history loads
// (SqliteStationHistory.cpp).
#include "data/SqliteStationStore.h"

#include <sqlite3.h>

namespace tarn {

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

} // namespace tarn
