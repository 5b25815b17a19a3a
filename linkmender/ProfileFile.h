#pragma once
// Linkmender's own reader and writer of Tarnwick Remote's settings file. It
// shares nothing with the main program but the file's format and its lock
// file:
//   [Section]
//   key=value
// Sections and keys compare without regard to case; "\xHH" in a name or
// value stands for the character with that code; empty lines and lines that
// start with ";" are ignored. Every change takes "<file>.lock" (QLockFile),
// which the main program also takes around each of its writes.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace linkmender {

class ProfileFile {
public:
    using Profiles = QList<QPair<QString, QString>>; // name, folder

    enum class DeleteResult { Deleted,
                              NothingToDelete,
                              Locked,
                              Failed };

    // $XDG_CONFIG_HOME/Tarnwick Remote/settings.ini, where the main program
    // keeps its settings.
    static QString defaultFile();
    // `lockWaitMs`: how long Delete waits for the main program to finish a
    // write before it gives up.
    explicit ProfileFile(QString filePath = defaultFile(), int lockWaitMs = 5000);

    const QString& filePath() const { return m_file; }

    // The "Profiles" section in stored order; no list at all when the file
    // or the section is missing or the section holds no profile.
    std::optional<Profiles> profiles() const;

    // Removes every section and key of the main program: the file goes. A
    // missing file or one without any key is "nothing to delete". `error`
    // receives the reason of Locked and Failed.
    DeleteResult deleteAll(QString* error = nullptr);

    // The escaping of names and values, for the reader (public for tests).
    static QString unescape(const QString& text);

private:
    bool hasAnyKey() const;

    QString m_file;
    int m_lockWaitMs;
};

} // namespace linkmender
