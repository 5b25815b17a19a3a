#pragma once
// Plain table reading, the one thing the station evaluator needs from a
// database: the rows of one table with the columns asked for, as typed
// cells. A Jet file and an SQLite station database both offer it, so the
// same evaluation code answers the station operations for either.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace tarn::jet {

// One value of a row. Date-times are naive seconds since 1970-01-01 00:00:00
// (the convention of RecordSet), Yes/No values are Bool.
struct Cell {
    enum class Kind { Null,
                      Int,
                      Real,
                      Text,
                      DateTime,
                      Bool,
                      Binary };
    Kind kind = Kind::Null;
    qint64 i = 0;     // Int, DateTime, Bool (0/1)
    double r = 0.0;   // Real
    QString text;     // Text
    QByteArray bytes; // Binary

    bool isNull() const { return kind == Kind::Null; }
    static Cell null() { return {}; }
    static Cell integer(qint64 v)
    {
        Cell c;
        c.kind = Kind::Int;
        c.i = v;
        return c;
    }
    static Cell real(double v)
    {
        Cell c;
        c.kind = Kind::Real;
        c.r = v;
        return c;
    }
    static Cell string(QString v)
    {
        Cell c;
        c.kind = Kind::Text;
        c.text = std::move(v);
        return c;
    }
    static Cell dateTime(qint64 naiveSeconds)
    {
        Cell c;
        c.kind = Kind::DateTime;
        c.i = naiveSeconds;
        return c;
    }
    static Cell boolean(bool v)
    {
        Cell c;
        c.kind = Kind::Bool;
        c.i = v ? 1 : 0;
        return c;
    }

    // Conversions as the database engine applies them when a value is read
    // into a number, a flag or a text; a Null converts to nothing (callers
    // test isNull first). Texts that are not numbers give 0.
    qint64 toInt() const;
    double toReal() const;
    bool toBool() const; // nonzero is true
    QString toText() const;
};

using Row = std::vector<Cell>;
using RowSink = std::function<void(const Row&)>;

class TableSource {
public:
    virtual ~TableSource() = default;
    // Names are compared without regard to case.
    virtual bool hasTable(const QString& table) = 0;
    virtual bool hasColumn(const QString& table, const QString& column) = 0;
    // Every row of `table` with the given columns in that order, in the
    // table's natural order. Throws a Failure when the table or a column is
    // missing or the table cannot be read.
    virtual void scan(const QString& table, const QStringList& columns, const RowSink& sink) = 0;
};

} // namespace tarn::jet
