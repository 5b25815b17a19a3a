#include "platform/NetworkProbe.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarn {

namespace {

class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;

private:
    int m_fd;
};

quint16 icmpChecksum(const unsigned char* data, size_t len)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (len & 1)
        sum += quint32(data[len - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

bool parseDotted(const QString& text, quint32* out)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    quint32 v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int part = m.captured(i).toInt();
        if (part > 255)
            return false;
        v = (v << 8) | quint32(part);
    }
    *out = htonl(v);
    return true;
}

QString ownAddress()
{
    ifaddrs* list = nullptr;
    QString found;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
                continue;
            if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP))
                continue;
            char buf[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, buf, sizeof buf);
            found = QString::fromLatin1(buf);
            break;
        }
        freeifaddrs(list);
    }
    return found.isEmpty() ? QStringLiteral("127.0.0.1") : found;
}

QString readSysFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

// The socket call failed because this user may not open that kind of
// socket (as opposed to a passing shortage of descriptors or memory).
bool refusedKind(int error)
{
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == ESOCKTNOSUPPORT
        || error == EAFNOSUPPORT || error == EINVAL;
}

// The socket itself can no longer be used: closed or replaced under the
// program, shut down, or its device gone.
bool socketBroken(int error)
{
    return error == EBADF || error == ENOTSOCK || error == ENODEV || error == ENXIO || error == EPIPE || error == EIO
        || error == ENOTCONN;
}

// The network changed under the socket: no route any more, its interface or
// its address gone.
bool networkChanged(int error)
{
    return error == ENETUNREACH || error == ENETDOWN || error == EHOSTUNREACH || error == EADDRNOTAVAIL
        || error == ENONET || error == EHOSTDOWN;
}

QByteArray echoRequest(quint16 ident, quint16 seq, const QByteArray& payload)
{
    QByteArray packet(int(sizeof(icmphdr)), '\0');
    packet.append(payload);
    auto* hdr = reinterpret_cast<icmphdr*>(packet.data());
    hdr->type = ICMP_ECHO;
    hdr->code = 0;
    hdr->un.echo.id = htons(ident);
    hdr->un.echo.sequence = htons(seq);
    hdr->checksum = 0;
    hdr->checksum = htons(icmpChecksum(reinterpret_cast<const unsigned char*>(packet.constData()), size_t(packet.size())));
    return packet;
}

// The echo reply in a received packet: its sequence number and identifier,
// or false when the packet is something else (on loopback a raw socket sees
// the request itself too).
bool parseEchoReply(const unsigned char* buf, ssize_t n, bool raw, quint16* seq, quint16* ident)
{
    size_t offset = 0;
    if (raw) {
        // A raw socket hands over the IP header too.
        if (n < 1)
            return false;
        offset = size_t(buf[0] & 0x0f) * 4;
    }
    if (n < 0 || size_t(n) < offset + sizeof(icmphdr))
        return false;
    const auto* reply = reinterpret_cast<const icmphdr*>(buf + offset);
    if (reply->type != ICMP_ECHOREPLY)
        return false;
    *seq = ntohs(reply->un.echo.sequence);
    *ident = ntohs(reply->un.echo.id);
    return true;
}

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace

bool LinuxNetworkProbe::networkAlive()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool alive = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
            continue;
        const int fam = a->ifa_addr->sa_family;
        if (fam == AF_INET || fam == AF_INET6) {
            alive = true;
            break;
        }
    }
    freeifaddrs(list);
    return alive;
}

int LinuxNetworkProbe::ping(const QString& dottedAddress, int timeoutMs, const QByteArray& payload)
{
    quint32 addr = 0;
    if (!parseDotted(dottedAddress, &addr))
        return echo::InvalidAddress;
    if (timeoutMs < 1)
        timeoutMs = 1;
    if (resolveKind() == EchoKind::Tcp)
        return pingTcp(addr, timeoutMs);
    bool opened = false;
    const int status = pingIcmp(addr, timeoutMs, payload, m_kind == EchoKind::RawIcmp, &opened);
    return opened ? status : echo::Unreachable;
}

