#include "data/RecordSet.h"
#include "platform/Failure.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tarn {

namespace {
const QDateTime& epoch()
{
    static const QDateTime e(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    return e;
}
} // namespace

qint64 naiveSeconds(const QDateTime& dt)
{
    // Takes the clock reading and relabels it as UTC, so neither time zone nor daylight saving
    // shifts it: 1970-01-02 00:00:10 gives 86410 whatever zone the value carries.
    return epoch().secsTo(QDateTime(dt.date(), dt.time(), Qt::UTC));
}

QDateTime fromNaiveSeconds(qint64 seconds)
{
    const QDateTime utc = epoch().addSecs(seconds);
    return QDateTime(utc.date(), utc.time());
}

qint64 wholeAsSqliteReadsIt(double value)
{
    // Converting a double outside the target's range is undefined in C++, so NaN and both ends are
    // settled first. The upper limit is one more than the largest qint64, hence the test includes
    // equality. What remains loses its fraction: -2.9 gives -2.
    if (std::isnan(value))
        return 0;
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

RecordSet::RecordSet(std::vector<ColumnSpec> columns)
{
    m_columns.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        // The name must be read before the next line moves the definition away. When two columns
        // share a name, the later one is found.
        m_names.insert(columns[i].name.toLower(), int(i));
        m_columns.push_back(Column{std::move(columns[i]), {}, {}, {}, {}, {}, {}});
    }
}

void RecordSet::reserve(int rows)
{
    for (Column& c : m_columns) {
        c.nulls.reserve(size_t(rows));
        switch (c.def.type) {
        case ColumnType::Real: c.reals.reserve(size_t(rows)); break;
        case ColumnType::Text: c.textIds.reserve(size_t(rows)); break;
        default: c.ints.reserve(size_t(rows)); break;
        }
    }
}

void RecordSet::addRow()
{
    // Every column grows by one null flag and one value, so a row number fits all columns. The
    // zeros are placeholders: text id 0 may not exist in the pool yet, so only the flag tells that
    // a cell is empty.
    for (Column& c : m_columns) {
        c.nulls.push_back(true);
        switch (c.def.type) {
        case ColumnType::Real: c.reals.push_back(0.0); break;
        case ColumnType::Text: c.textIds.push_back(0); break;
        default: c.ints.push_back(0); break;
        }
    }
    ++m_rows;
}

namespace {

// Room for `more` after `size`, growing by half when it must grow: a set
// that takes a few rows at a time (the newest events, at every poll) is not
// copied whole at each of them.
template <class Cells>
void makeRoom(Cells& cells, size_t size, size_t more)
{
    const size_t need = size + more;
    if (need > cells.capacity())
        cells.reserve(std::max(need, cells.capacity() + cells.capacity() / 2));
}

} // namespace

void RecordSet::appendRows(const RecordSet& other, int from, int to)
{
    if (to < 0 || to > other.m_rows)
        to = other.m_rows;
    from = std::max(from, 0);
    if (from >= to)
        return;
    if (other.m_columns.size() != m_columns.size())
        throw Failure(err::TypeMismatch, QCoreApplication::translate("RecordSet", "The rows do not have the columns of the set."));
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (other.m_columns[i].def.type != m_columns[i].def.type)
            throw Failure(err::TypeMismatch, QCoreApplication::translate("RecordSet", "The rows do not have the columns of the set."));
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column& c = m_columns[i];
        const Column& o = other.m_columns[i];
        c.nulls.insert(c.nulls.end(), o.nulls.begin() + from, o.nulls.begin() + to);
        switch (c.def.type) {
        case ColumnType::Real: c.reals.insert(c.reals.end(), o.reals.begin() + from, o.reals.begin() + to); break;
        case ColumnType::Text: {
            // Texts are interned per set: the other set's ids are mapped once each.
            std::vector<qint64> mapped(o.pool.size(), -1);
            makeRoom(c.textIds, c.textIds.size(), size_t(to - from));
            for (int r = from; r < to; ++r) {
                const quint32 oid = o.textIds[size_t(r)];
                if (o.nulls[size_t(r)]) {
                    c.textIds.push_back(0);
                    continue;
                }
                qint64& id = mapped[oid];
                if (id < 0) {
                    const QString& value = o.pool[oid];
                    auto it = c.poolIndex.constFind(value);
                    if (it == c.poolIndex.cend()) {
                        id = qint64(c.pool.size());
                        c.pool.push_back(value);
                        c.poolIndex.insert(value, quint32(id));
                    } else {
                        id = it.value();
                    }
                }
                c.textIds.push_back(quint32(id));
            }
            break;
        }
        default:
            makeRoom(c.ints, c.ints.size(), size_t(to - from));
            for (int r = from; r < to; ++r)
                c.ints.push_back(o.ints[size_t(r)]);
            break;
        }
    }
    m_rows += to - from;
}

