/*
 * Builds a hash from trimmed, upper-cased event code to its mark, then walks the code list and
 * looks each one up, so the result has one entry per code row.
 */
#include "data/history/MaskPairing.h"

#include <QHash>

namespace tarn::history {

QList<bool> maskMarksByCode(const RecordSet& codes, const RecordSet& mask)
{
    const int maskCode = mask.requireColumn(QStringLiteral("EventCodeId"));
    const int included = mask.requireColumn(QStringLiteral("included"));
    QHash<QString, bool> marks;
    for (int r = 0; r < mask.RecordCount(); ++r) {
        const QVariant v = mask.valueAt(r, included);
        // A later mask row with the same code replaces an earlier one.
        marks.insert(mask.textAt(r, maskCode).trimmed().toUpper(), v.isValid() && v.toBool());
    }
    const int code = codes.requireColumn(QStringLiteral("EventCodeId"));
    QList<bool> out;
    out.reserve(codes.RecordCount());
    for (int r = 0; r < codes.RecordCount(); ++r)
        out << marks.value(codes.textAt(r, code).trimmed().toUpper(), false);
    return out;
}

} // namespace tarn::history
