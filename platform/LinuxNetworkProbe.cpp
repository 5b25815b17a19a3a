#include "platform/LinuxNetworkProbe.h"

namespace tarn {

LinuxNetworkProbe::LinuxNetworkProbe() = default;
LinuxNetworkProbe::~LinuxNetworkProbe() = default;

bool LinuxNetworkProbe::networkAlive()
{
    return m_interfaces.networkAlive();
}

int LinuxNetworkProbe::ping(const QString& dottedAddress, int timeoutMs, const QByteArray& payload)
{
    return m_echo.ping(dottedAddress, timeoutMs, payload);
}

void LinuxNetworkProbe::startEcho(const QString& dottedAddress, int timeoutMs, const QByteArray& payload, QObject* context,
                                  std::function<void(int)> done)
{
    m_echo.start(dottedAddress, timeoutMs, payload, context, std::move(done));
}

QString LinuxNetworkProbe::lookupHost(const QString& hostName)
{
    return m_names.lookupHost(hostName);
}

ShareInfo LinuxNetworkProbe::shareFor(const QString& path)
{
    return m_names.shareFor(path);
}

QByteArray LinuxNetworkProbe::ethernetAddress()
{
    return m_interfaces.ethernetAddress();
}

} // namespace tarn
