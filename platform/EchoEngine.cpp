#include "platform/EchoEngine.h"

#include "platform/NetworkProbe.h"

#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarn {

namespace {

// The ICMP header of an echo request or reply.
struct EchoHeader {
    quint8 type;
    quint8 code;
    quint16 checksum;
    quint16 id;
    quint16 sequence;
};
static_assert(sizeof(EchoHeader) == 8);

constexpr quint8 kEchoReply = 0;
constexpr quint8 kEchoRequest = 8;

// The raw ICMP socket's option that drops the ICMP types whose bits are set
// (ICMP_FILTER and struct icmp_filter of <linux/icmp.h>, whose other
// definitions clash with the C library's <net/if.h>).
constexpr int kIcmpFilterOption = 1;
struct IcmpTypeFilter {
    quint32 data;
};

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
    QByteArray packet(int(sizeof(EchoHeader)), '\0');
    packet.append(payload);
    auto* hdr = reinterpret_cast<EchoHeader*>(packet.data());
    hdr->type = kEchoRequest;
    hdr->code = 0;
    hdr->id = htons(ident);
    hdr->sequence = htons(seq);
    hdr->checksum = 0;
    hdr->checksum = htons(icmpChecksum(reinterpret_cast<const unsigned char*>(packet.constData()), size_t(packet.size())));
    return packet;
}

// The echo reply in a received packet: its sequence number and identifier,
// or false when the packet is something else.
bool parseEchoReply(const unsigned char* buf, ssize_t n, bool raw, quint16* seq, quint16* ident)
{
    size_t offset = 0;
    if (raw) {
        // A raw socket hands over the IP header too.
        if (n < 1)
            return false;
        offset = size_t(buf[0] & 0x0f) * 4;
    }
    if (n < 0 || size_t(n) < offset + sizeof(EchoHeader))
        return false;
    EchoHeader reply;
    std::memcpy(&reply, buf + offset, sizeof reply);
    if (reply.type != kEchoReply)
        return false;
    *seq = ntohs(reply.sequence);
    *ident = ntohs(reply.id);
    return true;
}

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// A raw ICMP socket receives every ICMP packet that reaches the computer.
// Two filters of the system narrow that down to the replies of this engine:
// ICMP_FILTER lets only echo replies through, and a socket filter only those
// carrying `ident`. Either may be missing on an old or locked-down system;
// the replies are matched by identifier after reading anyway.
void narrowRawSocket(int fd, quint16 ident)
{
    IcmpTypeFilter types{~(1u << kEchoReply)};
    (void)::setsockopt(fd, SOL_RAW, kIcmpFilterOption, &types, sizeof types);

    // The packet starts with the IP header: X = its length, then the ICMP
    // identifier at X+4 and the type at X+0.
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ident, 0, 3),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kEchoReply, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    (void)::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

int openIcmpSocket(bool raw, bool nonBlocking, quint16 ident)
{
    const int fd = ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0),
                            IPPROTO_ICMP);
    if (fd >= 0 && raw)
        narrowRawSocket(fd, ident);
    return fd;
}

// Each engine its own identifier, so that two engines of one process (or
// this and another program's echoes) do not take each other's replies.
quint16 newIdentifier()
{
    static std::atomic<quint32> engines{0};
    return quint16((quint32(::getpid()) + 0x9e37u * engines++) & 0xffffu);
}

} // namespace

// One ICMP socket of the engine and its watch on the event loop.
struct EchoEngine::IcmpSocket {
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

EchoEngine::EchoEngine() : m_ident(newIdentifier()), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &EchoEngine::timedOut);
}

EchoEngine::~EchoEngine()
{
    for (auto& [id, p] : m_pending)
        dropConnections(p);
    m_pending.clear();
    m_icmp.reset();
}

int EchoEngine::keptSocket() const
{
    return m_icmp ? m_icmp->fd : -1;
}

