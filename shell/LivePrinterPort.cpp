#include "shell/LivePrinterPort.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {

LivePrinterPort::LivePrinterPort(std::function<QString()> path, std::function<void(int, const QString&)> report)
    : m_path(std::move(path)), m_report(std::move(report))
{
    m_retry.setInterval(500);
    m_retry.setSingleShot(true);
    QObject::connect(&m_retry, &QTimer::timeout, &m_retry, [this] { flush(); });
}

LivePrinterPort::~LivePrinterPort()
{
    closePort();
}

void LivePrinterPort::closePort()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_openName.clear();
}

// A plain file standing in for the port that was deleted or replaced
// would take the lines into a file nobody sees any more.
bool LivePrinterPort::removedSinceOpened() const
{
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
}

long LivePrinterPort::writeQuietly(int fd, const char* data, size_t size)
{
    // SIGPIPE is held back on this thread for the write; one that the write
    // raised is taken off again, so a pipe whose reader left is an EPIPE
    // like any other failure and never ends the program.
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t n = ::write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !alreadyPending) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

void LivePrinterPort::add(const QString& line)
{
    m_lines.push_back(Line{line, line.toLocal8Bit()});
    if (!m_held)
        flush();
}

void LivePrinterPort::hold()
{
    if (m_held)
        return;
    m_held = true;
    QTimer::singleShot(0, &m_retry, [this] { release(); });
}

void LivePrinterPort::release()
{
    if (!m_held)
        return;
    m_held = false;
    flush();
}

QStringList LivePrinterPort::pending() const
{
    QStringList lines;
    for (const Line& l : m_lines)
        lines << l.text;
    return lines;
}

// The port is opened like the device it is: never created, never
// truncated, written at its end (so a plain file standing in for it
// collects the lines). It stays open while it takes the lines; after a
// failed write it is closed, so that the next attempt meets a port replaced
// or removed meanwhile as it is now.
bool LivePrinterPort::flush()
{
    if (m_lines.empty())
        return true;
    const QString path = m_path();
    if (path.isEmpty()) {
        closePort();
        failed(ENOENT);
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    if (m_fd >= 0 && (name != m_openName || removedSinceOpened()))
        closePort();
    if (m_fd < 0) {
        do {
            m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) {
            failed(errno);
            return false;
        }
        m_openName = name;
    }
    int error = 0;
    QByteArray all; // the lines pending after the first, in one write with it
    while (!m_lines.empty()) {
        const QByteArray& bytes = m_lines.front().bytes;
        if (m_sent < bytes.size()) {
            const char* data = bytes.constData() + m_sent;
            size_t size = size_t(bytes.size() - m_sent);
            if (m_lines.size() > 1) {
                all.clear();
                all.append(data, qsizetype(size));
                for (auto it = m_lines.begin() + 1; it != m_lines.end(); ++it)
                    all.append(it->bytes);
                data = all.constData();
                size = size_t(all.size());
            }
            long n = writeQuietly(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            m_reported = false; // the port takes data again
            // What was taken, line by line: the lines wholly written leave
            // the queue, a line taken in part keeps its rest.
            while (n > 0 && !m_lines.empty()) {
                const qsizetype rest = m_lines.front().bytes.size() - m_sent;
                if (n < rest) {
                    m_sent += n;
                    n = 0;
                    break;
                }
                n -= rest;
                m_lines.pop_front();
                m_sent = 0;
            }
            continue;
        }
        m_lines.pop_front();
        m_sent = 0;
    }
    if (error) {
        // A port that is only busy keeps its descriptor: the reader is
        // still there and takes the rest later.
        if (error != EAGAIN && error != EWOULDBLOCK)
            closePort();
        failed(error);
        return false;
    }
    m_reported = false;
    m_retry.stop();
    return true;
}

void LivePrinterPort::failed(int number)
{
    // A port that is only busy (it takes no more data just now) is tried
    // again without a word; any other failure (missing, no device or
    // reader behind it, no permission) is said once.
    const bool busy = number == EAGAIN || number == EWOULDBLOCK;
    if (!busy && !m_reported && m_report) {
        m_reported = true;
        m_report(number, QString::fromLocal8Bit(std::strerror(number)));
    }
    if (!m_retry.isActive())
        m_retry.start();
}

namespace {

bool isWide(char32_t c)
{
    static const struct {
        char32_t from, to;
    } wide[] = {
        {0x1100, 0x115F},
        {0x231A, 0x231B},
        {0x2329, 0x232A},
        {0x2E80, 0x303E},
        {0x3041, 0x33FF},
        {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF},
        {0xA960, 0xA97F},
        {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF},
        {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},
        {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF},
        {0x20000, 0x2FFFD},
        {0x30000, 0x3FFFD},
    };
    for (const auto& r : wide)
        if (c >= r.from && c <= r.to)
            return true;
    return false;
}

} // namespace

int displayWidth(const QString& text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing || cat == QChar::Other_Format)
            continue;
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

} // namespace tarn
