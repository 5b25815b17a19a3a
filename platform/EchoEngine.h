#pragma once
// Echo requests to IPv4 hosts, on the event loop of the thread that owns the
// engine or (ping) waited for in place.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tarn {

// Echoes with a socket that sees only its own replies, where the system
// allows one, so that other programs' echoes do not wake this one:
//
// - a datagram ICMP socket (allowed to the groups in
//   net.ipv4.ping_group_range): the system hands it the replies to its own
//   requests only;
// - else a raw ICMP socket (root or CAP_NET_RAW) filtered by the system to
//   echo replies carrying this engine's identifier, and matched here again
//   by identifier, sequence number and sender;
// - else a TCP connection attempt to the file-sharing ports, where a host
//   that accepts or refuses counts as reachable.
//
// The first kind that may be opened is kept for the whole run. ICMP echoes
// started without waiting share one kept socket, told apart by sequence
// number; TCP echoes get connections of their own. A kept socket that
// breaks (closed under the program, its device gone) or whose send fails
// after the network changed under it is retired, and the next echo opens a
// new one of the same kind; a retired socket stays open while echoes sent on
// it are still out, so their answers still count.
//
// Nothing here runs between echoes: no timer and no watch is active while no
// echo is out, and the kept socket wakes the event loop only for replies.
class EchoEngine final : public QObject {
public:
    enum class Kind { Unknown,
                      DatagramIcmp,
                      RawIcmp,
                      Tcp };

    EchoEngine();
    ~EchoEngine() override;

    // One echo request carrying `payload`, waited for; an echo:: status.
    int ping(const QString& dottedAddress, int timeoutMs, const QByteArray& payload);
    // The same without waiting: `done` gets the status once, from the event
    // loop (at once for an invalid address), never after `context` is gone.
    void start(const QString& dottedAddress, int timeoutMs, const QByteArray& payload, QObject* context,
               std::function<void(int status)> done);

    void setFallbackPorts(QList<quint16> ports) { m_fallbackPorts = std::move(ports); }
    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; }
    // Echoes started and not yet answered or timed out.
    int out() const { return int(m_pending.size()); }
    // The ICMP socket kept for the next echoes; -1 when none is open.
    int keptSocket() const;
    // The identifier this engine's raw echoes carry.
    quint16 identifier() const { return m_ident; }

private:
    struct IcmpSocket;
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
        std::chrono::steady_clock::time_point deadline;
        std::vector<Connection> connections;
    };

    Kind resolveKind();
    int pingIcmp(quint32 addr, int timeoutMs, const QByteArray& payload, bool raw, bool* socketOpened);
    int pingTcp(quint32 addr, int timeoutMs);

    void finish(quint64 id, int status);
    static void dropConnections(Pending& p);
    void armTimer();
    void timedOut();

    std::shared_ptr<IcmpSocket> keptIcmp();
    std::shared_ptr<IcmpSocket> openIcmp(bool raw);
    void retire(const std::shared_ptr<IcmpSocket>& sock, int error);
    void sendIcmp(quint64 id, const QByteArray& payload);
    bool seqInUse(quint16 seq, quint64 self) const;
    quint16 nextSequence(quint64 self);
    void readIcmp(const std::shared_ptr<IcmpSocket>& sock);

    void startTcp(quint64 id);
    void tcpReady(quint64 id, int fd);

    QList<quint16> m_fallbackPorts{445, 2049, 139};
    Kind m_kind = Kind::Unknown;
    quint16 m_ident;
    quint16 m_sequence = 0;
    std::map<quint64, Pending> m_pending;
    quint64 m_nextId = 0;
    std::shared_ptr<IcmpSocket> m_icmp; // the kept socket new echoes go out on
    QTimer* m_timer;                    // the earliest time-out of the echoes out
};

} // namespace tarn