EchoEngine::Kind EchoEngine::resolveKind()
{
    // Each kind is tried once; the first one this user may open stays.
    if (m_kind == Kind::Unknown) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            m_kind = Kind::DatagramIcmp;
        } else if (refusedKind(errno)) {
            const int rawFd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (rawFd >= 0) {
                ::close(rawFd);
                m_kind = Kind::RawIcmp;
            } else if (refusedKind(errno)) {
                m_kind = Kind::Tcp;
            }
        }
    }
    // Unknown after a passing shortage: the next echo tries again.
    return m_kind;
}

// ---- echoes waited for

int EchoEngine::ping(const QString& dottedAddress, int timeoutMs, const QByteArray& payload)
{
    quint32 addr = 0;
    if (!parseDotted(dottedAddress, &addr))
        return echo::InvalidAddress;
    if (timeoutMs < 1)
        timeoutMs = 1;
    if (resolveKind() == Kind::Tcp)
        return pingTcp(addr, timeoutMs);
    bool opened = false;
    const int status = pingIcmp(addr, timeoutMs, payload, m_kind == Kind::RawIcmp, &opened);
    return opened ? status : echo::Unreachable;
}

int EchoEngine::pingIcmp(quint32 addr, int timeoutMs, const QByteArray& payload, bool raw, bool* socketOpened)
{
    FdGuard fd(openIcmpSocket(raw, false, m_ident));
    *socketOpened = fd.get() >= 0;
    if (fd.get() < 0)
        return echo::Unreachable;

    const quint16 seq = nextSequence(0);
    const QByteArray packet = echoRequest(m_ident, seq, payload);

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
        if (raw && (from.sin_addr.s_addr != addr || replyIdent != m_ident))
            continue;
        return echo::Success;
    }
}

int EchoEngine::pingTcp(quint32 addr, int timeoutMs)
{
    // Without an ICMP socket, a host that answers on the file-sharing port
    // (with an accept or a refusal) counts as reachable.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::unique_ptr<FdGuard>> socks;
    std::vector<pollfd> fds;
    for (quint16 port : std::as_const(m_fallbackPorts)) {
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

// ---- echoes that do not wait

void EchoEngine::start(const QString& dottedAddress, int timeoutMs, const QByteArray& payload, QObject* context,
                       std::function<void(int)> done)
{
    quint32 addr = 0;
    if (!parseDotted(dottedAddress, &addr)) {
        done(echo::InvalidAddress);
        return;
    }
    const quint64 id = ++m_nextId;
    Pending& p = m_pending[id];
    p.addr = addr;
    p.context = context;
    p.done = std::move(done);
    p.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(timeoutMs, 1));
    armTimer();

    if (resolveKind() == Kind::Tcp)
        startTcp(id);
    else
        sendIcmp(id, payload);
}

// One timer for all echoes out, set to the earliest of their time-outs and
// stopped when none is out.
void EchoEngine::armTimer()
{
    if (m_pending.empty()) {
        m_timer->stop();
        return;
    }
    auto earliest = m_pending.begin()->second.deadline;
    for (const auto& [id, p] : m_pending)
        earliest = std::min(earliest, p.deadline);
    const int left = remainingMs(earliest);
    if (!m_timer->isActive() || m_timer->remainingTime() != left)
        m_timer->start(left);
}

void EchoEngine::timedOut()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<quint64> due;
    for (const auto& [id, p] : m_pending)
        if (p.deadline <= now)
            due.push_back(id);
    // An answer may start new echoes: each is finished by its number.
    for (quint64 id : due)
        finish(id, echo::TimedOut);
    armTimer();
}

void EchoEngine::finish(quint64 id, int status)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending p = std::move(it->second);
    m_pending.erase(it);
    dropConnections(p);
    if (m_pending.empty())
        m_timer->stop();
    // The answer goes only to a receiver that still exists; it may start
    // new echoes.
    if (p.context && p.done)
        p.done(status);
}

void EchoEngine::dropConnections(Pending& p)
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

std::shared_ptr<EchoEngine::IcmpSocket> EchoEngine::openIcmp(bool raw)
{
    const int fd = openIcmpSocket(raw, true, m_ident);
    if (fd < 0)
        return nullptr;
    auto sock = std::make_shared<IcmpSocket>();
    sock->fd = fd;
    sock->raw = raw;
    sock->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(sock->notifier, &QSocketNotifier::activated, this, [this, weak = std::weak_ptr<IcmpSocket>(sock)] {
        if (const auto held = weak.lock())
            readIcmp(held);
    });
    return sock;
}

