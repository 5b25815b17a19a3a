#pragma once
// The update check's settings, section "Update" of the settings store:
//   Host       the maker's update server, "https://host[:port]"
//   PublicKey  the maker's Ed25519 public key, Base64 of its 32 bytes
//   WebSite    the maker's web site, opened by "Brandvale on the Web"
// and the program's own version, from its build.
#include "update/UpdateDocument.h"

#include <QString>
#include <QUrl>

namespace tarn {
class SettingsStore;
}

namespace tarn::update {

inline const QString SettingsSection = QStringLiteral("Update");
inline const QString DefaultHost = QStringLiteral("https://www.brandvale.com");
inline const QString DefaultWebSite = QStringLiteral("https://www.brandvale.com");
inline const QString DefaultPublicKey = QStringLiteral("DvLlJWd5TrlYuwwu5NhDJYmuExpgcOxgdh5Hy5AnaZU=");

// The stored values, or the defaults when the store has none (or no store).
QString updateHost(const SettingsStore* settings);
QByteArray makerPublicKey(const SettingsStore* settings);
QUrl makerWebSite(const SettingsStore* settings);

// Major, minor and revision of this build.
Version programVersion();

} // namespace tarn::update
