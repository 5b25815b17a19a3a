#pragma once
// Network facilities the poll relies on: is the network up, echo a host,
// resolve a name, which computer serves a folder, this computer's adapter.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

namespace tarn {

// Status codes of an echo, as the poll reads them: 0 means a reply came back.
namespace echo {
constexpr int Success = 0;
constexpr int InvalidAddress = -1;
constexpr int TimedOut = 11010;
constexpr int Unreachable = 11003;
} // namespace echo

// Where a folder lives: the mount's source and type and, for a network
// mount, the host that serves it (empty for a local disk).
struct ShareInfo {
    bool network = false;
    QString host;    // server name or address; empty when served by this computer
    QString uncName; // "//host/share/rest" for a network mount, empty otherwise
    QString mountPoint;
    QString fsType;
};

class NetworkProbe {
public:
    virtual ~NetworkProbe() = default;
    // True when an interface other than loopback is up with an address.
    virtual bool networkAlive() = 0;
    // One echo request carrying `payload` to a dotted IPv4 address.
    virtual int ping(const QString& dottedAddress, int timeoutMs, const QByteArray& payload) = 0;
    // The same echo without waiting for it: `done` gets the status that
    // ping() would return, once, when the reply or the time-out is known. It
    // is called from the event loop of the calling thread, or at once when the
    // status is known at once (an invalid address); never after `context` has
    // been destroyed. Any number of echoes may be out at the same time.
    // This default answers at once through ping().
    virtual void startEcho(const QString& dottedAddress, int timeoutMs, const QByteArray& payload, QObject* context,
                           std::function<void(int status)> done) // NOLINT(performance-unnecessary-value-param): a sink, which the probes keep
    {
        (void)context;
        done(ping(dottedAddress, timeoutMs, payload));
    }
    // First IPv4 address of a host as dotted text, empty when not found. An
    // empty name is answered with this computer's own address.
    virtual QString lookupHost(const QString& hostName) = 0;
    // The mount that holds `path` and the computer behind it.
    virtual ShareInfo shareFor(const QString& path) = 0;
    // Hardware address of the first Ethernet adapter; empty when there is none.
    virtual QByteArray ethernetAddress() = 0;
};

// Parsing helpers shared by the real probe and its tests.
namespace netparse {
// Host of a mount source: cifs "//host/share", nfs "host:/export", GVFS
// folder ".../smb-share:server=host,share=name". Empty when none.
QString hostFromMount(const QString& source, const QString& fsType, const QString& mountPoint);
// "//host/share" + the part of `path` below the mount point.
QString uncFor(const QString& source, const QString& fsType, const QString& mountPoint, const QString& path);

// One line of /proc/self/mountinfo: where it is mounted, what, and how.
struct Mount {
    QString mountPoint;
    QString fsType;
    QString source;
};
// The mounts of a mountinfo text, in its order; octal escapes ("\040" for a
// blank) decoded; malformed lines skipped.
QList<Mount> parseMountInfo(const QByteArray& mountInfo);
// The network shares among `mounts`: the mount points of cifs, smb3, smbfs,
// nfs and nfs4 mounts, then the share folders of the desktop's GVFS mounts
// (the folders whose names contain "-share:") in `gvfsFolders` and in every
// fuse.gvfsd-fuse mount of the list. Each folder once.
QStringList networkShares(const QList<Mount>& mounts, const QStringList& gvfsFolders);
} // namespace netparse

// The network shares this computer has mounted, from /proc/self/mountinfo and
// $XDG_RUNTIME_DIR/gvfs.
QStringList mountedNetworkShares();

} // namespace tarn