LinuxNetworkProbe::EchoKind LinuxNetworkProbe::resolveKind()
{
    // Each kind is tried once; the first one this user may open stays.
    if (m_kind == EchoKind::Unknown) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            m_kind = EchoKind::DatagramIcmp;
        } else if (refusedKind(errno)) {
            const int rawFd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (rawFd >= 0) {
                ::close(rawFd);
                m_kind = EchoKind::RawIcmp;
            } else if (refusedKind(errno)) {
                m_kind = EchoKind::Tcp;
            }
        }
    }
    // Unknown after a passing shortage: the next echo tries again.
    return m_kind;
}

int LinuxNetworkProbe::pingIcmp(quint32 addr, int timeoutMs, const QByteArray& payload, bool raw, bool* socketOpened)
{
    FdGuard fd(::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP));
    *socketOpened = fd.get() >= 0;
    if (fd.get() < 0)
        return echo::Unreachable;

    const quint16 seq = ++m_sequence;
    const quint16 ident = quint16(::getpid() & 0xffff);
    const QByteArray packet = echoRequest(ident, seq, payload);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addr;
    if (::sendto(fd.get(), packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return echo::Unreachable;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned char buf[1500];
    for (;;) {
        const int left = remainingMs(deadline);
        if (left <= 0)
            return echo::TimedOut;
        pollfd p{fd.get(), POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return echo::TimedOut;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        quint16 replySeq = 0;
        quint16 replyIdent = 0;
        if (!parseEchoReply(buf, n, raw, &replySeq, &replyIdent) || replySeq != seq)
            continue;
        if (raw && (from.sin_addr.s_addr != addr || replyIdent != ident))
            continue;
        return echo::Success;
    }
}

int LinuxNetworkProbe::pingTcp(quint32 addr, int timeoutMs)
{
    // Without an ICMP socket, a host that answers on the file-sharing port
    // (with an accept or a refusal) counts as reachable.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::unique_ptr<FdGuard>> socks;
    std::vector<pollfd> fds;
    for (quint16 port : m_fallbackPorts) {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0)
            continue;
        socks.push_back(std::make_unique<FdGuard>(s));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = addr;
        const int r = ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (r == 0 || errno == ECONNREFUSED)
            return echo::Success;
        if (errno == EINPROGRESS)
            fds.push_back(pollfd{s, POLLOUT, 0});
    }
    while (!fds.empty()) {
        const int left = remainingMs(deadline);
        if (left <= 0)
            break;
        const int r = ::poll(fds.data(), fds.size(), left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        for (auto it = fds.begin(); it != fds.end();) {
            if (it->revents) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(it->fd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err == 0 || err == ECONNREFUSED)
                    return echo::Success;
                it = fds.erase(it);
            } else {
                ++it;
            }
        }
    }
    return echo::TimedOut;
}

// ---- echoes that do not wait ----------------------------------------------------

// One ICMP socket of the echo engine and its watch on the event loop.
struct IcmpSocket {
    int fd = -1;
    bool raw = false;
    bool sent = false; // a request went out since it was opened
    QSocketNotifier* notifier = nullptr;

    IcmpSocket() = default;
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;
    ~IcmpSocket()
    {
        stopWatching();
        if (fd >= 0)
            ::close(fd);
    }
    void stopWatching()
    {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater(); // it may be the one whose signal runs now
            notifier = nullptr;
        }
    }
};

// Runs the echoes of LinuxNetworkProbe::startEcho on the event loop of the
// thread that started them. ICMP echoes share one socket, kept open between
// ticks and told apart by sequence number and sender; TCP echoes get their
// own connections, which cannot be reused.
//
// A kept socket that breaks (closed under the program, its device gone) or
// whose send fails after the network changed under it is retired: the next
// echo opens a new one of the same kind. A retired socket stays open only
// while echoes sent on it are still out, so their answers still count.
class EchoEngine final : public QObject {
public:
    explicit EchoEngine(LinuxNetworkProbe& probe) : m_probe(probe) {}
    ~EchoEngine() override
    {
        for (auto& [id, p] : m_pending)
            dropConnections(p);
        m_pending.clear();
        m_icmp.reset();
    }

