/*
 * Reads settings for callers that must go on when a value is bad. Each typed reader fetches the
 * text from the SettingsStore, converts it, and on a conversion Failure or a value out of range
 * adds a sentence to m_problems and returns the caller's default. A missing key gives the default
 * without a sentence. The sentences pile up over the reads until message() joins them, so it is
 * asked after the last read. The store is held by reference and must outlive the reader.
 */
#include "platform/StoredValues.h"
#include "platform/Failure.h"
#include "platform/SettingsStore.h"

#include <cmath>

namespace tarn {

namespace {

// A stored text as a message shows it: quoted, and cut when very long.
QString shown(const QString& text)
{
    // A text of 75 characters shows its first 60 and three dots.
    QString s = text.left(60);
    if (text.size() > 60)
        s += QStringLiteral("...");
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString numberText(double value)
{
    // Fifteen digits show 0.1 as "0.1" and 1000000 in full, where the default of six would give
    // "1e+06".
    return QString::number(value, 'g', 15);
}

} // namespace

void StoredValues::note(const QString& section, const QString& key, const QString& stored, const QString& why,
                        const QString& used)
{
    // One arg() call fills all places at once, so a "%1" inside a stored value is not taken for a
    // place to fill.
    m_problems << QStringLiteral("%1 / %2 = %3 %4; %5 is used.").arg(section, key, shown(stored), why, used);
}

QString StoredValues::text(const QString& section, const QString& key, const QString& defaultValue) const
{
    return m_settings.read(section, key, defaultValue);
}

// Nothing comes back both for a missing key and for text that is no number, but only the second is
// noted. The original text comes along so that a range message can quote it.
std::optional<std::pair<double, QString>> StoredValues::stored(const QString& section, const QString& key, const QString& used)
{
    const QString text = m_settings.read(section, key, QString());
    if (text.isNull())
        return std::nullopt;
    try {
        return std::make_pair(textToNumber(text), text);
    } catch (const Failure&) {
        note(section, key, text, QStringLiteral("is not a number"), used);
        return std::nullopt;
    }
}

double StoredValues::number(const QString& section, const QString& key, double defaultValue, double min, double max)
{
    const auto value = stored(section, key, numberText(defaultValue));
    if (!value)
        return defaultValue;
    // Both limits are allowed values; the default itself is not checked against them.
    if (value->first < min || value->first > max) {
        note(section, key, value->second, QStringLiteral("is outside %1 to %2").arg(numberText(min), numberText(max)),
             numberText(defaultValue));
        return defaultValue;
    }
    return value->first;
}

qint64 StoredValues::whole(const QString& section, const QString& key, qint64 defaultValue, qint64 min, qint64 max)
{
    const auto value = stored(section, key, QString::number(defaultValue));
    if (!value)
        return defaultValue;
    // Rounds before checking, as toWhole() does, but notes instead of throwing. For 1 to 10, 10.4
    // is used as 10, while 10.6 becomes 11 and gives the default.
    const double rounded = std::nearbyint(value->first);
    if (rounded < double(min) || rounded > double(max)) {
        note(section, key, value->second, QStringLiteral("is outside %1 to %2").arg(min).arg(max), QString::number(defaultValue));
        return defaultValue;
    }
    return qint64(rounded);
}

bool StoredValues::boolean(const QString& section, const QString& key, bool defaultValue)
{
    const QString text = m_settings.read(section, key, QString());
    if (text.isNull())
        return defaultValue;
    try {
        return textToBool(text);
    } catch (const Failure&) {
        note(section, key, text, QStringLiteral("is neither True nor False"),
             defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
        return defaultValue;
    }
}

// Without problems this is only the opening line, so callers ask hasProblems() first.
QString StoredValues::message() const
{
    return message(m_settings.filePath(), m_problems);
}

QString StoredValues::message(const QString& settingsFile, const QStringList& problems)
{
    return QStringLiteral("Some settings in %1 cannot be used as they stand:\r\n").arg(settingsFile)
        + problems.join(QStringLiteral("\r\n"));
}

} // namespace tarn