// The kept socket of the engine's kind, opened when there is none. When this
// user may no longer open that kind (a changed permission), the engine moves
// on to the next kind, never back to one refused before.
std::shared_ptr<EchoEngine::IcmpSocket> EchoEngine::keptIcmp()
{
    for (;;) {
        if (m_kind != Kind::DatagramIcmp && m_kind != Kind::RawIcmp)
            return nullptr;
        const bool raw = m_kind == Kind::RawIcmp;
        if (m_icmp && m_icmp->raw == raw)
            return m_icmp;
        m_icmp.reset();
        auto sock = openIcmp(raw);
        if (!sock) {
            if (!refusedKind(errno))
                return nullptr; // a passing shortage: the next echo tries again
            m_kind = raw ? Kind::Tcp : Kind::RawIcmp;
            continue;
        }
        m_icmp = std::move(sock);
        return m_icmp;
    }
}

// New echoes go to a new socket from now on.
void EchoEngine::retire(const std::shared_ptr<IcmpSocket>& sock, int error)
{
    if (error == EBADF)
        sock->fd = -1; // not open: the number may soon be someone else's
    if (socketBroken(error))
        sock->stopWatching();
    if (m_icmp == sock)
        m_icmp.reset();
}

bool EchoEngine::seqInUse(quint16 seq, quint64 self) const
{
    for (const auto& [id, p] : m_pending)
        if (id != self && p.icmp && p.seq == seq)
            return true;
    return false;
}

// A sequence number not used by another echo still out.
quint16 EchoEngine::nextSequence(quint64 self)
{
    quint16 seq = 0;
    do {
        seq = ++m_sequence;
    } while (seqInUse(seq, self));
    return seq;
}

void EchoEngine::sendIcmp(quint64 id, const QByteArray& payload)
{
    const std::shared_ptr<IcmpSocket> sock = keptIcmp();
    if (!sock) {
        if (m_kind == Kind::Tcp)
            startTcp(id); // ICMP is refused to this user from now on
        else
            finish(id, echo::Unreachable);
        return;
    }
    Pending& p = m_pending[id];
    p.icmp = true;
    p.socket = sock;
    p.seq = nextSequence(id);
    const QByteArray packet = echoRequest(m_ident, p.seq, payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = p.addr;
    if (::sendto(sock->fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        const int error = errno;
        // A socket that worked before and fails now after a network change
        // is replaced, as is a broken one. A new socket that fails the same
        // way is kept: the network is still out, and opening another one per
        // echo would not bring it back.
        if (socketBroken(error) || (networkChanged(error) && sock->sent))
            retire(sock, error);
        finish(id, echo::Unreachable);
        return;
    }
    sock->sent = true;
}

void EchoEngine::readIcmp(const std::shared_ptr<IcmpSocket>& sock)
{
    unsigned char buf[1500];
    // A bounded number of packets per wake-up, so that a flood of replies
    // cannot hold the event loop.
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
        // The datagram socket's identifier is the system's, and it sees its
        // own replies only; a raw socket's filter may be missing, so its
        // identifier is checked here too.
        if (sock->raw && replyIdent != m_ident)
            continue;
        quint64 match = 0;
        for (const auto& [id, p] : m_pending)
            if (p.icmp && p.socket == sock && p.seq == seq && p.addr == from.sin_addr.s_addr) {
                match = id;
                break;
            }
        if (match)
            finish(match, echo::Success);
        // Only the reply that answered the last echo out: nothing more is
        // expected, and the next read would find the socket empty.
        if (match && m_pending.empty())
            return;
    }
}

// ---- TCP: a host that answers on a file-sharing port (with an accept or a
// refusal) counts as reachable.

void EchoEngine::startTcp(quint64 id)
{
    std::vector<Connection> waiting;
    const quint32 addr = m_pending[id].addr;
    for (quint16 port : std::as_const(m_fallbackPorts)) {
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

void EchoEngine::tcpReady(quint64 id, int fd)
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

} // namespace tarn