    void start(quint32 addr, int timeoutMs, const QByteArray& payload, QObject* context, std::function<void(int)> done)
    {
        const quint64 id = ++m_nextId;
        Pending& p = m_pending[id];
        p.addr = addr;
        p.context = context;
        p.done = std::move(done);
        p.timer = new QTimer(this);
        p.timer->setSingleShot(true);
        connect(p.timer, &QTimer::timeout, this, [this, id] { finish(id, echo::TimedOut); });
        p.timer->start(timeoutMs);

        if (m_probe.resolveKind() == LinuxNetworkProbe::EchoKind::Tcp)
            startTcp(id);
        else
            sendIcmp(id, payload);
    }

    int out() const { return int(m_pending.size()); }
    int keptSocket() const { return m_icmp ? m_icmp->fd : -1; }

private:
    struct Connection {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
    };
    struct Pending {
        quint32 addr = 0;
        quint16 seq = 0;
        bool icmp = false;
        std::shared_ptr<IcmpSocket> socket; // the socket an ICMP echo went out on
        QPointer<QObject> context;
        std::function<void(int)> done;
        QTimer* timer = nullptr;
        std::vector<Connection> connections;
    };

    void finish(quint64 id, int status)
    {
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        Pending p = std::move(it->second);
        m_pending.erase(it);
        p.timer->stop();
        p.timer->deleteLater();
        dropConnections(p);
        // The answer goes only to a receiver that still exists; it may start
        // new echoes.
        if (p.context && p.done)
            p.done(status);
    }

    static void dropConnections(Pending& p)
    {
        for (Connection& c : p.connections) {
            if (c.notifier) {
                c.notifier->setEnabled(false);
                c.notifier->deleteLater();
            }
            if (c.fd >= 0)
                ::close(c.fd);
        }
        p.connections.clear();
    }

    // ---- ICMP

    // The kept socket of the probe's kind, opened when there is none. When
    // this user may no longer open that kind (a changed permission), the
    // probe moves on to the next kind, never back to one refused before.
    std::shared_ptr<IcmpSocket> keptIcmp()
    {
        for (;;) {
            const LinuxNetworkProbe::EchoKind kind = m_probe.m_kind;
            if (kind != LinuxNetworkProbe::EchoKind::DatagramIcmp && kind != LinuxNetworkProbe::EchoKind::RawIcmp)
                return nullptr;
            const bool raw = kind == LinuxNetworkProbe::EchoKind::RawIcmp;
            if (m_icmp && m_icmp->raw == raw)
                return m_icmp;
            m_icmp.reset();
            const int fd = ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (fd < 0) {
                if (!refusedKind(errno))
                    return nullptr; // a passing shortage: the next echo tries again
                m_probe.m_kind = raw ? LinuxNetworkProbe::EchoKind::Tcp : LinuxNetworkProbe::EchoKind::RawIcmp;
                continue;
            }
            auto sock = std::make_shared<IcmpSocket>();
            sock->fd = fd;
            sock->raw = raw;
            sock->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(sock->notifier, &QSocketNotifier::activated, this, [this, weak = std::weak_ptr<IcmpSocket>(sock)] {
                if (const auto held = weak.lock())
                    readIcmp(held);
            });
            m_icmp = std::move(sock);
            return m_icmp;
        }
    }

    // New echoes go to a new socket from now on.
    void retire(const std::shared_ptr<IcmpSocket>& sock, int error)
    {
        if (error == EBADF)
            sock->fd = -1; // not open: the number may soon be someone else's
        if (socketBroken(error))
            sock->stopWatching();
        if (m_icmp == sock)
            m_icmp.reset();
    }