void RecordSet::keepLast(int count)
{
    // Replaces the whole object, so the cursor goes back to that of a new set.
    if (count < m_rows)
        *this = newest(count);
}

// Starts with empty pools, which appendRows fills with just the texts the kept rows use. Keeping 3
// of 10 rows copies from row 7; a negative count gives no rows.
RecordSet RecordSet::newest(int count) const
{
    RecordSet kept;
    kept.m_names = m_names;
    for (const Column& c : m_columns)
        kept.m_columns.push_back(Column{c.def, {}, {}, {}, {}, {}, {}});
    kept.appendRows(*this, m_rows - std::clamp(count, 0, m_rows), m_rows);
    return kept;
}

void RecordSet::setNull(int column)
{
    m_columns.at(size_t(column)).nulls.back() = true;
}

// Writes to the last row, so addRow must come first. The value is fitted to the column: 7 becomes
// 1 in a Boolean column and "7" in a text column, and a date-time column takes it as naive
// seconds.
void RecordSet::setInt(int column, qint64 value)
{
    Column& c = m_columns.at(size_t(column));
    if (c.def.type == ColumnType::Real)
        c.reals.back() = double(value);
    else if (c.def.type == ColumnType::Text)
        return setText(column, QString::number(value));
    else
        c.ints.setBack(c.def.type == ColumnType::Boolean ? (value != 0) : value);
    c.nulls.back() = false;
}

void RecordSet::setReal(int column, double value)
{
    Column& c = m_columns.at(size_t(column));
    if (c.def.type == ColumnType::Real)
        c.reals.back() = value;
    else if (c.def.type == ColumnType::Text)
        return setText(column, QString::number(value));
    else
        c.ints.setBack(c.def.type == ColumnType::Boolean ? (value != 0.0) : wholeAsSqliteReadsIt(value));
    c.nulls.back() = false;
}

void RecordSet::setText(int column, const QString& value)
{
    Column& c = m_columns.at(size_t(column));
    // setValue converts the text and calls the setter for the column's type; it comes back here
    // only for a text column, so the two cannot call each other forever.
    if (c.def.type != ColumnType::Text)
        return setValue(column, value);
    auto it = c.poolIndex.constFind(value);
    quint32 id;
    if (it == c.poolIndex.cend()) {
        id = quint32(c.pool.size());
        c.pool.push_back(value);
        c.poolIndex.insert(value, id);
    } else {
        id = it.value();
    }
    c.textIds.back() = id;
    c.nulls.back() = false;
}

void RecordSet::setDateTime(int column, const QDateTime& value)
{
    Column& c = m_columns.at(size_t(column));
    if (!value.isValid()) {
        c.nulls.back() = true;
        return;
    }
    c.ints.setBack(naiveSeconds(value));
    c.nulls.back() = false;
}

