#pragma once
// What the main window found it could not use while it started or switched
// profiles: stored settings that are no number or out of range, and
// configuration files that cannot be read. Gathered into one message that
// does not wait for its answer, so the watch begins (or goes on) at once. A
// long list is cut after the first few entries with a count of the rest.
#include <QList>
#include <QString>
#include <QStringList>

namespace tarn {

class ProblemNotes {
public:
    // Entries named one by one; the rest are counted.
    static constexpr int ShownSettings = 8;
    static constexpr int ShownProblems = 4;

    // Sentences of StoredValues (section, key, value, what was used).
    void addSettings(const QStringList& sentences);
    // A configuration of the profile `profile` that could not be read:
    // `reason` names the file (and line); `consequence` says what the
    // program does instead. The same reason noted again adds only its
    // consequence.
    void addConfiguration(const QString& profile, const QString& reason, const QString& consequence);
    // Any other failure, as a whole text.
    void add(const QString& text);

    bool isEmpty() const { return m_settings.isEmpty() && m_problems.isEmpty(); }
    // The whole message; `settingsFile` is named for the settings.
    QString message(const QString& settingsFile) const;
    void clear();

private:
    struct Problem {
        QString profile;
        QString reason;
        QStringList consequences;
        bool isConfiguration = false;
    };
    QStringList m_settings;
    QList<Problem> m_problems;
};

} // namespace tarn
