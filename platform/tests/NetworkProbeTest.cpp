#include "platform/NetworkProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace tarn;

TEST(NetworkProbe, HostOfEachKindOfMount)
{
    struct Case { const char* source; const char* type; const char* mount; const char* path; const char* host; const char* unc; };
    const Case cases[] = {
        {"//millserver/station", "cifs", "/mnt/mill", "/mnt/mill/Tarnwick", "millserver", "//millserver/station/Tarnwick"},
        {"\\\\10.1.2.3\\share", "smb3", "/mnt/s", "/mnt/s", "10.1.2.3", "//10.1.2.3/share"},
        {"nas01:/export/tarn", "nfs4", "/net/tarn", "/net/tarn/main", "nas01", "//nas01/export/tarn/main"},
        {"gvfsd-fuse", "fuse.gvfsd-fuse", "/run/user/1000/gvfs", "/run/user/1000/gvfs/smb-share:server=mill2,share=tarn/main", "mill2", "//mill2/tarn/main"},
        {"/dev/vda1", "ext4", "/", "/home/op/station", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(netparse::hostFromMount(c.source, c.type, c.path), QString(c.host)) << c.path;
        EXPECT_EQ(netparse::uncFor(c.source, c.type, c.mount, c.path), QString(c.unc)) << c.path;
    }
}

TEST(NetworkProbe, EchoOfLoopbackAnswers)
{
    LinuxNetworkProbe probe;
    EXPECT_EQ(probe.ping("127.0.0.1", 1000, "Hello"), echo::Success);
}

TEST(NetworkProbe, MalformedAddressesFailAtOnce)
{
    LinuxNetworkProbe probe;
    for (const char* bad : {"", "localhost", "300.1.1.1", "1.2.3", "1.2.3.4.5"}) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(probe.ping(bad, 2000, "Hello"), echo::InvalidAddress) << bad;
        EXPECT_LT(t.elapsed(), 500);
    }
}

TEST(NetworkProbe, LookupAndOwnAddress)
{
    LinuxNetworkProbe probe;
    EXPECT_EQ(probe.lookupHost("localhost"), "127.0.0.1");
    EXPECT_FALSE(probe.lookupHost(QString()).isEmpty());
    EXPECT_TRUE(probe.lookupHost("no-such-host.invalid").isEmpty());
    const ShareInfo local = probe.shareFor(QDir::tempPath());
    EXPECT_FALSE(local.network);
}
