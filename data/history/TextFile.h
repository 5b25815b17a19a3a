#pragma once
// A text file written whole or not at all: UTF-8, every line ended by CR LF,
// written under a temporary name beside the target and put in its place by
// commit(). A file dropped without commit() (a failure part-way) leaves the
// target as it was: an existing file of that name is neither truncated nor
// replaced by a partial one. Every failure is thrown as a Failure with the
// system's error number.
#include <QSaveFile>
#include <QString>

namespace tarn::history {

class TextFile {
public:
    explicit TextFile(const QString& path);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Appends `text` and CR LF.
    void line(const QString& text);
    // Writes what is buffered and puts the file in place.
    void commit();

private:
    void flush();
    [[noreturn]] void fail();

    QSaveFile m_file;
    QString m_buffer;
    bool m_committed = false;
};

// Blanks to pad a text of `length` to `width` columns; none when it is wider.
QString padding(qsizetype width, qsizetype length);

} // namespace tarn::history
