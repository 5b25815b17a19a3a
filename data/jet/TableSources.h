#pragma once
// The two table sources: a Jet file read by the Jet reader, and an SQLite
// station database read with plain single-table selects (so that the
// evaluator, not SQL, does the joining, filtering and ordering).
#include "data/jet/TableSource.h"

struct sqlite3;

namespace tarn::jet {

class JetFile;

class JetTableSource final : public TableSource {
public:
    explicit JetTableSource(JetFile& file) : m_file(file) {}
    bool hasTable(const QString& table) override;
    bool hasColumn(const QString& table, const QString& column) override;
    void scan(const QString& table, const QStringList& columns, const RowSink& sink) override;

private:
    JetFile& m_file;
};

class SqliteTableSource final : public TableSource {
public:
    // Opens `file` read-only; throws a Failure when it cannot.
    explicit SqliteTableSource(const QString& file);
    ~SqliteTableSource() override;
    SqliteTableSource(const SqliteTableSource&) = delete;
    SqliteTableSource& operator=(const SqliteTableSource&) = delete;

    bool hasTable(const QString& table) override;
    bool hasColumn(const QString& table, const QString& column) override;
    void scan(const QString& table, const QStringList& columns, const RowSink& sink) override;

private:
    sqlite3* m_db = nullptr;
};

} // namespace tarn::jet
