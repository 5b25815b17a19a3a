#pragma once
// Stored values read where a bad one must stop nothing (start-up, a window
// opening): a value that is no number, no Boolean or out of its range gives
// what the caller names instead, and a sentence naming the section, key,
// value and what was used is kept for one message.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tarn {

class SettingsStore;

class StoredValues {
public:
    explicit StoredValues(const SettingsStore& settings) : m_settings(settings) {}

    // A stored text as it stands, `defaultValue` when missing.
    QString text(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    // A number in min..max; `defaultValue` when missing, not a number or
    // outside the range.
    double number(const QString& section, const QString& key, double defaultValue, double min, double max);
    // A whole number in min..max (a fraction to the nearest, a half to the
    // even neighbour); `defaultValue` otherwise.
    qint64 whole(const QString& section, const QString& key, qint64 defaultValue, qint64 min, qint64 max);
    // "True"/"False" in any case, or a number (nonzero is true).
    bool boolean(const QString& section, const QString& key, bool defaultValue);

    // One sentence per value that was not used as it stands.
    const QStringList& problems() const { return m_problems; }
    // The message for `problems`, naming the settings file.
    QString message() const;
    // The same message for sentences gathered from several readers.
    static QString message(const QString& settingsFile, const QStringList& problems);

private:
    void note(const QString& section, const QString& key, const QString& stored, const QString& why, const QString& used);
    // The stored number and its text; nothing when it is missing or no
    // number (said, with `used`).
    std::optional<std::pair<double, QString>> stored(const QString& section, const QString& key, const QString& used);

    const SettingsStore& m_settings;
    QStringList m_problems;
};

} // namespace tarn
