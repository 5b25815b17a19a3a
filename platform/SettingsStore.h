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
// \xHH (two hexadecimal digits), as is a leading or trailing blank. Empty
// lines are ignored; lines starting with ";" are comments, kept in place
// when the file is rewritten. A line that is not UTF-8 is read as
// Windows-1252.
//
// Case rule: sections and keys are found without regard to case, and a
// write under another spelling replaces the value of the name found. A file
// that holds two keys of one section differing only in case (written by
// hand, say "Mill" and "MILL" under [Profiles]) keeps both: each is listed,
// and an exact spelling reaches its own key first.
//
// Before a rewrite would drop or change something the store did not
// understand (a line that is neither a section, a key nor a comment, a key
// given twice, bytes that are not UTF-8), the file as it was is kept beside
// it as "settings.ini.bak" (".bak.1", ... when that is taken by another
// copy), and the notice handler is told so.
//
// Reads are answered from memory: the file is parsed again only when its
// identity, size or change times say that it changed (another program, a
// second instance or an administrator wrote it). A change within the file
// system's time granularity of the last look is caught by comparing the
// bytes, so it is never missed.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tarn {

class SettingsStore {
public:
    using Entries = QList<QPair<QString, QString>>;

    // The default file: $XDG_CONFIG_HOME/Tarnwick Remote/settings.ini.
    static QString defaultFile();
    explicit SettingsStore(QString filePath = defaultFile());

    const QString& filePath() const { return m_file; }
    // Told (once per copy) when the file was kept beside itself before a rewrite.
    void setNoticeHandler(std::function<void(const QString&)> handler) { m_notice = std::move(handler); }

    QString read(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    // Writes and throws a Failure when the file cannot be written.
    void write(const QString& section, const QString& key, const QString& value);
    // All pairs of a section in stored order; no list at all for an absent or
    // empty section.
    std::optional<Entries> list(const QString& section) const;
    // The same as the last look at the file found it (or as this store last
    // wrote it), without looking again: for what follows the settings
    // between two ticks (each tick looks once). Looks when nothing has been
    // read yet.
    std::optional<Entries> listAsSeen(const QString& section) const;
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
        // Comment lines (with their ";"): before the section's header, before
        // a key (by its exact spelling), and after the last key.
        QStringList leadingComments;
        QHash<QString, QStringList> commentsBefore;
        QStringList trailingComments;
    };
    // What a rewrite of a parsed file would not give back as it was.
    struct ParseNotes {
        QStringList notUnderstood; // one short reason per line
    };
    static QList<Section> parse(const QByteArray& content, ParseNotes* notes = nullptr);
    static QByteArray serialise(const QList<Section>& sections);

    // How often the file has been parsed for reading (tests).
    int parseCount() const { return m_parses; }
    // How often the file has been looked at for a change (tests).
    int lookCount() const { return m_looks; }

    // While one exists, the file is looked at for a change once: the reads
    // of one poll tick (a burst of events asks for the live-print and sound
    // settings once per event) are answered from memory after the first.
    // A write of this store is seen by the reads after it all the same.
    class OneLook {
    public:
        // A run that starts inside another (a tick while a box of the
        // first waits) looks again for itself.
        explicit OneLook(const SettingsStore& store) : m_store(store)
        {
            ++m_store.m_oneLookDepth;
            m_store.m_lookedOnce = false;
        }
        ~OneLook()
        {
            if (--m_store.m_oneLookDepth == 0)
                m_store.m_lookedOnce = false;
        }
        OneLook(const OneLook&) = delete;
        OneLook& operator=(const OneLook&) = delete;

    private:
        const SettingsStore& m_store;
    };

private:
    // The file's identity and times as the last look found them.
    struct Stamp {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& file);
    // The parsed file for reading, parsed again only when it changed.
    const QList<Section>& sections() const;
    void remember(const QList<Section>& sections, const QByteArray& raw) const;
    QList<Section> load(ParseNotes* notes = nullptr, QByteArray* raw = nullptr) const;
    void save(const QList<Section>& sections);
    void keepCopy(const QByteArray& raw, const ParseNotes& notes);
    template <typename F>
    void modify(F&& change);

    QString m_file;
    std::function<void(const QString&)> m_notice;

    mutable QList<Section> m_cache;
    mutable QByteArray m_cacheRaw;
    mutable Stamp m_cacheStamp;
    mutable bool m_cacheValid = false;
    mutable int m_parses = 0;
    mutable int m_looks = 0;
    mutable int m_oneLookDepth = 0;
    mutable bool m_lookedOnce = false;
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
