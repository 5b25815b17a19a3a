#include "ProfileFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>

namespace linkmender {

namespace {

// A line as UTF-8, or as Windows-1252 when it is not UTF-8 (as the main
// program reads it).
QString decodeLine(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

// The lines of the file without line ends; empty when it cannot be read.
QStringList readLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (QByteArray bytes : f.readAll().split('\n')) {
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (lines.isEmpty() && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        lines << decodeLine(bytes);
    }
    return lines;
}

bool isIgnored(const QString& line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char(';'));
}

bool isHeader(const QString& line)
{
    return line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

} // namespace

QString ProfileFile::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarnwick Remote/settings.ini");
}

ProfileFile::ProfileFile(QString filePath, int lockWaitMs) : m_file(std::move(filePath)), m_lockWaitMs(lockWaitMs) {}

QString ProfileFile::unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 3 < text.size() && text.at(i + 1) == QLatin1Char('x')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 2).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

std::optional<ProfileFile::Profiles> ProfileFile::profiles() const
{
    Profiles found;
    bool inProfiles = false;
    for (const QString& line : readLines(m_file)) {
        if (isIgnored(line))
            continue;
        if (isHeader(line)) {
            // A repeated header continues the section it names.
            inProfiles = unescape(line.mid(1, line.size() - 2)).compare(QLatin1String("Profiles"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inProfiles || eq < 0)
            continue;
        const QString name = unescape(line.left(eq));
        const QString folder = unescape(line.mid(eq + 1));
        // Names differing only in case are two profiles; a name written
        // twice holds its last value, in its first place.
        auto same = std::find_if(found.begin(), found.end(), [&](const auto& p) { return p.first == name; });
        if (same == found.end())
            found.append({name, folder});
        else
            same->second = folder;
    }
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

bool ProfileFile::hasAnyKey() const
{
    bool inSection = false;
    for (const QString& line : readLines(m_file)) {
        if (isIgnored(line))
            continue;
        if (isHeader(line))
            inSection = true;
        else if (inSection && line.contains(QLatin1Char('=')))
            return true;
    }
    return false;
}

ProfileFile::DeleteResult ProfileFile::deleteAll(QString* error)
{
    auto fail = [error](DeleteResult r, const QString& why) {
        if (error)
            *error = why;
        return r;
    };
    if (!QFileInfo::exists(m_file))
        return DeleteResult::NothingToDelete;
    // The same lock file and the same idea of a stale lock as the main
    // program, so a file being written is never removed under it.
    QLockFile lock(m_file + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(m_lockWaitMs))
        return fail(DeleteResult::Locked, QCoreApplication::translate("linkmender::ProfileFile", "Tarnwick Remote is writing its settings file %1.").arg(m_file));
    if (!hasAnyKey()) {
        // An empty file (what remains after the main program deleted its
        // settings) is nothing to delete; tidy it away all the same.
        QFile::remove(m_file);
        return DeleteResult::NothingToDelete;
    }
    QFile f(m_file);
    if (!f.remove())
        return fail(DeleteResult::Failed, QCoreApplication::translate("linkmender::ProfileFile", "Cannot delete %1: %2").arg(m_file, f.errorString()));
    return DeleteResult::Deleted;
}

} // namespace linkmender
