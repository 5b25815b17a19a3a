#pragma once
// Whether this computer's network is up, and its Ethernet adapter.
#include <QByteArray>

namespace tarn {

// The interfaces are read once, then again only after the system reported a
// change to a link or an address (a routing socket subscribed to those
// reports). The reports queue up in that socket between questions and are
// looked at, without waiting, when networkAlive() is asked: nothing here runs
// or wakes the program between questions. Where no such socket may be
// opened, every question reads the interfaces.
//
// One thread asks; the routing socket belongs to the network of the thread
// that made the object.
class InterfaceState {
public:
    InterfaceState();
    ~InterfaceState();
    InterfaceState(const InterfaceState&) = delete;
    InterfaceState& operator=(const InterfaceState&) = delete;

    // True when an interface other than loopback is up and running with an
    // IPv4 or IPv6 address.
    bool networkAlive();
    // Hardware address of the first Ethernet adapter (physical before
    // virtual, up before down); empty when there is none. Read afresh.
    QByteArray ethernetAddress() const;

    // True while the system's change reports are followed (false: every
    // question reads the interfaces).
    bool followingChanges() const { return m_reports >= 0; }
    // Times the interfaces were read so far.
    int reads() const { return m_reads; }

private:
    void openReports();
    bool changeReported();

    int m_reports = -1; // the routing socket; -1 when none
    bool m_stale = true;
    bool m_alive = false;
    int m_reads = 0;
};

} // namespace tarn
