#include "views/ConfigValues.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cmath>

namespace tarn::config {

namespace {

// Being noreturn, it lets a converter go straight on after a failed check without a return value
// of its own.
[[noreturn]] void typeMismatch()
{
    throw Failure(err::TypeMismatch, QStringLiteral("Type mismatch"));
}

} // namespace

bool dayFlag(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        typeMismatch();
    return number != 0.0;
}

QTime timeOfDay(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QTime(0, 0);
    // Groups 1 to 3 are hour, minute and second, group 4 the marker. "6 PM" matches without
    // minutes; "6" matches too and is refused further down.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,2})(?::(\\d{1,2})(?::(\\d{1,2}))?)?\\s*(AM|PM|A|P)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(t);
    if (!m.hasMatch())
        typeMismatch();
    const QString marker = m.captured(4).toUpper();
    // A bare number is not a time of day.
    if (!m.hasCaptured(2) && marker.isEmpty())
        typeMismatch();
    int hour = m.captured(1).toInt();
    const int minute = m.hasCaptured(2) ? m.captured(2).toInt() : 0;
    const int second = m.hasCaptured(3) ? m.captured(3).toInt() : 0;
    if (minute > 59 || second > 59)
        typeMismatch();
    if (marker.isEmpty()) {
        if (hour > 23)
            typeMismatch();
    } else {
        if (hour > 12)
            typeMismatch();
        const bool pm = marker.startsWith(QLatin1Char('P'));
        // Twelve is the odd hour of the 12-hour clock: "12:30 AM" gives 0:30 and "12:30 PM" stays
        // 12:30, while "6:00 PM" gives 18:00.
        if (hour == 12)
            hour = pm ? 12 : 0;
        else if (pm)
            hour += 12;
    }
    // Seconds count only for the check above: "22:15:30" gives 22:15, but "22:15:75" is a type
    // mismatch.
    return QTime(hour, minute);
}

int wholeSeconds(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        typeMismatch();
    // Rounding comes before the range check, so "59.4" gives 59 while "59.5" becomes 60 and is
    // refused. In the default rounding mode a half goes to the even number: "2.5" gives 2.
    const double rounded = std::nearbyint(number);
    if (rounded < 0 || rounded > 59)
        throw Failure(InvalidPropertyValue, QStringLiteral("Invalid property value"));
    return int(rounded);
}

int digitAt(const QString& text, int position)
{
    if (position < 1 || position > text.size())
        typeMismatch();
    const QChar c = text.at(position - 1);
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        typeMismatch();
    return c.unicode() - '0';
}

QString firstAttributeValue(const XmlNode& element)
{
    const std::vector<XmlNode> attributes = element.attributes();
    if (attributes.empty())
        return XmlNode().text(); // object not set
    return attributes.front().text();
}

QString errorReportText(const QString& area, long number, const QString& description)
{
    return QCoreApplication::translate("tarn::config", "There was an Error with %1!\r\nError# %2  %3")
        .arg(area, QString::number(number), description);
}

} // namespace tarn::config
