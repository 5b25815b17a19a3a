#include "config/ZoneId.h"
#include "config/ConfigDocument.h"

#include "platform/Failure.h"

#include <QCoreApplication>

namespace tarn::config {

namespace {

// The single character at `position` (counting from 1) as a digit.
int digitAt(const QString& id, int position)
{
    const QChar c = id.at(position - 1);
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        throw Failure(err::TypeMismatch, QCoreApplication::translate("tarn::config::ZoneId", "Type mismatch"));
    return c.unicode() - '0';
}

} // namespace

int numberFromId(const QString& id)
{
    const qsizetype length = id.size();
    int result = 0;
    int rack = 0;
    int card = 0;
    if (length > 4) {
        rack = digitAt(id, 5);
        result = rack;
    }
    if (length > 9) {
        card = digitAt(id, 10);
        result = rack * 6 + card;
    }
    if (length > 14) {
        const int zone = digitAt(id, 15);
        result = (card - 1) * 2 + rack * 12 + zone;
    }
    if (length == 5)
        result = digitAt(id, 5);
    return result;
}

QString zoneIdFromNumber(int number)
{
    // Integer division and remainder truncate toward zero, as the zone
    // scheme was first written with.
    const int rack = (number - 1) / 12;
    const int card = ((number - 1) / 2) % 6 + 1;
    const int zone = 2 - (number % 2);
    return QStringLiteral("Rack%1Card%2Zone%3").arg(rack).arg(card).arg(zone);
}

ZoneNames zoneNamesOf(const QString& zoneControlView)
{
    ZoneNames out;
    const XmlDocument doc(zoneControlView);
    for (const XmlNode& zone : doc.selectNodes(QStringLiteral("ZoneControl/Cards/Card/Zones/Zone"))) {
        const QString id = zone.selectSingleNode(QStringLiteral("@zoneID")).text();
        int number = -1;
        try {
            number = numberFromId(id);
        } catch (const Failure&) {
        }
        if (number < 0 || number > 96) {
            if (++out.unusableCount <= 3)
                out.unusable << QLatin1Char('"') + id.left(40) + QLatin1Char('"');
            continue;
        }
        out.names[size_t(number)] = zone.selectSingleNode(QStringLiteral("Description/text()")).text();
    }
    return out;
}

} // namespace tarn::config
