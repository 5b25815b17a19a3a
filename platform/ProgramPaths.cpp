/*
 * Works out where the program reads its data and where it writes, then hands those folders on.
 * detect() picks a build or an installed layout from what lies around the executable, and
 * applyTo() copies the result into the PlatformServices that the folder functions read later. A
 * field left empty there falls back to a place below programFolder, or for spreadsheets to the
 * user's cache. Two further functions deal with permissions: one makes a folder closed to other
 * users, the other tells beforehand whether Customer.ini can be replaced.
 */
#include "platform/ProgramPaths.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {

namespace {

const QString AppFolder = QStringLiteral("Tarnwick Remote");

QString clean(const QString& path)
{
    return QDir::cleanPath(path);
}

bool hasEntryNoCase(const QString& folder, const QString& name)
{
    // findFileNoCase() returns a path even when nothing matched, so the result itself has to be
    // tested.
    return QFileInfo::exists(findFileNoCase(folder, name));
}

} // namespace

ProgramPaths ProgramPaths::inFolder(const QString& folder)
{
    ProgramPaths p;
    p.layout = Layout::BuildFolder;
    p.programFolder = folder;
    // Found without regard to case when it is asked for (customerIniPath).
    p.customerIni.clear();
    p.reportsFolder = folder + QStringLiteral("/reports");
    p.backupFolder = folder + QStringLiteral("/backup");
    p.updatesFolder = folder + QStringLiteral("/Updates");
    return p;
}

ProgramPaths ProgramPaths::installed(const QString& prefix, const QString& documents, const QString& userData)
{
    // Cleaning drops a trailing slash; without it "/usr/" would miss the comparison with "/usr"
    // below.
    const QString root = clean(prefix);
    ProgramPaths p;
    p.layout = Layout::Installed;
    p.programFolder = root + QLatin1Char('/') + QLatin1String(InstalledDataFolder);
    // The file hierarchy's rule: the configuration of /usr is under /etc,
    // any other prefix keeps its own etc/.
    const QString etc = root == QLatin1String("/usr") ? QStringLiteral("/etc") : root + QStringLiteral("/etc");
    p.customerIni = clean(etc) + QStringLiteral("/tarnwick-remote/Customer.ini");
    const QString docs = clean(documents) + QLatin1Char('/') + AppFolder;
    p.reportsFolder = docs + QStringLiteral("/reports");
    p.backupFolder = docs + QStringLiteral("/backup");
    p.updatesFolder = clean(userData) + QLatin1Char('/') + AppFolder + QStringLiteral("/Updates");
    return p;
}

ProgramPaths ProgramPaths::detect(const QString& executableFolder)
{
    const QString folder = clean(executableFolder);
    // Tested before the installed layout, so a bin folder with its own help/ counts as a build
    // even beside an installed data folder.
    if (QFileInfo(folder + QStringLiteral("/help")).isDir() || hasEntryNoCase(folder, QStringLiteral("Customer.ini")))
        return inFolder(folder);
    const QFileInfo bin(folder);
    const QString prefix = clean(folder + QStringLiteral("/.."));
    if (bin.fileName() == QLatin1String("bin")
        && QFileInfo(prefix + QLatin1Char('/') + QLatin1String(InstalledDataFolder)).isDir()) {
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // An empty path would put the folders at "/Tarnwick Remote" in the file system's root.
        if (documents.isEmpty())
            documents = QDir::homePath();
        const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        return installed(prefix, documents, userData);
    }
    return inFolder(folder);
}

void ProgramPaths::applyTo(PlatformServices& platform) const
{
    // An empty customerIni is copied as it is: it makes customerIniPath() search programFolder and
    // customerIniWriteProblem() raise no objection. spreadsheetFolder is not touched.
    platform.programFolder = programFolder;
    platform.customerIniFile = customerIni;
    platform.reportsFolder = reportsFolder;
    platform.backupFolder = backupFolder;
    platform.updatesFolder = updatesFolder;
}

QString customerIniPath(const PlatformServices& platform)
{
    if (!platform.customerIniFile.isEmpty())
        return platform.customerIniFile;
    return findFileNoCase(platform.programFolder, QStringLiteral("Customer.ini"));
}

QString reportsFolder(const PlatformServices& platform)
{
    // The fallback is worked out at each call, so a PlatformServices with just programFolder set
    // is enough: "/b/bin" gives "/b/bin/reports".
    return platform.reportsFolder.isEmpty() ? platform.programFolder + QStringLiteral("/reports") : platform.reportsFolder;
}

QString backupFolder(const PlatformServices& platform)
{
    return platform.backupFolder.isEmpty() ? platform.programFolder + QStringLiteral("/backup") : platform.backupFolder;
}

QString updatesFolder(const PlatformServices& platform)
{
    return platform.updatesFolder.isEmpty() ? platform.programFolder + QStringLiteral("/Updates") : platform.updatesFolder;
}

QString spreadsheetFolder(const PlatformServices& platform)
{
    if (!platform.spreadsheetFolder.isEmpty())
        return platform.spreadsheetFolder;
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return clean(cache) + QLatin1Char('/') + AppFolder + QStringLiteral("/Spreadsheets");
}

void makePrivateFolder(const QString& folder)
{
    const QString path = clean(folder);
    const QByteArray name = QFile::encodeName(path);
    auto fail = [&path](int number, const QString& why) {
        throw Failure(number, QStringLiteral("The folder %1 cannot be used: %2").arg(path, why));
    };
    const QString parent = QFileInfo(path).absolutePath();
    // Parents get ordinary permissions; only the last folder is made private. mkpath() returns
    // just true or false, hence the fixed error number.
    if (!QDir().mkpath(parent))
        fail(EACCES, QStringLiteral("its parent folder cannot be made"));
    // Creating first and examining only on EEXIST leaves no gap between a check and the creation,
    // and a new folder is never open to others, even briefly.
    if (::mkdir(name.constData(), 0700) == 0)
        return;
    if (errno != EEXIST)
        fail(errno, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // lstat() does not follow a symbolic link, so a link to a folder fails the S_ISDIR test below.
    if (::lstat(name.constData(), &st) != 0)
        fail(errno, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        fail(ENOTDIR, QStringLiteral("it is not a folder"));
    // Checked before chmod(), which for root would succeed on another user's folder too.
    if (st.st_uid != ::geteuid())
        fail(EACCES, QStringLiteral("it belongs to another user"));
    // The mask takes in the set-id and sticky bits, so 02700 is reset just as 0755 is, while
    // exactly 0700 skips the call.
    if ((st.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        fail(errno, QString::fromLocal8Bit(std::strerror(errno)));
}

QString customerIniWriteProblem(const PlatformServices& platform)
{
    // A program folder's file: the rewrite reports its own failure, as it
    // always has.
    if (platform.customerIniFile.isEmpty())
        return QString();
    // The computer's file is replaced whole (written beside it, then renamed
    // over it), so its folder must be writable too.
    const QString path = customerIniPath(platform);
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // A missing file passes when its folder is writable, since the rewrite can create it. An
    // existing file must be writable as well, although a rename alone would need only the folder's
    // permission.
    if (folder.isDir() && folder.isWritable() && (!file.exists() || file.isWritable()))
        return QString();
    return QStringLiteral("The network settings of this computer are kept in %1, which only an administrator "
                          "can change.\r\nAsk an administrator to set the polling rate and ping time-out there "
                          "(or to let you write that file and its folder).")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace tarn
