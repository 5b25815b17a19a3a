#pragma once
// The volumes the backup window's drive list offers: what a file manager
// lists of this computer's mounts. The root, the user's home folder,
// removable media and other disks (mounted under /media, /mnt, /run/media
// or anywhere outside the system's own folders), and network mounts (cifs,
// nfs, sshfs and the desktop's GVFS shares). Pseudo file systems (proc,
// sysfs, tmpfs, cgroup, ...) and the system's own mounts (/proc, /sys,
// /dev, /run, /boot, /snap, container internals) are left out.
#include "platform/NetworkProbe.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarn {

struct Volume {
    enum class Kind { Root,
                      Home,
                      Disk,
                      Removable,
                      Network };
    QString path; // the folder the volume is mounted on
    Kind kind = Kind::Disk;
    QString source; // what is mounted there (a device, //host/share, ...)

    // The drive list's entry: the folder, then what kind of volume it is.
    QString caption() const;
};

// The volumes of a mount list, in this order: the root, the home folder,
// then the other mounts in the list's order, the GVFS share folders found in
// `gvfsFolders` and in the list's GVFS mounts last. Each folder once.
QList<Volume> volumesOf(const QList<netparse::Mount>& mounts, const QString& home, const QStringList& gvfsFolders);

// The volumes of this computer: the mount table `mountInfoFile` (normally
// /proc/self/mountinfo), the home folder and $XDG_RUNTIME_DIR/gvfs.
QList<Volume> mountedVolumes(const QString& mountInfoFile = QStringLiteral("/proc/self/mountinfo"));

// The volume holding `path`: the one whose folder is the longest leading
// part of it; -1 when none is (an empty list).
int volumeHolding(const QList<Volume>& volumes, const QString& path);

} // namespace tarn
