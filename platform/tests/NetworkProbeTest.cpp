#include "platform/LinuxNetworkProbe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace tarn;

TEST(NetworkProbe, HostOfEachKindOfMount)
{
    struct Case {
        const char* source;
        const char* type;
        const char* mount;
        const char* path;
        const char* host;
        const char* unc;
    };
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
    QObject context;
    for (const char* bad : {"", "localhost", "300.1.1.1", "1.2.3", "1.2.3.4.5"}) {
        EXPECT_EQ(probe.ping(bad, 2000, "Hello"), echo::InvalidAddress) << bad;
        // Answered before startEcho returns: nothing is sent, nothing waited for.
        int answered = 0;
        probe.startEcho(bad, 2000, "Hello", &context, [&answered](int status) {
            EXPECT_EQ(status, echo::InvalidAddress);
            ++answered;
        });
        EXPECT_EQ(answered, 1) << bad;
        EXPECT_EQ(probe.echoesOut(), 0) << bad;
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

namespace {

struct EchoResult {
    int status = 12345;
    int answers = 0;
};

// Starts an echo and records its answer(s).
void startEcho(LinuxNetworkProbe& probe, QObject* context, const QString& address, int timeoutMs, EchoResult& r)
{
    probe.startEcho(address, timeoutMs, "Hello", context, [&r](int status) {
        r.status = status;
        ++r.answers;
    });
}

// Runs the event loop for about `ms` at most (a guard against hanging, not a
// measure), or until `until` holds.
void spin(int ms, const std::function<bool()>& until = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(until && until()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Times the event loop is about to wait for something while `body` runs:
// a socket in error that keeps waking it makes this count climb.
int wakeUpsDuring(const std::function<void()>& body)
{
    int wakeUps = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto counting = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++wakeUps; });
    body();
    QObject::disconnect(counting);
    return wakeUps;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

TEST(NetworkProbe, EchoesRunTogetherWithoutHoldingTheEventLoop)
{
    // Each kind this machine allows, on loopback: the kind found by itself,
    // and the TCP fallback (a refused connection counts as an answer).
    for (auto kind : {LinuxNetworkProbe::EchoKind::Unknown, LinuxNetworkProbe::EchoKind::Tcp}) {
        LinuxNetworkProbe probe;
        probe.setEchoKind(kind);
        probe.setFallbackPorts({1}); // nothing listens there
        QObject context;
        EchoResult loop1, loop2, bad;
        startEcho(probe, &context, "127.0.0.1", 1000, loop1);
        startEcho(probe, &context, "127.0.0.2", 1000, loop2);
        startEcho(probe, &context, "1.2.3", 1000, bad);
        EXPECT_EQ(bad.status, echo::InvalidAddress) << "an invalid address is answered at once";
        // Both echoes are out together and neither answer was waited for:
        // they come on the event loop, after startEcho returned.
        EXPECT_EQ(loop1.answers + loop2.answers, 0);
        EXPECT_EQ(probe.echoesOut(), 2);
        spin(5000, [&] { return probe.echoesOut() == 0; });
        // Success, not TimedOut: answered within the echo's time-out.
        EXPECT_EQ(loop1.status, echo::Success) << int(kind);
        EXPECT_EQ(loop2.status, echo::Success) << int(kind);
        spin(50);
        EXPECT_EQ(loop1.answers + loop2.answers + bad.answers, 3) << "each echo is answered once";
        EXPECT_NE(probe.echoKind(), LinuxNetworkProbe::EchoKind::Unknown) << "the kind found is kept";
    }
}

TEST(NetworkProbe, EchoesReuseTheirSocketAndEndAtTheirTimeOut)
{
    LinuxNetworkProbe probe;
    QObject context;
    // A first echo opens what the probe keeps.
    EchoResult first;
    startEcho(probe, &context, "127.0.0.1", 1000, first);
    spin(2000, [&] { return first.answers > 0; });
    ASSERT_EQ(first.status, echo::Success);
    const LinuxNetworkProbe::EchoKind kind = probe.echoKind();
    const int descriptors = openDescriptors();

    // Six echoes at once, all on this machine (tests send nothing beyond
    // it); silent stations are the fake probe's part, in the poll tests.
    std::vector<EchoResult> echoes(6);
    for (EchoResult& r : echoes)
        startEcho(probe, &context, "127.0.0.1", 300, r);
    EXPECT_EQ(probe.echoesOut(), 6) << "all six out at once, none waited for";
    spin(5000, [&] { return probe.echoesOut() == 0; });
    for (const EchoResult& r : echoes) {
        EXPECT_EQ(r.answers, 1);
        EXPECT_EQ(r.status, echo::Success) << "answered, not timed out";
    }
    EXPECT_EQ(probe.echoKind(), kind);
    if (kind != LinuxNetworkProbe::EchoKind::Tcp) {
        EXPECT_EQ(openDescriptors(), descriptors) << "the ICMP socket is kept, not opened per echo";
    }
}

TEST(NetworkProbe, AnEchoWhoseReceiverIsGoneIsDropped)
{
    LinuxNetworkProbe probe;
    EchoResult r;
    {
        QObject context;
        startEcho(probe, &context, "127.0.0.1", 100, r);
        startEcho(probe, &context, "127.0.0.1", 100, r);
    }
    spin(500, [&] { return probe.echoesOut() == 0; });
    spin(20);
    EXPECT_EQ(probe.echoesOut(), 0);
    EXPECT_EQ(r.answers, 0);
}

TEST(NetworkProbe, AKeptSocketThatBreaksIsReopenedByTheNextEcho)
{
    // The kept socket closed under the probe (its number no longer open),
    // or its number taken by something that is not a socket.
    enum class Break { Closed,
                       ReplacedByAFile };
    for (Break how : {Break::Closed, Break::ReplacedByAFile}) {
        SCOPED_TRACE(int(how));
        LinuxNetworkProbe probe;
        QObject context;
        EchoResult first;
        startEcho(probe, &context, "127.0.0.1", 1000, first);
        spin(2000, [&] { return first.answers > 0; });
        ASSERT_EQ(first.status, echo::Success);
        const LinuxNetworkProbe::EchoKind kind = probe.echoKind();
        if (kind == LinuxNetworkProbe::EchoKind::Tcp)
            GTEST_SKIP() << "this user may open no ICMP socket: the TCP fallback keeps nothing open";
        const int kept = probe.keptIcmpSocket();
        ASSERT_GE(kept, 0);
        const int descriptors = openDescriptors();

        if (how == Break::Closed) {
            ::close(kept);
        } else {
            const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(file, 0);
            ASSERT_EQ(::dup2(file, kept), kept);
            ::close(file);
        }
        // A socket in error does not keep the event loop turning.
        // A socket in error does not keep the event loop turning: over five
        // idle timer periods the loop waits about once per period, not once
        // per readiness report of the broken socket.
        int periods = 0;
        const int wakeUps = wakeUpsDuring([&] {
            QEventLoop idle;
            QTimer beat;
            QObject::connect(&beat, &QTimer::timeout, [&] {
                if (++periods == 5)
                    idle.quit();
            });
            beat.start(40);
            idle.exec();
        });
        EXPECT_LT(wakeUps, 5 * 10) << "the loop kept waking with nothing to do";

        // The echo that meets the broken socket may fail; the next one goes
        // out on a new socket of the same kind and is answered.
        std::vector<EchoResult> echoes(2);
        for (EchoResult& r : echoes) {
            startEcho(probe, &context, "127.0.0.1", 1000, r);
            spin(2000, [&] { return r.answers > 0; });
            EXPECT_EQ(r.answers, 1);
        }
        EXPECT_EQ(echoes[1].status, echo::Success);
        EXPECT_TRUE(echoes[0].status == echo::Success || echoes[0].status == echo::Unreachable) << echoes[0].status;
        EXPECT_EQ(probe.echoKind(), kind) << "the kind that worked is kept";
        EXPECT_GE(probe.keptIcmpSocket(), 0);
        EXPECT_EQ(probe.echoesOut(), 0);
        spin(20); // the broken socket's watch is released on the event loop
        EXPECT_EQ(openDescriptors(), descriptors) << "the broken socket is closed, one new one is open";

        // It stays in use for the following echoes.
        const int reopened = probe.keptIcmpSocket();
        EchoResult again;
        startEcho(probe, &context, "127.0.0.1", 1000, again);
        spin(2000, [&] { return again.answers > 0; });
        EXPECT_EQ(again.status, echo::Success);
        EXPECT_EQ(probe.keptIcmpSocket(), reopened);
    }
}

namespace {

// Sets an interface of the calling thread's network up or down; an alias
// ("lo:1") set down loses its address.
bool setInterfaceUp(const char* name, bool up)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq req{};
    std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &req) == 0;
    if (ok) {
        req.ifr_flags = short(up ? (req.ifr_flags | IFF_UP) : (req.ifr_flags & ~IFF_UP));
        ok = ::ioctl(s, SIOCSIFFLAGS, &req) == 0;
    }
    ::close(s);
    return ok;
}

// Gives an interface (an alias such as "lo:1") an address and sets it up.
bool addAddress(const char* name, const char* dotted)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq req{};
    std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    auto* addr = reinterpret_cast<sockaddr_in*>(&req.ifr_addr);
    addr->sin_family = AF_INET;
    const bool ok = ::inet_pton(AF_INET, dotted, &addr->sin_addr) == 1 && ::ioctl(s, SIOCSIFADDR, &req) == 0;
    ::close(s);
    return ok && setInterfaceUp(name, true);
}

// Runs `body` on a thread of its own in a network of its own (which only
// root may make), with loopback up and `address` on its alias "lo:1", so
// that addresses can come and go without touching the machine's network.
class InOwnNetwork final : public QThread {
public:
    InOwnNetwork(const char* address, std::function<void()> body) : m_address(address), m_body(std::move(body)) {}
    bool made = false;

protected:
    void run() override
    {
        if (::unshare(CLONE_NEWNET) != 0 || !setInterfaceUp("lo", true) || !addAddress("lo:1", m_address))
            return;
        made = true;
        m_body();
    }

private:
    const char* m_address;
    std::function<void()> m_body;
};

} // namespace

TEST(NetworkProbe, EchoesGoOnAfterTheirAddressWentAwayAndCameBack)
{
    // A station's address on this machine (an alias of loopback) that goes
    // away, so that there is no route to it, and comes back.
    const char* station = "10.250.0.1";
    InOwnNetwork network(station, [station] {
        LinuxNetworkProbe probe;
        QObject context;
        auto echoOnce = [&] {
            EchoResult r;
            startEcho(probe, &context, station, 1000, r);
            spin(2000, [&] { return r.answers > 0; });
            EXPECT_EQ(r.answers, 1);
            return r;
        };
        ASSERT_EQ(echoOnce().status, echo::Success);
        const LinuxNetworkProbe::EchoKind kind = probe.echoKind();
        if (kind == LinuxNetworkProbe::EchoKind::Tcp)
            return;

        // Gone: the send fails at once, and the socket that worked is
        // replaced, once; the new one is kept while the network stays out.
        ASSERT_TRUE(setInterfaceUp("lo:1", false));
        const EchoResult gone = echoOnce();
        EXPECT_EQ(gone.status, echo::Unreachable) << "a send that fails is known as such, not waited out";
        echoOnce();
        const int kept = probe.keptIcmpSocket();
        EXPECT_GE(kept, 0);
        echoOnce();
        EXPECT_EQ(probe.keptIcmpSocket(), kept) << "not a new socket for every echo while the network is out";

        // Back: the next echo is answered, with the kind found first.
        ASSERT_TRUE(addAddress("lo:1", station));
        EXPECT_EQ(echoOnce().status, echo::Success);
        EXPECT_EQ(probe.echoKind(), kind);
        EXPECT_EQ(probe.keptIcmpSocket(), kept);
    });
    network.start();
    ASSERT_TRUE(network.wait(30000));
    if (!network.made)
        GTEST_SKIP() << "no network of its own for this user (root only)";
}
