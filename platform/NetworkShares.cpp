#include "platform/NetworkProbe.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tarn {

namespace netparse {

QString hostFromMount(const QString& source, const QString& fsType, const QString& path)
{
    const QString type = fsType.toLower();
    if (type == QLatin1String("cifs") || type == QLatin1String("smbfs") || type == QLatin1String("smb3")) {
        // //host/share
        QString s = source;
        s.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (s.startsWith(QLatin1Char('/')))
            s.remove(0, 1);
        return s.section(QLatin1Char('/'), 0, 0);
    }
    if (type.startsWith(QLatin1String("nfs"))) {
        // host:/export, or [v6addr]:/export
        if (source.startsWith(QLatin1Char('[')))
            return source.mid(1, source.indexOf(QLatin1Char(']')) - 1);
        const int colon = source.indexOf(QLatin1Char(':'));
        return colon > 0 ? source.left(colon) : QString();
    }
    if (type.contains(QLatin1String("gvfs"))) {
        static const QRegularExpression re(QStringLiteral("(?:smb|afp|nfs|ftp|sftp|dav|davs)-share:(?:[^/]*,)?server=([^,/]+)"));
        const auto m = re.match(path);
        return m.hasMatch() ? m.captured(1) : QString();
    }
    return QString();
}

QString uncFor(const QString& source, const QString& fsType, const QString& mountPoint, const QString& path)
{
    const QString host = hostFromMount(source, fsType, path);
    if (host.isEmpty())
        return QString();
    QString rest = path.mid(mountPoint.size());
    const QString type = fsType.toLower();
    QString share;
    if (type.contains(QLatin1String("gvfs"))) {
        static const QRegularExpression re(QStringLiteral("share=([^,/]+)[^/]*(/.*)?$"));
        const auto m = re.match(path);
        share = m.captured(1);
        rest = m.captured(2);
    } else if (type.startsWith(QLatin1String("nfs"))) {
        share = source.section(QLatin1Char(':'), 1);
    } else {
        QString s = source;
        s.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (s.startsWith(QLatin1Char('/')))
            s.remove(0, 1);
        share = s.section(QLatin1Char('/'), 1);
    }
    while (share.startsWith(QLatin1Char('/')))
        share.remove(0, 1);
    QString unc = QStringLiteral("//") + host;
    if (!share.isEmpty())
        unc += QLatin1Char('/') + share;
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return unc + rest;
}

namespace {

// Mountinfo writes blanks, tabs, newlines and backslashes in paths as a
// backslash and three octal digits.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

} // namespace

QList<Mount> parseMountInfo(const QByteArray& mountInfo)
{
    QList<Mount> mounts;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (fields.size() < 7 || dash < 0 || dash + 1 >= fields.size())
            continue;
        Mount m;
        m.mountPoint = unescapeMountField(fields.at(4));
        m.fsType = QString::fromUtf8(fields.at(dash + 1));
        if (dash + 2 < fields.size())
            m.source = unescapeMountField(fields.at(dash + 2));
        mounts.append(m);
    }
    return mounts;
}

QStringList networkShares(const QList<Mount>& mounts, const QStringList& gvfsFolders)
{
    static const QStringList networkTypes{QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs"),
                                          QStringLiteral("nfs"), QStringLiteral("nfs4")};
    QStringList shares;
    QStringList gvfsRoots = gvfsFolders;
    for (const Mount& m : mounts) {
        if (networkTypes.contains(m.fsType, Qt::CaseInsensitive)) {
            if (!shares.contains(m.mountPoint))
                shares << m.mountPoint;
        } else if (m.fsType.compare(QLatin1String("fuse.gvfsd-fuse"), Qt::CaseInsensitive) == 0) {
            gvfsRoots << m.mountPoint;
        }
    }
    QStringList seenRoots;
    for (const QString& root : std::as_const(gvfsRoots)) {
        const QString clean = QDir::cleanPath(root);
        if (clean.isEmpty() || seenRoots.contains(clean))
            continue;
        seenRoots << clean;
        const QDir dir(clean);
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!name.contains(QLatin1String("-share:")))
                continue;
            const QString folder = dir.filePath(name);
            if (!shares.contains(folder))
                shares << folder;
        }
    }
    return shares;
}

} // namespace netparse

QStringList mountedNetworkShares()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    QStringList gvfs;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        gvfs << runtime + QStringLiteral("/gvfs");
    return netparse::networkShares(netparse::parseMountInfo(text), gvfs);
}

} // namespace tarn
