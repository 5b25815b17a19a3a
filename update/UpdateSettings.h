#pragma once
// Where the update check looks and whom it trusts, the maker's web site, and
// the program's own version.
//
// The update host and the maker's public key decide which installer the
// program offers to run, so they are not the user's to choose: they are
// built into the program, and an installation may name others only in its
// own configuration under etc, beside the computer's Customer.ini
// (update.conf, which must belong to root and be writable by root alone):
//   Host = https://updates.example.com
//   PublicKey = <Base64 of the maker's 32-byte Ed25519 public key>
// The user's settings file only names the maker's web site (section
// "Update", key "WebSite"), which is opened in the desktop's browser.
#include "update/RemoteUpdate.h"
#include "update/UpdateDocument.h"

#include <QString>
#include <QUrl>
#include <sys/types.h>

namespace tarn {
class SettingsStore;
struct PlatformServices;
} // namespace tarn

namespace tarn::update {

inline const QString SettingsSection = QStringLiteral("Update");
inline const QString DefaultHost = QStringLiteral("https://www.brandvale.com");
inline const QString DefaultWebSite = QStringLiteral("https://www.brandvale.com");
inline const QString DefaultPublicKey = QStringLiteral("DvLlJWd5TrlYuwwu5NhDJYmuExpgcOxgdh5Hy5AnaZU=");
inline const QString InstallationUpdateFile = QStringLiteral("update.conf");

// The maker's host and key as built into the program.
UpdateSource builtInUpdateSource();
// The update source of this installation: the built-in one, with the
// values of update.conf beside the installed Customer.ini where that file
// is trusted (see readUpdateConfig). A build's program folder has no such
// file.
UpdateSource installationUpdateSource(const PlatformServices& platform);
// Reads an update.conf over `fallback`. The file is used only when it and
// its folder belong to `owner` (root in the program) and nobody else may
// write them, and it is a plain file (not a link); otherwise, or when it is
// missing, `fallback` is returned as it is. A PublicKey that is not 32
// bytes of Base64 is ignored; so is a Host the component would refuse.
UpdateSource readUpdateConfig(const QString& path, const UpdateSource& fallback, uid_t owner = 0);

QUrl makerWebSite(const SettingsStore* settings);

// Major, minor and revision of this build (the project's version), and
// the same as text ("1.0.0"): the one version the about box, the update
// windows, --version and the package show.
Version programVersion();
QString programVersionText();

} // namespace tarn::update
