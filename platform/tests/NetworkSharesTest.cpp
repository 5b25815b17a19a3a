// The network shares offered by the folder chooser: mounts of a mountinfo
// text and the share folders of the desktop's GVFS mounts.
#include "platform/NetworkProbe.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarn;

namespace {

// Nine mounts and two lines that are none. `/mnt/mill\040a` is there twice to test duplicates, and
// nfsd has a type that merely begins like nfs. The doubled backslash keeps the escape in the text
// for the parser to undo. The tests index and count these lines, so a new one belongs after them
// or changes their numbers.
const QByteArray Sample = "22 28 0:21 / /proc rw,relatime shared:12 - proc proc rw\n"
                          "28 1 253:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw,errors=remount-ro\n"
                          "41 28 0:36 / /proc/fs/nfsd rw,relatime - nfsd nfsd rw\n"
                          "97 28 0:50 / /mnt/mill\\040a rw,relatime shared:60 - cifs //millserver/station rw,vers=3.1.1,cache=strict\n"
                          "98 28 0:51 / /mnt/s rw,relatime - smb3 //10.1.2.3/share rw\n"
                          "99 28 0:52 / /net/tarn rw,relatime shared:61 master:3 - nfs4 nas01:/export/tarn rw,vers=4.2\n"
                          "100 28 0:53 / /net/old rw,relatime - nfs oldnas:/srv rw\n"
                          "101 28 0:54 / /media/usb rw,relatime - vfat /dev/sdb1 rw\n"
                          "102 28 0:55 / /mnt/mill\\040a rw,relatime - cifs //millserver/station rw\n"
                          "garbage line\n"
                          "\n";

} // namespace

TEST(NetworkShares, MountInfoLinesAreSplitAndUnescaped)
{
    const QList<netparse::Mount> mounts = netparse::parseMountInfo(Sample);
    // The garbage and empty lines yield no mount. A wrong count must stop the test here, as the
    // indexing below would run out of range.
    ASSERT_EQ(mounts.size(), 9);
    EXPECT_EQ(mounts[0].mountPoint, "/proc");
    EXPECT_EQ(mounts[3].mountPoint, "/mnt/mill a");
    EXPECT_EQ(mounts[3].fsType, "cifs");
    EXPECT_EQ(mounts[3].source, "//millserver/station");
    // Optional fields between the options and the dash are skipped.
    EXPECT_EQ(mounts[5].fsType, "nfs4");
    EXPECT_EQ(mounts[5].source, "nas01:/export/tarn");
}

TEST(NetworkShares, OnlyNetworkFileSystemsEachOnce)
{
    const QStringList shares = netparse::networkShares(netparse::parseMountInfo(Sample), {});
    // Mounts keep the order of the text, and the second `/mnt/mill a` is dropped. nfsd is left
    // out, so the type is not matched by its "nfs" prefix alone.
    EXPECT_EQ(shares.join('|'), "/mnt/mill a|/mnt/s|/net/tarn|/net/old");
}

TEST(NetworkShares, GvfsShareFoldersFromTheRuntimeFolderAndTheFuseMount)
{
    QTemporaryDir runtime;
    QTemporaryDir fuse;
    const QDir gvfs(runtime.filePath("gvfs"));
    for (const char* name : {"smb-share:server=mill2,share=tarn", "sftp:host=mill3", "nfs-share:server=nas,share=x"})
        ASSERT_TRUE(QDir().mkpath(gvfs.filePath(name)));
    ASSERT_TRUE(QDir().mkpath(fuse.filePath("smb-share:server=mill4,share=main")));

    // The kernel writes a blank of the mount point as "\040".
    const QByteArray fusePoint = fuse.path().toUtf8().replace(" ", "\\040");
    const QByteArray info = Sample
        + "120 28 0:60 / " + fusePoint + " rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n";
    // The same folder goes in twice, once with a trailing slash, and its shares must still come
    // out once.
    const QStringList shares = netparse::networkShares(netparse::parseMountInfo(info), {gvfs.path(), gvfs.path() + "/"});
    // Mounts come first, then the shares of the folder passed in, then those under the FUSE mount,
    // whose own mount point is not listed. The sftp folder is no share and is left out. nfs-share
    // precedes smb-share although it was created later: the order is by name.
    EXPECT_EQ(shares.join('|'), (QStringList{"/mnt/mill a", "/mnt/s", "/net/tarn", "/net/old", gvfs.filePath("nfs-share:server=nas,share=x"), gvfs.filePath("smb-share:server=mill2,share=tarn"), fuse.filePath("smb-share:server=mill4,share=main")}).join('|'));
}
