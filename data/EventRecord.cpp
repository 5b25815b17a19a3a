#include "data/EventRecord.h"

namespace tarn::event {

int codeValue(const QString& code)
{
    if (code.size() != 2)
        return -1;
    bool ok = false;
    const int v = code.toInt(&ok, 16);
    return ok ? v : -1;
}

int flowOnSwitch(const QString& code)
{
    static const QString on1[] = {QStringLiteral("1C"), QStringLiteral("1D"), QStringLiteral("1E"), QStringLiteral("1F")};
    static const QString on2[] = {QStringLiteral("44"), QStringLiteral("45"), QStringLiteral("46"), QStringLiteral("47")};
    for (int k = 0; k < 4; ++k)
        if (code == on1[k] || code == on2[k])
            return k + 1;
    return 0;
}

int flowOffSwitch(const QString& code)
{
    static const QString off[] = {QStringLiteral("18"), QStringLiteral("19"), QStringLiteral("1A"), QStringLiteral("1B")};
    for (int k = 0; k < 4; ++k)
        if (code == off[k])
            return k + 1;
    return 0;
}

Rgb rowColour(const QString& code, bool trouble)
{
    Rgb c = black();
    if (code == QLatin1String("01"))
        c = red();
    if (trouble)
        c = gold();
    return c;
}

QString dateTimeText(const QDateTime& when, int hundredths)
{
    return when.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) + QLatin1Char(':')
        + QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
}

} // namespace tarn::event