    void sendIcmp(quint64 id, const QByteArray& payload)
    {
        const std::shared_ptr<IcmpSocket> sock = keptIcmp();
        if (!sock) {
            if (m_probe.m_kind == LinuxNetworkProbe::EchoKind::Tcp)
                startTcp(id); // ICMP is refused to this user from now on
            else
                finish(id, echo::Unreachable);
            return;
        }
        Pending& p = m_pending[id];
        p.icmp = true;
        p.socket = sock;
        // A sequence number not used by another echo still out.
        quint16 seq = 0;
        do {
            seq = ++m_probe.m_sequence;
        } while (seqInUse(seq, id));
        p.seq = seq;
        const QByteArray packet = echoRequest(ident(), seq, payload);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = p.addr;
        if (::sendto(sock->fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            const int error = errno;
            // A socket that worked before and fails now after a network
            // change is replaced, as is a broken one. A new socket that
            // fails the same way is kept: the network is still out, and
            // opening another one per echo would not bring it back.
            if (socketBroken(error) || (networkChanged(error) && sock->sent))
                retire(sock, error);
            finish(id, echo::Unreachable);
            return;
        }
        sock->sent = true;
    }

    bool seqInUse(quint16 seq, quint64 self) const
    {
        for (const auto& [id, p] : m_pending)
            if (id != self && p.icmp && p.seq == seq)
                return true;
        return false;
    }

    static quint16 ident() { return quint16(::getpid() & 0xffff); }

    void readIcmp(const std::shared_ptr<IcmpSocket>& sock)
    {
        unsigned char buf[1500];
        // A bounded number of packets per wake-up, so that a flood of
        // replies cannot hold the event loop.
        for (int round = 0; round < 64 && sock->fd >= 0 && sock->notifier; ++round) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = ::recvfrom(sock->fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) {
                const int error = errno;
                if (error == EAGAIN || error == EWOULDBLOCK)
                    return; // drained
                if (socketBroken(error)) {
                    retire(sock, error);
                    return;
                }
                continue; // an error reported for one echo is cleared by reading it
            }
            if (n == 0) {
                // An echo reply is never empty: the socket was shut down.
                retire(sock, EPIPE);
                return;
            }
            quint16 seq = 0;
            quint16 replyIdent = 0;
            if (!parseEchoReply(buf, n, sock->raw, &seq, &replyIdent))
                continue;
            // The datagram socket's identifier is the kernel's; a raw socket
            // sees every reply of the computer, so its own identifier counts.
            if (sock->raw && replyIdent != ident())
                continue;
            quint64 match = 0;
            for (const auto& [id, p] : m_pending)
                if (p.icmp && p.socket == sock && p.seq == seq && p.addr == from.sin_addr.s_addr) {
                    match = id;
                    break;
                }
            if (match)
                finish(match, echo::Success);
        }
    }

    // ---- TCP: a host that answers on a file-sharing port (with an accept or a
    // refusal) counts as reachable.

    void startTcp(quint64 id)
    {
        std::vector<Connection> waiting;
        const quint32 addr = m_pending[id].addr;
        for (quint16 port : std::as_const(m_probe.m_fallbackPorts)) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (s < 0)
                continue;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = addr;
            const int r = ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (r == 0 || errno == ECONNREFUSED) {
                ::close(s);
                for (Connection& c : waiting)
                    ::close(c.fd);
                finish(id, echo::Success);
                return;
            }
            if (errno == EINPROGRESS)
                waiting.push_back(Connection{s, nullptr});
            else
                ::close(s);
        }
        if (waiting.empty()) {
            finish(id, echo::TimedOut);
            return;
        }
        Pending& p = m_pending[id];
        for (Connection& c : waiting) {
            c.notifier = new QSocketNotifier(c.fd, QSocketNotifier::Write, this);
            const int fd = c.fd;
            connect(c.notifier, &QSocketNotifier::activated, this, [this, id, fd] { tcpReady(id, fd); });
        }
        p.connections = std::move(waiting);
    }

    void tcpReady(quint64 id, int fd)
    {
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err == 0 || err == ECONNREFUSED) {
            finish(id, echo::Success);
            return;
        }
        auto& conns = it->second.connections;
        for (auto c = conns.begin(); c != conns.end(); ++c) {
            if (c->fd == fd) {
                c->notifier->setEnabled(false);
                c->notifier->deleteLater();
                ::close(c->fd);
                conns.erase(c);
                break;
            }
        }
        // Every port failed before the time-out.
        if (conns.empty())
            finish(id, echo::TimedOut);
    }

    LinuxNetworkProbe& m_probe;
    std::map<quint64, Pending> m_pending;
    quint64 m_nextId = 0;
    std::shared_ptr<IcmpSocket> m_icmp; // the kept socket new echoes go out on
};

