#include "platform/InterfaceState.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tarn {

namespace {

QString readSysFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

} // namespace

InterfaceState::InterfaceState()
{
    // Subscribed before the first read, so that no change after it is missed.
    openReports();
}

InterfaceState::~InterfaceState()
{
    if (m_reports >= 0)
        ::close(m_reports);
}

void InterfaceState::openReports()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return;
    }
    m_reports = fd;
}

// Empties the routing socket; true when it held any report (or lost some
// because too many came at once). The content does not matter: any change
// of a link or an address means the interfaces are read again.
bool InterfaceState::changeReported()
{
    bool changed = false;
    char buf[256];
    // Bounded, so that a storm of reports cannot hold the caller; what is
    // left is read at the next question and means one more read then.
    for (int round = 0; round < 256; ++round) {
        const ssize_t n = ::recv(m_reports, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (n >= 0) {
            changed = true;
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return changed;
        if (error == EINTR)
            continue;
        if (error == ENOBUFS) {
            changed = true; // reports were dropped: read everything again
            continue;
        }
        // The socket is no longer usable: a new one, and a read of the
        // interfaces, since reports may have been missed meanwhile.
        ::close(m_reports);
        m_reports = -1;
        openReports();
        return true;
    }
    return true;
}

bool InterfaceState::networkAlive()
{
    if (m_reports < 0) {
        openReports(); // a shortage of descriptors may have passed
        m_stale = true;
    }
    if (m_reports >= 0 && changeReported())
        m_stale = true;
    if (m_stale) {
        ++m_reads;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return false; // read again next time
        m_alive = false;
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK))
                continue;
            if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
                continue;
            const int fam = a->ifa_addr->sa_family;
            if (fam == AF_INET || fam == AF_INET6) {
                m_alive = true;
                break;
            }
        }
        ::freeifaddrs(list);
        // Without the reports, the next question reads them again.
        m_stale = m_reports < 0;
    }
    return m_alive;
}

QByteArray InterfaceState::ethernetAddress() const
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

} // namespace tarn
