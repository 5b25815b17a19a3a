#include "dialogs/Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarn {

namespace {

// File systems that hold no user files: the kernel's views, memory file
// systems, container layers and the GVFS mount itself (its shares are
// listed one by one).
bool isPseudo(const QString& fsType)
{
    static const QStringList types{
        QStringLiteral("proc"),
        QStringLiteral("sysfs"),
        QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),
        QStringLiteral("tmpfs"),
        QStringLiteral("ramfs"),
        QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),
        QStringLiteral("pstore"),
        QStringLiteral("bpf"),
        QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"),
        QStringLiteral("configfs"),
        QStringLiteral("fusectl"),
        QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"),
        QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),
        QStringLiteral("overlay"),
        QStringLiteral("squashfs"),
        QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd"),
        QStringLiteral("devfs"),
        QStringLiteral("rootfs"),
        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"),
        QStringLiteral("fuse.lxcfs"),
        QStringLiteral("shm"),
        QStringLiteral("zram"),
    };
    return types.contains(fsType, Qt::CaseInsensitive);
}

bool isNetwork(const QString& fsType)
{
    static const QStringList types{QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs"),
                                   QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("fuse.sshfs"),
                                   QStringLiteral("sshfs"), QStringLiteral("davfs"), QStringLiteral("fuse.davfs2"),
                                   QStringLiteral("9p"), QStringLiteral("fuse.rclone")};
    return types.contains(fsType, Qt::CaseInsensitive);
}

// The added slash keeps the match on whole folder names: "/media/usb" is under "/media", but
// "/media2" is not. With "/" as the folder the prefix would be "//", so callers must treat the
// root separately, as volumeHolding does.
bool under(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The system's own folders: what is mounted there is not a place for the
// user's files.
bool isSystemFolder(const QString& path)
{
    // This exception has to come before the list, because "/run" there would also cover
    // "/run/media", where removable disks are mounted.
    if (under(path, QStringLiteral("/run/media")))
        return false;
    static const QStringList folders{
        QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"), QStringLiteral("/run"),
        QStringLiteral("/boot"), QStringLiteral("/snap"), QStringLiteral("/etc"), QStringLiteral("/usr"),
        QStringLiteral("/var/lib/docker"), QStringLiteral("/var/lib/containers"), QStringLiteral("/var/lib/snapd"),
        QStringLiteral("/var/snap"), QStringLiteral("/tmp/.X11-unix")};
    for (const QString& f : folders)
        if (under(path, f))
            return true;
    return false;
}

bool isRemovableFolder(const QString& path)
{
    return under(path, QStringLiteral("/media")) || under(path, QStringLiteral("/run/media"))
        || under(path, QStringLiteral("/mnt"));
}

} // namespace

QString Volume::caption() const
{
    switch (kind) {
    case Kind::Root: return path + QCoreApplication::translate("tarn::Volume", "  [Computer]");
    case Kind::Home: return path + QCoreApplication::translate("tarn::Volume", "  [Home]");
    case Kind::Removable: return path + QCoreApplication::translate("tarn::Volume", "  [Removable]");
    case Kind::Network:
        return source.isEmpty() ? path + QCoreApplication::translate("tarn::Volume", "  [Network]")
                                : path + QCoreApplication::translate("tarn::Volume", "  [Network: ") + source + QLatin1Char(']');
    case Kind::Disk: break;
    }
    return path + QCoreApplication::translate("tarn::Volume", "  [Disk]");
}

QList<Volume> volumesOf(const QList<netparse::Mount>& mounts, const QString& home, const QStringList& gvfsFolders)
{
    QList<Volume> out;
    auto listed = [&](const QString& path) {
        for (const Volume& v : std::as_const(out))
            if (v.path == path)
                return true;
        return false;
    };
    // The root goes in without consulting the mounts, so the result is never empty; the table's
    // own "/" entry is then skipped as already listed.
    out.append({QStringLiteral("/"), Volume::Kind::Root, QString()});
    const QString homePath = QDir::cleanPath(home);
    // A home of "/" would repeat the root entry, and an empty one names no folder.
    if (!home.isEmpty() && homePath != QLatin1String("/"))
        out.append({homePath, Volume::Kind::Home, QString()});

    for (const netparse::Mount& m : mounts) {
        const QString path = QDir::cleanPath(m.mountPoint);
        if (path.isEmpty() || listed(path))
            continue;
        // The network test precedes the folder test, so a share mounted below a system folder such
        // as "/usr" is still offered. It also skips the QFileInfo check further down for network
        // mounts.
        if (isNetwork(m.fsType)) {
            out.append({path, Volume::Kind::Network, m.source});
            continue;
        }
        if (isPseudo(m.fsType) || isSystemFolder(path))
            continue;
        // Bind mounts of single files (a container's /etc/hosts) are no volumes.
        const QFileInfo info(path);
        // A mount point that does not exist here passes this test; what drops out is a path that
        // exists and is not a folder.
        if (info.exists() && !info.isDir())
            continue;
        out.append({path, isRemovableFolder(path) ? Volume::Kind::Removable : Volume::Kind::Disk, m.source});
    }

    // The desktop's GVFS shares: one folder per share under its mount.
    QList<netparse::Mount> networkOnly;
    for (const netparse::Mount& m : mounts)
        if (m.fsType.compare(QLatin1String("fuse.gvfsd-fuse"), Qt::CaseInsensitive) == 0)
            networkOnly << m;
    for (const QString& share : netparse::networkShares(networkOnly, gvfsFolders)) {
        const QString path = QDir::cleanPath(share);
        if (!listed(path))
            out.append({path, Volume::Kind::Network, QString()});
    }
    return out;
}

QList<Volume> mountedVolumes(const QString& mountInfoFile)
{
    QFile file(mountInfoFile);
    QByteArray text;
    // When the table cannot be opened the text stays empty, and volumesOf still supplies the root
    // and the home folder.
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    QStringList gvfs;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        gvfs << runtime + QStringLiteral("/gvfs");
    return volumesOf(netparse::parseMountInfo(text), QDir::homePath(), gvfs);
}

int volumeHolding(const QList<Volume>& volumes, const QString& path)
{
    // The path is made absolute and cleaned as text, so it need not exist, and symbolic links in
    // it are not resolved.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < volumes.size(); ++i) {
        const QString& v = volumes.at(i).path;
        const bool holds = v == QLatin1String("/") || under(clean, v);
        // The longest match wins: for "/home/ann/docs" the volumes "/" (length 1) and "/home/ann"
        // (length 9) both hold it, and the second is returned. The strict comparison keeps the
        // earlier entry when lengths are equal.
        if (holds && v.size() > bestLength) {
            best = i;
            bestLength = v.size();
        }
    }
    return best;
}

} // namespace tarn
