/*
 * Lines gather in memory as UTF-16 and go to a QSaveFile in UTF-8 chunks, so the target changes
 * only in commit(). Each file operation clears errno first, because fail() reads it afterwards for
 * the number it throws, taking EIO when none was set. After commit() or fail() the destructor has
 * nothing left to discard.
 */
#include "data/history/TextFile.h"
#include "platform/Failure.h"

#include <cerrno>
#include <cstring>

namespace tarn::history {

namespace {
// Counted in UTF-16 units, not bytes: a chunk can be up to three times as long in UTF-8.
constexpr qsizetype FlushAt = 32 * 1024;
}

TextFile::TextFile(const QString& path) : m_file(path)
{
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly))
        fail();
    m_buffer.reserve(FlushAt + 512);
}

TextFile::~TextFile()
{
    if (!m_committed)
        m_file.cancelWriting();
}

void TextFile::line(const QString& text)
{
    m_buffer.append(text);
    m_buffer.append(QLatin1String("\r\n"));
    if (m_buffer.size() >= FlushAt)
        flush();
}

void TextFile::flush()
{
    if (m_buffer.isEmpty())
        return;
    const QByteArray bytes = m_buffer.toUtf8();
    m_buffer.clear();
    errno = 0;
    if (m_file.write(bytes) != bytes.size())
        fail();
}

void TextFile::commit()
{
    flush();
    errno = 0;
    if (!m_file.commit())
        fail();
    m_committed = true;
}

void TextFile::fail()
{
    const int number = errno != 0 ? errno : EIO;
    QString description = m_file.errorString();
    if (description.isEmpty() || description == QLatin1String("Unknown error"))
        description = QString::fromLocal8Bit(std::strerror(number));
    m_file.cancelWriting();
    m_committed = true; // nothing left to discard
    throw Failure(number, description);
}

QString padding(qsizetype width, qsizetype length)
{
    return length < width ? QString(width - length, QLatin1Char(' ')) : QString();
}

} // namespace tarn::history
