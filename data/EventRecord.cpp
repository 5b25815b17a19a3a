/*
 * Classifies two-digit hexadecimal event codes and produces the row colour and the date text of an
 * event. Classification is a lookup in a table of 256 entries, filled once from the code
 * constants; the flow switch and colour functions ask classify instead of comparing codes
 * themselves. The date functions do not use the table.
 */
#include "data/EventRecord.h"

#include <cstdio>

#include <array>

namespace tarn::event {

int codeValue(const QString& code)
{
    if (code.size() != 2)
        return -1;
    bool ok = false;
    const int v = code.toInt(&ok, 16);
    return ok ? v : -1;
}

namespace {

struct CodeTable {
    std::array<Classified, 256> byValue{};

    // An entry not set here stays Other with switch 0. "1C" is 28, so entry 28 becomes FlowOn with
    // switch 1; "44" (68) gives the same class and switch.
    CodeTable()
    {
        auto set = [this](const char* c, CodeClass cls, int flowSwitch = 0) {
            byValue[size_t(codeValue(QLatin1String(c)))] = {cls, flowSwitch};
        };
        set(code::Alarm, CodeClass::Alarm);
        set(code::SecondAlarm, CodeClass::SecondAlarm);
        set(code::CardDisable, CodeClass::CardDisable);
        set(code::Restore, CodeClass::Restore);
        set(code::ZoneDisable, CodeClass::ZoneDisable);
        set(code::ZoneEnable, CodeClass::ZoneEnable);
        for (const char* c : {code::AlarmClear, code::AlarmClearTimed, code::AlarmClearManual})
            set(c, CodeClass::AlarmClear);
        for (int k = 0; k < 4; ++k) {
            set(code::FlowOn[k], CodeClass::FlowOn, k + 1);
            set(code::FlowOnTrouble[k], CodeClass::FlowOn, k + 1);
            set(code::FlowOff[k], CodeClass::FlowOff, k + 1);
        }
    }
};

bool upperHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

Classified classify(const QString& code)
{
    static const CodeTable table;
    // Checking both digits first keeps the index within 0 to 255. Lower case is refused as well:
    // "1c" is Other, though codeValue reads it as 28.
    if (code.size() != 2 || !upperHexDigit(code[0]) || !upperHexDigit(code[1]))
        return {};
    return table.byValue[size_t(codeValue(code))];
}

int flowOnSwitch(const QString& code)
{
    const Classified c = classify(code);
    return c.cls == CodeClass::FlowOn ? c.flowSwitch : 0;
}

int flowOffSwitch(const QString& code)
{
    const Classified c = classify(code);
    return c.cls == CodeClass::FlowOff ? c.flowSwitch : 0;
}

Rgb rowColour(const QString& code, bool trouble)
{
    Rgb c = black();
    if (classify(code).cls == CodeClass::Alarm)
        c = red();
    // Tested last, so an alarm row in trouble is gold, not red.
    if (trouble)
        c = gold();
    return c;
}

QString dateTimeText(const QDateTime& when, int hundredths)
{
    return when.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) + QLatin1Char(':')
        + QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
}

QString dateTimeTextFromNaive(qint64 naiveSeconds, int hundredths)
{
    // Wall-clock seconds as stored: no time zone is consulted.
    qint64 days = naiveSeconds / 86400;
    qint64 rest = naiveSeconds % 86400;
    // Division rounds towards zero, so times before 1970 need a step back: -1 gives day 0 and rest
    // -1, corrected to day -1 and 86399, which is 12/31/1969 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const QDate d = QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + days);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d:%02d", d.month(), d.day(), d.year(),
                                int(rest / 3600), int(rest / 60 % 60), int(rest % 60), hundredths);
    return QString::fromLatin1(buf, n);
}

} // namespace tarn::event