void RecordSet::setDateTimeSeconds(int column, qint64 naiveSecs)
{
    Column& c = m_columns.at(size_t(column));
    if (c.def.type != ColumnType::DateTime)
        return setDateTime(column, fromNaiveSeconds(naiveSecs));
    c.ints.setBack(naiveSecs);
    c.nulls.back() = false;
}

void RecordSet::setBool(int column, bool value)
{
    setInt(column, value ? 1 : 0);
}

void RecordSet::setValue(int column, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        setNull(column);
        return;
    }
    switch (m_columns.at(size_t(column)).def.type) {
    case ColumnType::Integer: setInt(column, value.toLongLong()); break;
    case ColumnType::Real: setReal(column, value.toDouble()); break;
    case ColumnType::Text: setText(column, value.toString()); break;
    case ColumnType::DateTime: setDateTime(column, value.toDateTime()); break;
    case ColumnType::Boolean:
        // A text is true when it reads "true" in any case or is a number other than zero: "2" is
        // true, "false" and "0" are not.
        if (value.typeId() == QMetaType::QString)
            setBool(column, value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value.toString().toDouble() != 0.0);
        else
            setBool(column, value.toDouble() != 0.0);
        break;
    }
}

int RecordSet::columnIndex(const QString& name) const
{
    return m_names.value(name.toLower(), -1);
}

int RecordSet::requireColumn(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw Failure(3265, QCoreApplication::translate("RecordSet", "Item cannot be found in the collection corresponding to the requested name or ordinal."));
    return i;
}

void RecordSet::MoveNext()
{
    if (m_pos >= m_rows)
        throw Failure(err::NoCurrentRecord, QCoreApplication::translate("RecordSet", "Either BOF or EOF is True, or the current record has been deleted."));
    ++m_pos;
}

void RecordSet::SetAbsolutePosition(int position)
{
    if (position < 1 || position > m_rows)
        throw Failure(3001, QCoreApplication::translate("RecordSet", "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another."));
    m_pos = position - 1;
}

void RecordSet::checkRow() const
{
    if (m_pos < 0 || m_pos >= m_rows)
        throw Failure(err::NoCurrentRecord, QCoreApplication::translate("RecordSet", "Either BOF or EOF is True, or the current record has been deleted."));
}

void RecordSet::checkCell(int row, int column) const
{
    if (row < 0 || row >= m_rows)
        throw Failure(err::NoCurrentRecord, QCoreApplication::translate("RecordSet", "Either BOF or EOF is True, or the current record has been deleted."));
    if (column < 0 || column >= int(m_columns.size()))
        throw Failure(3265, QCoreApplication::translate("RecordSet", "Item cannot be found in the collection corresponding to the requested name or ordinal."));
}

bool RecordSet::isNullAt(int row, int column) const
{
    checkCell(row, column);
    return m_columns[size_t(column)].nulls[size_t(row)];
}

QVariant RecordSet::valueAt(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    // Null comes back as an invalid QVariant, which is how dateTime recognises it.
    if (c.nulls[size_t(row)])
        return QVariant();
    switch (c.def.type) {
    case ColumnType::Integer: return QVariant(c.ints[size_t(row)]);
    case ColumnType::Real: return QVariant(c.reals[size_t(row)]);
    case ColumnType::Text: return QVariant(c.pool[c.textIds[size_t(row)]]);
    case ColumnType::DateTime: return QVariant(fromNaiveSeconds(c.ints[size_t(row)]));
    case ColumnType::Boolean: return QVariant(c.ints[size_t(row)] != 0);
    }
    return QVariant();
}

qint64 RecordSet::intAt(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    if (c.nulls[size_t(row)])
        throw Failure(err::InvalidUse, QCoreApplication::translate("RecordSet", "Invalid use of Null"));
    switch (c.def.type) {
    case ColumnType::Real: return qint64(c.reals[size_t(row)]);
    case ColumnType::Text: {
        bool ok = false;
        const qint64 v = c.pool[c.textIds[size_t(row)]].trimmed().toLongLong(&ok);
        if (!ok)
            throw Failure(err::TypeMismatch, QCoreApplication::translate("RecordSet", "Type mismatch"));
        return v;
    }
    default: return c.ints[size_t(row)];
    }
}

