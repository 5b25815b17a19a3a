#include "watch/service/ServiceLog.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstdlib>
#include <sys/stat.h>

namespace tarn::service {

ServiceLog::ServiceLog(FILE* to) : m_to(to), m_journal(isJournalStream(fileno(to))) {}

bool ServiceLog::isJournalStream(int fd)
{
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream)
        return false;
    const QList<QByteArray> parts = QByteArray(stream).split(':');
    struct stat st {};
    if (parts.size() != 2 || ::fstat(fd, &st) != 0)
        return false;
    bool okDevice = false, okInode = false;
    const qulonglong device = parts[0].toULongLong(&okDevice);
    const qulonglong inode = parts[1].toULongLong(&okInode);
    return okDevice && okInode && device == qulonglong(st.st_dev) && inode == qulonglong(st.st_ino);
}

void ServiceLog::write(Priority priority, const QString& text) const
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString line = text.trimmed();
    line.replace(lineBreaks, QStringLiteral(" "));
    QByteArray bytes = line.toUtf8();
    if (m_journal)
        bytes.prepend("<" + QByteArray::number(int(priority)) + ">");
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_to);
    std::fflush(m_to);
}

} // namespace tarn::service
