// The drive list's volumes: what a file manager lists of a mount table.
#include "dialogs/Volumes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarn;

// Checks how a mount table becomes the drive list and how a folder is matched to its volume. The
// first test feeds a written table through parseMountInfo and volumesOf, with a temporary folder
// standing in for the gvfs mount, so its result does not depend on the machine. The list it gets
// back is then used for the volumeHolding checks, whose expected numbers are positions in that
// list. The second test reads the real mounts of the computer it runs on and so asserts only what
// holds on any of them.
TEST(Volumes, WhatAFileManagerListsOfTheMountTable)
{
    QTemporaryDir gvfs;
    QDir(gvfs.path()).mkpath(QStringLiteral("smb-share:server=mill,share=events"));
    // Only the share is expected in the list; this folder must be left out.
    QDir(gvfs.path()).mkpath(QStringLiteral("trash:"));
    // Row 9 writes the blank in its path as \040, the table's octal escape, and must come back as
    // a real space. Row 19 repeats /home from row 8, which may appear only once.
    const QByteArray mountInfo = "1 0 0:1 / / rw - overlay overlay rw\n"
                                 "2 1 0:2 / /proc rw - proc proc rw\n"
                                 "3 1 0:3 / /sys rw - sysfs sysfs rw\n"
                                 "4 1 0:4 / /dev rw - devtmpfs udev rw\n"
                                 "5 1 0:5 / /dev/shm rw - tmpfs tmpfs rw\n"
                                 "6 1 0:6 / /run rw - tmpfs tmpfs rw\n"
                                 "7 1 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
                                 "8 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                                 "9 1 8:17 / /media/ops/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
                                 "10 1 8:33 / /run/media/ops/DVD rw - iso9660 /dev/sr0 ro\n"
                                 "11 1 0:40 / /mnt/mill rw - cifs //mill/events rw\n"
                                 "12 1 0:41 / /srv/archive rw - nfs4 store:/archive rw\n"
                                 "13 1 8:3 / /data rw - xfs /dev/sda3 rw\n"
                                 "14 1 0:42 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                                 "15 1 0:43 / /var/lib/docker/overlay2/x rw - overlay overlay rw\n"
                                 "16 1 0:44 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                                 "17 1 0:45 / /tmp rw - tmpfs tmpfs rw\n"
                                 "18 1 0:46 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                                 "19 1 8:2 / /home rw - ext4 /dev/sda2 rw\n";
    const QList<Volume> volumes = volumesOf(netparse::parseMountInfo(mountInfo), QStringLiteral("/home/ops"), {gvfs.path()});
    QStringList captions;
    for (const Volume& v : volumes)
        captions << v.caption();
    // Order matters: root, then the home folder, though it is no mount of its own, then the
    // table's rows, then the gvfs shares.
    EXPECT_EQ(captions, (QStringList{
                            "/  [Computer]",
                            "/home/ops  [Home]",
                            "/home  [Disk]",
                            "/media/ops/USB STICK  [Removable]",
                            "/run/media/ops/DVD  [Removable]",
                            "/mnt/mill  [Network: //mill/events]",
                            "/srv/archive  [Network: store:/archive]",
                            "/data  [Disk]",
                            gvfs.path() + "/smb-share:server=mill,share=events  [Network]",
                        }));

    // The volume of a folder is the one with the longest leading path.
    EXPECT_EQ(volumeHolding(volumes, "/home/ops/tarnwick/backup"), 1);
    EXPECT_EQ(volumeHolding(volumes, "/home/other"), 2);
    EXPECT_EQ(volumeHolding(volumes, "/media/ops/USB STICK/x"), 3);
    EXPECT_EQ(volumeHolding(volumes, "/opt/tarnwick/backup"), 0);
    EXPECT_EQ(volumeHolding(volumes, "/datasets"), 0) << "a leading part is a whole folder name";
    // Without even a root volume there is no match, which is -1 and not index 0.
    EXPECT_EQ(volumeHolding({}, "/x"), -1);
}

TEST(Volumes, ThisComputerHasAtLeastItsRootAndHome)
{
    const QList<Volume> volumes = mountedVolumes();
    // An assertion that ends the test, because first() below needs a non-empty list.
    ASSERT_GE(volumes.size(), 1);
    EXPECT_EQ(volumes.first().path, QStringLiteral("/"));
    for (const Volume& v : volumes) {
        EXPECT_FALSE(v.path.startsWith(QStringLiteral("/proc"))) << v.path.toStdString();
        EXPECT_FALSE(v.path.startsWith(QStringLiteral("/sys"))) << v.path.toStdString();
    }
}
