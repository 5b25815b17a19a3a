/*
 * Feeds the rows of one table at a time to a caller's sink as typed cells, either from a Jet file
 * through JetTable or from SQLite through a prepared select. Cells arrive in the order the columns
 * were asked for, so callers index a row by position. Errors travel as Failure, which the hasTable
 * and hasColumn probes turn into false where they catch it. The SQLite source owns its connection
 * from constructor to destructor, while the Jet source borrows a JetFile that must outlive it.
 */
#include "data/jet/TableSources.h"

#include "data/jet/JetErrors.h"
#include "data/jet/JetFile.h"

#include <QFile>
#include <QRegularExpression>
#include <sqlite3.h>

namespace tarn::jet {

// ---- Jet --------------------------------------------------------------------

bool JetTableSource::hasTable(const QString& table)
{
    return m_file.hasTable(table);
}

bool JetTableSource::hasColumn(const QString& table, const QString& column)
{
    if (!m_file.hasTable(table))
        return false;
    try {
        JetTable t(m_file, table);
        return t.columnIndex(column) >= 0;
    } catch (const Failure&) {
        return false;
    }
}

void JetTableSource::scan(const QString& table, const QStringList& columns, const RowSink& sink)
{
    JetTable t(m_file, table);
    std::vector<int> ordinals;
    for (const QString& c : columns) {
        const int i = t.columnIndex(c);
        // Every name is resolved before the scan starts, so an unknown column throws before the
        // sink has seen a row.
        if (i < 0)
            throw Failure(kNoColumn, QStringLiteral("No value given for one or more required parameters."));
        ordinals.push_back(i);
    }
    t.scan(ordinals, sink);
}

// ---- SQLite -----------------------------------------------------------------

namespace {

QString quoted(const QString& name)
{
    // Names cannot be bound as statement parameters, so they go into the SQL text; the pattern
    // bars the double quote that would end the quoting. 'Order Details' passes, a name with an
    // umlaut throws.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ ]*$"));
    if (!ident.match(name).hasMatch())
        throw Failure(SQLITE_ERROR, QStringLiteral("'%1' is not a table or column name.").arg(name));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

[[noreturn]] void fail(sqlite3* db)
{
    throw Failure(sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

SqliteTableSource::SqliteTableSource(const QString& file)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite can hand back a handle even when opening fails, and the destructor does not run
        // after a throwing constructor, so the handle is closed here.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Failure(rc, message);
    }
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteTableSource::~SqliteTableSource()
{
    sqlite3_close_v2(m_db);
}

bool SqliteTableSource::hasTable(const QString& table)
{
    try {
        scan(table, {}, [](const Row&) {});
        return true;
    } catch (const Failure&) {
        return false;
    }
}

bool SqliteTableSource::hasColumn(const QString& table, const QString& column)
{
    sqlite3_stmt* st = nullptr;
    QString sql;
    try {
        sql = QStringLiteral("select %1 from %2 where 1=2").arg(quoted(column), quoted(table));
    } catch (const Failure&) {
        return false;
    }
    const bool ok = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    return ok;
}

void SqliteTableSource::scan(const QString& table, const QStringList& columns, const RowSink& sink)
{
    QStringList names;
    for (const QString& c : columns)
        names << quoted(c);
    const QString sql = QStringLiteral("select %1 from %2 order by rowid")
                            .arg(names.isEmpty() ? QStringLiteral("1") : names.join(QLatin1Char(',')), quoted(table));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        fail(m_db);
    // One row object serves the whole scan, so a sink must copy what it wants to keep.
    Row row(size_t(columns.size()));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < int(columns.size()); ++c) {
            Cell& cell = row[size_t(c)];
            // The type is taken per value, not per column. Dates and flags arrive as Int, Real or
            // Text, since this switch makes no DateTime or Bool cell.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: cell = Cell::integer(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: cell = Cell::real(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT:
                cell = Cell::string(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                      sqlite3_column_bytes(st, c)));
                break;
            case SQLITE_BLOB:
                cell = Cell();
                cell.kind = Cell::Kind::Binary;
                cell.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                break;
            default: cell = Cell::null(); break;
            }
        }
        sink(row);
    }
    sqlite3_finalize(st);
    // The loop also ends on an error; finalizing reports the step's error again, so fail still
    // finds its code and message on the connection.
    if (rc != SQLITE_DONE)
        fail(m_db);
}

} // namespace tarn::jet
