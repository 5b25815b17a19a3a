#pragma once
// The network probe of a Linux computer: echoes (EchoEngine), names and
// shares (NameLookup) and the state of the interfaces (InterfaceState), each
// kept apart, behind the one interface the poll uses.
#include "platform/EchoEngine.h"
#include "platform/InterfaceState.h"
#include "platform/NameLookup.h"
#include "platform/NetworkProbe.h"

namespace tarn {

class LinuxNetworkProbe final : public NetworkProbe {
public:
    LinuxNetworkProbe();
    ~LinuxNetworkProbe() override;
    LinuxNetworkProbe(const LinuxNetworkProbe&) = delete;
    LinuxNetworkProbe& operator=(const LinuxNetworkProbe&) = delete;

    // Asked by the poll on its own thread once a tick. The interfaces are
    // read again only after the system reported a change to them.
    bool networkAlive() override;
    int ping(const QString& dottedAddress, int timeoutMs, const QByteArray& payload) override;
    // Echoes share one ICMP socket watched by the event loop; the TCP
    // fallback opens its connections without waiting for them.
    void startEcho(const QString& dottedAddress, int timeoutMs, const QByteArray& payload, QObject* context,
                   std::function<void(int status)> done) override;
    // Safe on any thread: station workers resolve their hosts on their own.
    QString lookupHost(const QString& hostName) override;
    ShareInfo shareFor(const QString& path) override;
    QByteArray ethernetAddress() override;

    using EchoKind = EchoEngine::Kind;
    // Ports tried by the TCP fallback when no ICMP socket may be opened.
    void setFallbackPorts(QList<quint16> ports) { m_echo.setFallbackPorts(std::move(ports)); }
    EchoKind echoKind() const { return m_echo.kind(); }
    // For tests: start from a given kind, as if the kinds before it had been refused.
    void setEchoKind(EchoKind kind) { m_echo.setKind(kind); }
    // Echoes started and not yet answered or timed out.
    int echoesOut() const { return m_echo.out(); }
    // The ICMP socket kept for the next echoes; -1 when none is open (for tests).
    int keptIcmpSocket() const { return m_echo.keptSocket(); }

    EchoEngine& echoEngine() { return m_echo; }
    InterfaceState& interfaces() { return m_interfaces; }

private:
    EchoEngine m_echo;
    NameLookup m_names;
    InterfaceState m_interfaces;
};

} // namespace tarn