LinuxNetworkProbe::LinuxNetworkProbe() = default;
LinuxNetworkProbe::~LinuxNetworkProbe() = default;

void LinuxNetworkProbe::startEcho(const QString& dottedAddress, int timeoutMs, const QByteArray& payload, QObject* context,
                                  std::function<void(int)> done)
{
    quint32 addr = 0;
    if (!parseDotted(dottedAddress, &addr)) {
        done(echo::InvalidAddress);
        return;
    }
    if (!m_engine)
        m_engine = std::make_unique<EchoEngine>(*this);
    m_engine->start(addr, qMax(timeoutMs, 1), payload, context, std::move(done));
}

int LinuxNetworkProbe::echoesOut() const
{
    return m_engine ? m_engine->out() : 0;
}

int LinuxNetworkProbe::keptIcmpSocket() const
{
    return m_engine ? m_engine->keptSocket() : -1;
}

QString LinuxNetworkProbe::lookupHost(const QString& hostName)
{
    if (hostName.isEmpty())
        return ownAddress();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(hostName.toUtf8().constData(), nullptr, &hints, &res) != 0 || !res)
        return QString();
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, buf, sizeof buf);
    ::freeaddrinfo(res);
    return QString::fromLatin1(buf);
}

ShareInfo LinuxNetworkProbe::shareFor(const QString& path)
{
    ShareInfo info;
    const QStorageInfo storage(path);
    if (!storage.isValid())
        return info;
    info.mountPoint = storage.rootPath();
    info.fsType = QString::fromLatin1(storage.fileSystemType());
    const QString source = QString::fromLocal8Bit(storage.device());
    info.host = netparse::hostFromMount(source, info.fsType, info.mountPoint.isEmpty() ? path : path);
    info.network = !info.host.isEmpty();
    if (info.network)
        info.uncName = netparse::uncFor(source, info.fsType, info.mountPoint, path);
    return info;
}

QByteArray LinuxNetworkProbe::ethernetAddress()
{
    struct Candidate {
        int rank;
        int index;
        QByteArray mac;
    };
    std::vector<Candidate> found;
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = net.absoluteFilePath(name);
        if (readSysFile(base + QStringLiteral("/type")) != QLatin1String("1"))
            continue; // 1 is Ethernet; loopback is 772
        const QString text = readSysFile(base + QStringLiteral("/address"));
        const QByteArray mac = QByteArray::fromHex(text.toLatin1().replace(':', ""));
        if (mac.size() != 6 || mac == QByteArray(6, '\0'))
            continue;
        int rank = 0;
        if (!QFile::exists(base + QStringLiteral("/device")))
            rank += 2; // a virtual adapter only when there is no physical one
        if (readSysFile(base + QStringLiteral("/operstate")) != QLatin1String("up"))
            rank += 1;
        found.push_back({rank, readSysFile(base + QStringLiteral("/ifindex")).toInt(), mac});
    }
    if (found.empty())
        return QByteArray();
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.index < b.index;
    });
    return found.front().mac;
}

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

} // namespace tarn

namespace tarn {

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
