#include "platform/NameLookup.h"

#include <QStorageInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tarn {

namespace {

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

} // namespace

QString NameLookup::lookupHost(const QString& hostName) const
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

ShareInfo NameLookup::shareFor(const QString& path) const
{
    ShareInfo info;
    const QStorageInfo storage(path);
    if (!storage.isValid())
        return info;
    info.mountPoint = storage.rootPath();
    info.fsType = QString::fromLatin1(storage.fileSystemType());
    const QString source = QString::fromLocal8Bit(storage.device());
    info.host = netparse::hostFromMount(source, info.fsType, path);
    info.network = !info.host.isEmpty();
    if (info.network)
        info.uncName = netparse::uncFor(source, info.fsType, info.mountPoint, path);
    return info;
}

} // namespace tarn
