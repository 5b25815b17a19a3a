#pragma once
// The per-user settings store: sections of keys with text values, kept in
// the order in which they were first written, names compared without regard
// to case. One UTF-8 file per user; every change is written atomically under
// a lock file, mode 0600.
//
// File format (also read by Linkmender and by administrators):
//   [Section name]
//   key=value
// In names and values, "\" "=" "[" "]" and control characters are written as
// \xHH (two hexadecimal digits), as is a leading or trailing blank. Lines
// that are empty or start with ";" are ignored.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tarn {

class SettingsStore {
public:
    using Entries = QList<QPair<QString, QString>>;

    // The default file: $XDG_CONFIG_HOME/Tarnwick Remote/settings.ini.
    static QString defaultFile();
    explicit SettingsStore(QString filePath = defaultFile());

    const QString& filePath() const { return m_file; }

    QString read(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    // Writes and throws a Failure when the file cannot be written.
    void write(const QString& section, const QString& key, const QString& value);
    // All pairs of a section in stored order; no list at all for an absent or
    // empty section.
    std::optional<Entries> list(const QString& section) const;
    void deleteKey(const QString& section, const QString& key);
    void deleteApplication();

    // Typed helpers: Booleans are stored as "True"/"False".
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    // A stored number; the default when the key is missing, a Failure (type
    // mismatch) when the text is no number.
    double readNumber(const QString& section, const QString& key, double defaultValue) const;
    void writeBool(const QString& section, const QString& key, bool value);

    // The escaping of the file format, public for Linkmender's contract test.
    static QString escape(const QString& text, bool isName);
    static QString unescape(const QString& text);

    struct Section {
        QString name;
        Entries entries;
    };
    static QList<Section> parse(const QByteArray& content);
    static QByteArray serialise(const QList<Section>& sections);

private:
    QList<Section> load() const;
    void save(const QList<Section>& sections);
    template <typename F> void modify(F&& change);

    QString m_file;
};

// Converts the text of a stored value as the program reads Booleans back:
// "True"/"False" in any case, or a number (nonzero is true). Throws a
// Failure (type mismatch) for anything else.
bool textToBool(const QString& text);

// A number written as text, blanks around it ignored; a Failure (type
// mismatch) for anything else.
double textToNumber(const QString& text);
// A whole number in min..max: a fraction goes to the nearest whole number, a
// half to the even neighbour; a Failure (overflow) outside the range.
qint64 toWhole(double value, qint64 min, qint64 max);
inline qint64 textToWhole(const QString& text, qint64 min, qint64 max) { return toWhole(textToNumber(text), min, max); }

} // namespace tarn
