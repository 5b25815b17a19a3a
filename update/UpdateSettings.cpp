/*
 * Settles which host and public key the update component is given, and supplies the web site and
 * the program's version. installationUpdateSource starts from the built-in pair and lets
 * readUpdateConfig replace either value from a file that passes the ownership checks. A refused
 * value is not reported: the one already held stays in force.
 */
#include "update/UpdateSettings.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <sys/stat.h>

namespace tarn::update {

namespace {

// A file or folder of `owner` that nobody else may change.
bool ownedAlone(const QByteArray& path, uid_t owner, bool folder)
{
    // lstat looks at a link itself, so a link fails both type tests instead of being judged by its
    // target.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return false;
    return st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool usableHost(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Plain http needs a loopback address in numbers; the name localhost is refused, since
    // QHostAddress parses addresses and looks no names up.
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback()));
}

} // namespace

UpdateSource builtInUpdateSource()
{
    return UpdateSource{DefaultHost, QByteArray::fromBase64(DefaultPublicKey.toLatin1())};
}

UpdateSource readUpdateConfig(const QString& path, const UpdateSource& fallback, uid_t owner)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // The folder counts too, because whoever may write it could put another file in this one's
    // place.
    if (!ownedAlone(folder, owner, true) || !ownedAlone(name, owner, false))
        return fallback;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    UpdateSource source = fallback;
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        // Splitting at the first equals sign leaves the one that ends the Base64 of 32 bytes
        // inside the value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Host and key are replaced independently, and a later valid line wins over an earlier
        // one.
        if (key.compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0 && usableHost(value)) {
            source.host = value;
        } else if (key.compare(QLatin1String("PublicKey"), Qt::CaseInsensitive) == 0) {
            const auto key32 = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (key32 && key32.decoded.size() == 32)
                source.publicKey = key32.decoded;
        }
    }
    return source;
}

UpdateSource installationUpdateSource(const PlatformServices& platform)
{
    // Only an installed program has a configuration folder of the computer.
    if (platform.customerIniFile.isEmpty())
        return builtInUpdateSource();
    const QString path = QFileInfo(platform.customerIniFile).absolutePath() + QLatin1Char('/') + InstallationUpdateFile;
    return readUpdateConfig(path, builtInUpdateSource());
}

QUrl makerWebSite(const SettingsStore* settings)
{
    const QString text = settings ? settings->read(SettingsSection, QStringLiteral("WebSite"), DefaultWebSite).trimmed() : DefaultWebSite;
    // A setting of blanks only is empty after trimming and gives the default, as does a null
    // `settings`.
    return QUrl(text.isEmpty() ? DefaultWebSite : text, QUrl::StrictMode);
}

Version programVersion()
{
    // The braces allow no narrowing, so a version number too big for 16 bits does not compile.
    return Version{TARN_VERSION_MAJOR, TARN_VERSION_MINOR, TARN_VERSION_PATCH};
}

QString programVersionText()
{
    return programVersion().text();
}

} // namespace tarn::update
