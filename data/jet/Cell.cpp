/*
 * Converts a cell to a number, truth value or text by switching on its kind, with Null and binary
 * data counting as zero.
 */
#include "data/jet/TableSource.h"

#include "data/RecordSet.h"

namespace tarn::jet {

qint64 Cell::toInt() const
{
    switch (kind) {
    case Kind::Real: return qRound64(r);
    // Text that is not a whole number gives 0, so "2.5" is 0 here but 2.5 in toReal, and therefore
    // true in toBool.
    case Kind::Text: return text.trimmed().toLongLong();
    case Kind::Null:
    case Kind::Binary: return 0;
    default: return i;
    }
}

double Cell::toReal() const
{
    switch (kind) {
    case Kind::Real: return r;
    case Kind::Text: return text.trimmed().toDouble();
    case Kind::Null:
    case Kind::Binary: return 0.0;
    default: return double(i);
    }
}

bool Cell::toBool() const
{
    return toReal() != 0.0;
}

QString Cell::toText() const
{
    switch (kind) {
    // Null gives a null string, not a word.
    case Kind::Null: return QString();
    case Kind::Int: return QString::number(i);
    case Kind::Real: return QString::number(r, 'g', 15);
    case Kind::Text: return text;
    case Kind::DateTime: return fromNaiveSeconds(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Kind::Bool: return i ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Binary: return QString::fromLatin1(bytes.toHex());
    }
    return QString();
}

} // namespace tarn::jet
