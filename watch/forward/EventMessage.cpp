#include "watch/forward/EventMessage.h"

#include "data/EventRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarn::forward {

QString eventClass(const QString& code, int group)
{
    using event::CodeClass;
    const event::Classified c = event::classify(code);
    if (c.cls == CodeClass::Alarm || c.cls == CodeClass::SecondAlarm)
        return QStringLiteral("alarm");
    if (event::isTroubleGroup(group))
        return QStringLiteral("trouble");
    if (c.cls == CodeClass::FlowOn || c.cls == CodeClass::FlowOff)
        return QStringLiteral("flow");
    if (c.cls == CodeClass::ZoneDisable || c.cls == CodeClass::CardDisable)
        return QStringLiteral("zone disabled");
    return QStringLiteral("other");
}

QString messageId(const QString& station, qint64 number)
{
    return station + QLatin1Char('/') + QString::number(number);
}

QString isoTime(const QDateTime& when, int hundredths, std::optional<int> utcOffsetSeconds)
{
    if (!when.isValid())
        return {};
    QString text = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    text += QStringLiteral(".%1").arg(qBound(0, hundredths, 99), 2, 10, QLatin1Char('0'));
    if (utcOffsetSeconds) {
        const int offset = *utcOffsetSeconds;
        const int minutes = (offset < 0 ? -offset : offset) / 60;
        text += QStringLiteral("%1%2:%3")
                    .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                    .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QByteArray eventMessage(const ForwardedEvent& e)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), messageId(e.station, e.number));
    o.insert(QStringLiteral("station"), e.station);
    o.insert(QStringLiteral("profile"), e.profile);
    o.insert(QStringLiteral("number"), e.number);
    o.insert(QStringLiteral("code"), e.code);
    o.insert(QStringLiteral("description"), e.description);
    if (!e.chineseDescription.isEmpty())
        o.insert(QStringLiteral("descriptionChinese"), e.chineseDescription);
    o.insert(QStringLiteral("class"), eventClass(e.code, e.group));
    o.insert(QStringLiteral("zone"), e.zone ? QJsonValue(*e.zone) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("zoneName"), e.zoneName.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(e.zoneName));
    o.insert(QStringLiteral("card"), e.card);
    const QString time = isoTime(e.when, e.hundredths, e.utcOffsetSeconds);
    o.insert(QStringLiteral("time"), time.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(time));
    o.insert(QStringLiteral("sparks"), e.sparks);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace tarn::forward
