#include "platform/LinuxNetworkProbe.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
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

    // With no echo out, nothing of the probe wakes the event loop: over ten
    // periods of an idle timer, past the echoes' time-out, it waits about
    // once a period.
    int periods = 0;
    const int wakeUps = wakeUpsDuring([&] {
        QEventLoop idle;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            if (++periods == 10)
                idle.quit();
        });
        beat.start(50);
        idle.exec();
    });
    EXPECT_LE(wakeUps, 10 + 3) << "the loop woke between echoes";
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

namespace {

using Kind = LinuxNetworkProbe::EchoKind;

// Whether this user may open a socket of that kind here and now.
bool mayOpen(Kind kind)
{
    if (kind == Kind::Tcp)
        return true;
    const int fd = ::socket(AF_INET, (kind == Kind::RawIcmp ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Writes a setting of the calling thread's network (/proc/sys/net follows
// the network of the thread that opens it).
bool setNetworkSetting(const char* path, const char* value)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::WriteOnly) && f.write(value) == qint64(std::strlen(value)) && f.flush();
}

quint16 checksum(const QByteArray& packet)
{
    quint32 sum = 0;
    const auto* d = reinterpret_cast<const unsigned char*>(packet.constData());
    for (qsizetype i = 0; i + 1 < packet.size(); i += 2)
        sum += quint32(d[i] << 8 | d[i + 1]);
    if (packet.size() & 1)
        sum += quint32(d[packet.size() - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// Sends ICMP echo packets (requests: type 8, replies: type 0) with the
// given identifier and the sequence numbers 1..count to 127.0.0.1.
bool sendEchoPackets(int fd, quint8 type, quint16 ident, int count)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int seq = 1; seq <= count; ++seq) {
        QByteArray packet(8, '\0');
        packet.append("Hello");
        packet[0] = char(type);
        packet[4] = char(ident >> 8);
        packet[5] = char(ident & 0xff);
        packet[6] = char(seq >> 8);
        packet[7] = char(seq & 0xff);
        const quint16 sum = checksum(packet);
        packet[2] = char(sum >> 8);
        packet[3] = char(sum & 0xff);
        if (::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            return false;
    }
    return true;
}

// Reads replies on `fd` until `count` echo replies have come (a guard of a
// few seconds against a hang, not a measure).
int awaitReplies(int fd, bool raw, int count)
{
    int replies = 0;
    unsigned char buf[1500];
    while (replies < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        const ssize_t at = raw && n > 0 ? (buf[0] & 0x0f) * 4 : 0;
        if (n >= at + 8 && buf[at] == 0)
            ++replies;
    }
    return replies;
}

EchoResult echoOnce(LinuxNetworkProbe& probe, QObject* context, int timeoutMs,
                    const std::function<void()>& meanwhile = {})
{
    EchoResult r;
    startEcho(probe, context, "127.0.0.1", timeoutMs, r);
    if (meanwhile)
        meanwhile();
    spin(timeoutMs + 5000, [&] { return r.answers > 0; });
    EXPECT_EQ(r.answers, 1);
    return r;
}

class EchoKinds : public ::testing::TestWithParam<Kind> {};
class IcmpEchoKinds : public ::testing::TestWithParam<Kind> {};

std::string kindName(const ::testing::TestParamInfo<Kind>& info)
{
    switch (info.param) {
    case Kind::DatagramIcmp:
        return "DatagramIcmp";
    case Kind::RawIcmp:
        return "RawIcmp";
    case Kind::Tcp:
        return "Tcp";
    default:
        return "Unknown";
    }
}

} // namespace

TEST_P(EchoKinds, EchoOfLoopbackAnswersAndTheKindStays)
{
    const Kind kind = GetParam();
    auto check = [kind] {
        LinuxNetworkProbe probe;
        probe.setEchoKind(kind);
        probe.setFallbackPorts({1}); // nothing listens there: refused, so reachable
        EXPECT_EQ(probe.ping("127.0.0.1", 1000, "Hello"), echo::Success);
        QObject context;
        EXPECT_EQ(echoOnce(probe, &context, 1000).status, echo::Success);
        EXPECT_EQ(probe.echoKind(), kind) << "a kind this user may open is not left";
    };
    if (mayOpen(kind)) {
        check();
        return;
    }
    if (kind == Kind::RawIcmp)
        GTEST_SKIP() << "raw ICMP sockets are root's (or need CAP_NET_RAW)";
    // The groups allowed datagram ICMP sockets are a setting of each
    // network: in a network of its own (root only) it can be widened.
    bool allowed = false;
    InOwnNetwork network("10.250.0.1", [&] {
        allowed = setNetworkSetting("/proc/sys/net/ipv4/ping_group_range", "0 2147483647") && mayOpen(kind);
        if (allowed)
            check();
    });
    network.start();
    ASSERT_TRUE(network.wait(60000));
    if (!allowed)
        GTEST_SKIP() << "this user's group may not open datagram ICMP sockets (net.ipv4.ping_group_range), and "
                        "only root may make a network of its own where it could";
}

TEST_P(IcmpEchoKinds, OnlyItsOwnEchoRepliesReachIt)
{
    const Kind kind = GetParam();
    const bool raw = kind == Kind::RawIcmp;
    bool ran = false;
    // In a network of its own, where echoes may be left unanswered and
    // replies sent by hand (both root's).
    InOwnNetwork network("10.250.0.1", [&] {
        if (!setNetworkSetting("/proc/sys/net/ipv4/ping_group_range", "0 2147483647") || !mayOpen(kind)
            || !mayOpen(Kind::RawIcmp))
            return;
        ran = true;
        LinuxNetworkProbe probe;
        probe.setEchoKind(kind);
        QObject context;
        ASSERT_EQ(echoOnce(probe, &context, 1000).status, echo::Success);
        const int kept = probe.keptIcmpSocket();
        ASSERT_GE(kept, 0);

        // Another program echoes loopback fifty times and gets its replies.
        const int other = ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
        ASSERT_GE(other, 0);
        const quint16 otherIdent = quint16(probe.echoEngine().identifier() ^ 0x5a5a);
        ASSERT_TRUE(sendEchoPackets(other, 8, otherIdent, 50));
        ASSERT_EQ(awaitReplies(other, raw, 50), 50);
        ::close(other);
        // None of them was handed to the probe's socket: nothing to wake it.
        char byte = 0;
        const ssize_t queued = ::recv(kept, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        const int error = errno;
        EXPECT_TRUE(queued < 0 && (error == EAGAIN || error == EWOULDBLOCK))
            << "another program's echo reached the socket (" << queued << ", " << std::strerror(error) << ")";

        // Echoes left unanswered; replies sent by hand with the sequence
        // numbers the probe uses, another program's identifier first, then
        // the probe's (the raw socket's own, or the port the system gave the
        // datagram socket).
        ASSERT_TRUE(setNetworkSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
        quint16 ownIdent = probe.echoEngine().identifier();
        if (!raw) {
            sockaddr_in bound{};
            socklen_t len = sizeof bound;
            ASSERT_EQ(::getsockname(kept, reinterpret_cast<sockaddr*>(&bound), &len), 0);
            ownIdent = ntohs(bound.sin_port);
        }
        const int sender = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        ASSERT_GE(sender, 0);
        auto repliesWith = [sender](quint16 ident) { return [sender, ident] { ASSERT_TRUE(sendEchoPackets(sender, 0, ident, 64)); }; };
        EXPECT_EQ(echoOnce(probe, &context, 300, repliesWith(quint16(ownIdent ^ 0x5a5a))).status, echo::TimedOut)
            << "a reply to another program's echo was taken as the probe's";
        EXPECT_EQ(echoOnce(probe, &context, 1000, repliesWith(ownIdent)).status, echo::Success)
            << "a reply with the probe's identifier and sequence number is its own";
        ::close(sender);
        EXPECT_EQ(probe.echoKind(), kind);
    });
    network.start();
    ASSERT_TRUE(network.wait(60000));
    if (!ran)
        GTEST_SKIP() << "needs a network of its own, replies sent by hand and echoes left unanswered (root only)";
}

INSTANTIATE_TEST_SUITE_P(NetworkProbe, EchoKinds, ::testing::Values(Kind::DatagramIcmp, Kind::RawIcmp, Kind::Tcp), kindName);
INSTANTIATE_TEST_SUITE_P(NetworkProbe, IcmpEchoKinds, ::testing::Values(Kind::DatagramIcmp, Kind::RawIcmp), kindName);

namespace {

// Runs the `ip` tool in the calling thread's network; false when it fails.
bool ip(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("ip"), arguments);
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Asks until the answer is `expected` (the system reports a lost or found
// carrier a little later than the change itself); a guard against a hang.
bool becomes(InterfaceState& state, bool expected)
{
    for (int i = 0; i < 2000; ++i) {
        if (state.networkAlive() == expected)
            return true;
        QThread::msleep(10);
    }
    return false;
}

} // namespace

TEST(NetworkProbe, TheNetworkStateFollowsReportedChangesOnly)
{
    bool ran = false;
    InOwnNetwork network("10.250.0.1", [&] {
        // A pair of virtual Ethernet adapters, made by the network's tool.
        if (!ip({"link", "add", "tarnA", "type", "veth", "peer", "name", "tarnB"}))
            return;
        ran = true;
        InterfaceState state;
        ASSERT_TRUE(state.followingChanges());
        // Loopback alone (with its alias) is no network; asked again and
        // again without a change, the interfaces are read once.
        for (int tick = 0; tick < 5; ++tick)
            EXPECT_FALSE(state.networkAlive());
        EXPECT_EQ(state.reads(), 1) << "the interfaces were read without a change";

        // Up with an address, its peer up (a carrier): a network.
        ASSERT_TRUE(ip({"addr", "add", "10.251.0.1/24", "dev", "tarnA"}));
        ASSERT_TRUE(ip({"link", "set", "tarnA", "up"}));
        ASSERT_TRUE(ip({"link", "set", "tarnB", "up"}));
        EXPECT_TRUE(becomes(state, true));
        // The peer down: no carrier, no network; back up, and removed.
        ASSERT_TRUE(ip({"link", "set", "tarnB", "down"}));
        EXPECT_TRUE(becomes(state, false));
        ASSERT_TRUE(ip({"link", "set", "tarnB", "up"}));
        EXPECT_TRUE(becomes(state, true));
        ASSERT_TRUE(ip({"link", "del", "tarnA"}));
        EXPECT_TRUE(becomes(state, false));

        // Quiet again: asking reads nothing.
        const int reads = state.reads();
        for (int tick = 0; tick < 5; ++tick)
            EXPECT_FALSE(state.networkAlive());
        EXPECT_EQ(state.reads(), reads);
    });
    network.start();
    ASSERT_TRUE(network.wait(120000));
    if (!network.made)
        GTEST_SKIP() << "no network of its own for this user (root only)";
    if (!ran)
        GTEST_SKIP() << "the 'ip' tool is missing or cannot make a virtual Ethernet pair here";
}
