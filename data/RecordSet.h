#pragma once
// A disconnected, fully in-memory set of rows with a current position, as
// the windows page through it: record count, one-based absolute position,
// first/next/previous/last, BOF/EOF, columns by name (case-insensitive) or
// ordinal. Storage is by column and compact (integers and times as 64-bit
// numbers, texts interned per column), since the history of a big station
// is a million rows.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace tarn {

enum class ColumnType { Integer,
                        Real,
                        Text,
                        DateTime,
                        Boolean };

// A real in a whole-number column, converted as SQLite converts it: beyond
// the ends it stops at the ends, and NaN is 0.
qint64 wholeAsSqliteReadsIt(double value);

class RecordSet {
public:
    struct ColumnSpec {
        QString name;
        ColumnType type;
    };

    RecordSet() = default;
    explicit RecordSet(std::vector<ColumnSpec> columns);

    // ---- building -------------------------------------------------------
    // Starts a new row whose cells are all null; then set its cells.
    void addRow();
    void setNull(int column);
    void setInt(int column, qint64 value);
    void setReal(int column, double value);
    void setText(int column, const QString& value);
    void setDateTime(int column, const QDateTime& value);
    // A date-time as wall-clock seconds since 1970 (see naiveSeconds).
    void setDateTimeSeconds(int column, qint64 naiveSecs);
    void setBool(int column, bool value);
    // Any value by its column's type (a null QVariant sets null).
    void setValue(int column, const QVariant& value);
    void reserve(int rows);
    // Appends rows [from, to) of `other`, which has the same columns in the
    // same order (a Failure otherwise); `to` -1 means its last row.
    void appendRows(const RecordSet& other, int from = 0, int to = -1);
    // Keeps only the newest `count` rows (the last ones).
    void keepLast(int count);
    // A set of the same columns holding a copy of the newest `count` rows
    // (none for 0).
    RecordSet newest(int count) const;

    // ---- shape ----------------------------------------------------------
    int columnCount() const { return int(m_columns.size()); }
    const QString& columnName(int column) const { return m_columns.at(size_t(column)).def.name; }
    ColumnType columnType(int column) const { return m_columns.at(size_t(column)).def.type; }
    // Ordinal of a column by name without regard to case; -1 when absent.
    int columnIndex(const QString& name) const;
    int RecordCount() const { return m_rows; }

    // ---- position -------------------------------------------------------
    bool isEOF() const { return m_rows == 0 || m_pos >= m_rows; }
    void MoveFirst() { m_pos = 0; }
    void MoveLast() { m_pos = m_rows - 1; }
    void MoveNext();
    // Throws a Failure when outside 1..RecordCount.
    void SetAbsolutePosition(int position);
    int row() const { return m_pos; }

    // ---- reading the current row (throw a Failure at BOF/EOF or for an unknown column)
    bool isNull(int column) const;
    bool isNull(const QString& name) const { return isNull(requireColumn(name)); }
    QVariant value(int column) const;
    QVariant value(const QString& name) const { return value(requireColumn(name)); }
    qint64 intValue(int column) const;
    qint64 intValue(const QString& name) const { return intValue(requireColumn(name)); }
    QString text(int column) const;
    QString text(const QString& name) const { return text(requireColumn(name)); }
    QDateTime dateTime(int column) const;
    QDateTime dateTime(const QString& name) const { return dateTime(requireColumn(name)); }
    bool boolValue(int column) const;
    bool boolValue(const QString& name) const { return boolValue(requireColumn(name)); }

    // Reading any row without moving.
    bool isNullAt(int row, int column) const;
    QVariant valueAt(int row, int column) const;
    qint64 intAt(int row, int column) const;
    QString textAt(int row, int column) const;

    // Changes a cell of the current row in memory (the mask set's `included`).
    void update(int column, const QVariant& value);
    void update(const QString& name, const QVariant& value) { update(requireColumn(name), value); }

    int requireColumn(const QString& name) const;
    // Bytes held by the cells, for the memory benchmark.
    size_t memoryUsage() const;

private:
    // Whole numbers kept in 32 bits until one does not fit, then in 64.
    class IntColumn {
    public:
        void reserve(size_t n) { m_isWide ? m_wide.reserve(n) : m_narrow.reserve(n); }
        size_t capacity() const { return m_isWide ? m_wide.capacity() : m_narrow.capacity(); }
        void push_back(qint64 v)
        {
            if (m_isWide) {
                m_wide.push_back(v);
            } else {
                m_narrow.push_back(0);
                set(m_narrow.size() - 1, v);
            }
        }
        qint64 operator[](size_t i) const { return m_isWide ? m_wide[i] : qint64(m_narrow[i]); }
        void set(size_t i, qint64 v)
        {
            if (!m_isWide && v == qint64(qint32(v))) {
                m_narrow[i] = qint32(v);
                return;
            }
            widen();
            m_wide[i] = v;
        }
        void setBack(qint64 v) { set(size() - 1, v); }
        size_t size() const { return m_isWide ? m_wide.size() : m_narrow.size(); }
        size_t bytes() const { return m_narrow.capacity() * sizeof(qint32) + m_wide.capacity() * sizeof(qint64); }

    private:
        void widen()
        {
            if (m_isWide)
                return;
            m_wide.reserve(m_narrow.capacity());
            m_wide.assign(m_narrow.begin(), m_narrow.end());
            std::vector<qint32>().swap(m_narrow);
            m_isWide = true;
        }
        std::vector<qint32> m_narrow;
        std::vector<qint64> m_wide;
        bool m_isWide = false;
    };

    struct Column {
        ColumnSpec def;
        IntColumn ints;               // Integer, DateTime (seconds since epoch, naive), Boolean
        std::vector<double> reals;    // Real
        std::vector<quint32> textIds; // Text: index into pool
        std::vector<QString> pool;    // Text values
        QHash<QString, quint32> poolIndex;
        std::vector<bool> nulls;
    };
    void checkRow() const;
    void checkCell(int row, int column) const;

    std::vector<Column> m_columns;
    QHash<QString, int> m_names; // lower-case name -> ordinal
    int m_rows = 0;
    int m_pos = 0;
};

// Wall-clock date-times are kept without a time zone: seconds since
// 1970-01-01 00:00:00 of the same calendar.
qint64 naiveSeconds(const QDateTime& dt);
QDateTime fromNaiveSeconds(qint64 seconds);

} // namespace tarn
