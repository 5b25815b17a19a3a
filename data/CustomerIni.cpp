#include "data/CustomerIni.h"
#include "platform/Failure.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tarn {

namespace {

// Without an equals sign the whole line is the value, so a bare "500" is read like "Network =
// 500".
QString afterEquals(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.mid(eq + 1);
}

// A whole 32-bit number, blanks around it ignored; nothing for anything else.
std::optional<qint64> wholeNumber(const QString& text)
{
    // textToWhole reports bad text by throwing a Failure; turning that into an empty result lets
    // parse go on with a default.
    try {
        return textToWhole(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// Keeps at most 60 characters, so one huge line in a damaged file cannot flood the message.
QString quoted(const QString& line)
{
    QString shown = line.left(60);
    if (line.size() > 60)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

} // namespace

CustomerIni CustomerIni::parse(const QByteArray& content)
{
    CustomerIni ini;
    QList<QByteArray> pieces = content.split('\n');
    if (content.isEmpty() || content.endsWith('\n'))
        pieces.removeLast(); // after the last line break: no line
    QStringList lines;
    for (const QByteArray& raw : pieces) {
        if (lines.size() == 3)
            break;
        QString line = QString::fromLocal8Bit(raw);
        // The split is at the line feed alone, so the carriage return of a Windows line break is
        // still there.
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
    }

    // Line 2: the polling rate; a value below 1 means the default.
    if (lines.size() < 2) {
        ini.problems << QStringLiteral("Line 2 (the polling rate) is missing; the default of %1 ms is used.").arg(DefaultPollingRate);
    } else if (const auto v = wholeNumber(afterEquals(lines.at(1)))) {
        // Zero and negative values mean the default and are not reported; 50 falls to the next
        // test and becomes 100 with a sentence in problems.
        if (*v < 1) {
            ini.pollingRate = DefaultPollingRate;
        } else if (*v < MinPollingRate || *v > MaxPollingRate) {
            ini.pollingRate = int(std::clamp<qint64>(*v, MinPollingRate, MaxPollingRate));
            ini.problems << QStringLiteral("Line 2 %1: the polling rate is kept between %2 and %3 ms; %4 ms is used.")
                                .arg(quoted(lines.at(1)))
                                .arg(MinPollingRate)
                                .arg(MaxPollingRate)
                                .arg(ini.pollingRate);
        } else {
            ini.pollingRate = int(*v);
        }
    } else {
        ini.problems << QStringLiteral("Line 2 %1 does not give the polling rate as a whole number of milliseconds; the default of %2 ms is used.")
                            .arg(quoted(lines.at(1)))
                            .arg(DefaultPollingRate);
    }

    // Line 3: the echo time-out; empty or missing means the default.
    const QString pingText = lines.size() >= 3 ? afterEquals(lines.at(2)).trimmed() : QString();
    if (!pingText.isEmpty()) {
        if (const auto v = wholeNumber(pingText)) {
            // Unlike the polling rate, zero does not select the default here: it becomes 50 and is
            // reported.
            ini.maxPing = int(std::clamp<qint64>(*v, MinMaxPing, MaxMaxPing));
            if (ini.maxPing != *v)
                ini.problems << QStringLiteral("Line 3 %1: the polling time-out is kept between %2 and %3 ms; %4 ms is used.")
                                    .arg(quoted(lines.at(2)))
                                    .arg(MinMaxPing)
                                    .arg(MaxMaxPing)
                                    .arg(ini.maxPing);
        } else {
            ini.problems << QStringLiteral("Line 3 %1 does not give the polling time-out as a whole number of milliseconds; the default of %2 ms is used.")
                                .arg(quoted(lines.at(2)))
                                .arg(DefaultMaxPing);
        }
    }
    return ini;
}

QString CustomerIni::message(const QString& filePath) const
{
    return QStringLiteral("Some settings of %1 cannot be used as they stand:\r\n").arg(filePath) + problems.join(QStringLiteral("\r\n"));
}

} // namespace tarn
