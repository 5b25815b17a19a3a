/*
 * Holds the printer code that is the same for every printing system: choosing a current printer by
 * name, refusing painted pages by default, and writing raw bytes to a device path.
 */
#include "platform/Printing.h"
#include "platform/Failure.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarn {

void Printers::writeDevice(const QString& path, const QByteArray& bytes)
{
    writeToDevice(path, bytes);
}

std::unique_ptr<PageJob> Printers::beginPages(const QString&, int)
{
    throw Failure(err::PrinterError, QStringLiteral("Printer error"));
}

bool Printers::choose(const QString& name)
{
    // An empty name is refused because an empty m_current means "none chosen" to current().
    if (name.isEmpty() || !names().contains(name))
        return false;
    m_current = name;
    return true;
}

bool Printers::anyInstalled() const
{
    const QStringList all = names();
    return std::any_of(all.cbegin(), all.cend(), [](const QString& n) { return !n.isEmpty(); });
}

namespace {

[[noreturn]] void throwErrno(int number)
{
    throw Failure(number, QString::fromLocal8Bit(std::strerror(number)));
}

} // namespace

// A port is opened like the device it is: never created, never truncated,
// and written to the end, so a plain file standing in for it collects lines.
void writeToDevice(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        throwErrno(ENOENT);
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwErrno(errno);

    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first because close() may overwrite errno.
            const int number = errno;
            ::close(fd);
            throwErrno(number);
        }
        // write() may take only part: if 60 of 100 bytes go out, done becomes 60 and the next call
        // sends the other 40.
        done += n;
    }
    // Linux has already released the descriptor when close() reports EINTR, so it is not closed
    // again.
    if (::close(fd) != 0 && errno != EINTR)
        throwErrno(errno);
}

} // namespace tarn
