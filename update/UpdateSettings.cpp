#include "update/UpdateSettings.h"
#include "platform/SettingsStore.h"

namespace tarn::update {

QString updateHost(const SettingsStore* settings)
{
    const QString host = settings ? settings->read(SettingsSection, QStringLiteral("Host"), DefaultHost).trimmed() : DefaultHost;
    return host.isEmpty() ? DefaultHost : host;
}

QByteArray makerPublicKey(const SettingsStore* settings)
{
    const QString text = settings ? settings->read(SettingsSection, QStringLiteral("PublicKey"), DefaultPublicKey).trimmed() : DefaultPublicKey;
    return QByteArray::fromBase64(text.isEmpty() ? DefaultPublicKey.toLatin1() : text.toLatin1());
}

QUrl makerWebSite(const SettingsStore* settings)
{
    const QString text = settings ? settings->read(SettingsSection, QStringLiteral("WebSite"), DefaultWebSite).trimmed() : DefaultWebSite;
    return QUrl(text.isEmpty() ? DefaultWebSite : text, QUrl::StrictMode);
}

Version programVersion()
{
    return Version{TARN_VERSION_MAJOR, TARN_VERSION_MINOR, TARN_VERSION_PATCH};
}

} // namespace tarn::update