QString RecordSet::textAt(int row, int column) const
{
    checkCell(row, column);
    const Column& c = m_columns[size_t(column)];
    if (c.nulls[size_t(row)])
        return QString();
    // Texts come straight from the pool; other types are formatted by QVariant, so a Boolean reads
    // "true" or "false".
    if (c.def.type == ColumnType::Text)
        return c.pool[c.textIds[size_t(row)]];
    return valueAt(row, column).toString();
}

bool RecordSet::isNull(int column) const
{
    checkRow();
    return isNullAt(m_pos, column);
}
QVariant RecordSet::value(int column) const
{
    checkRow();
    return valueAt(m_pos, column);
}
qint64 RecordSet::intValue(int column) const
{
    checkRow();
    return intAt(m_pos, column);
}
QString RecordSet::text(int column) const
{
    checkRow();
    return textAt(m_pos, column);
}

QDateTime RecordSet::dateTime(int column) const
{
    checkRow();
    const QVariant v = valueAt(m_pos, column);
    if (!v.isValid())
        throw Failure(err::InvalidUse, QCoreApplication::translate("RecordSet", "Invalid use of Null"));
    return v.toDateTime();
}

bool RecordSet::boolValue(int column) const
{
    checkRow();
    const Column& c = m_columns[size_t(column)];
    // Null counts as false here, where intValue would throw.
    if (c.nulls[size_t(m_pos)])
        return false;
    if (c.def.type == ColumnType::Real)
        return c.reals[size_t(m_pos)] != 0.0;
    if (c.def.type == ColumnType::Text)
        return c.pool[c.textIds[size_t(m_pos)]].compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return c.ints[size_t(m_pos)] != 0;
}

void RecordSet::update(int column, const QVariant& value)
{
    checkRow();
    // Re-point the "last row" setters at the current row.
    Column& c = m_columns.at(size_t(column));
    const size_t r = size_t(m_pos);
    if (!value.isValid() || value.isNull()) {
        c.nulls[r] = true;
        return;
    }
    switch (c.def.type) {
    case ColumnType::Integer: c.ints.set(r, value.toLongLong()); break;
    case ColumnType::Boolean: c.ints.set(r, value.toBool() ? 1 : 0); break;
    case ColumnType::DateTime: c.ints.set(r, naiveSeconds(value.toDateTime())); break;
    case ColumnType::Real: c.reals[r] = value.toDouble(); break;
    case ColumnType::Text: {
        // A new text gets its own pool entry, because other rows may share the id of the old one.
        // The old text stays in the pool even when no cell uses it any more.
        const QString s = value.toString();
        auto it = c.poolIndex.constFind(s);
        quint32 id;
        if (it == c.poolIndex.cend()) {
            id = quint32(c.pool.size());
            c.pool.push_back(s);
            c.poolIndex.insert(s, id);
        } else {
            id = it.value();
        }
        c.textIds[r] = id;
        break;
    }
    }
    c.nulls[r] = false;
}

// An estimate from capacities, not sizes. Null flags count as one bit each and text as two bytes
// per character; the poolIndex entries and column names are left out.
size_t RecordSet::memoryUsage() const
{
    size_t bytes = 0;
    for (const Column& c : m_columns) {
        bytes += c.ints.bytes() + c.reals.capacity() * sizeof(double)
            + c.textIds.capacity() * sizeof(quint32) + c.nulls.capacity() / 8;
        for (const QString& s : c.pool)
            bytes += size_t(s.capacity()) * 2 + sizeof(QString);
    }
    return bytes;
}

} // namespace tarn
