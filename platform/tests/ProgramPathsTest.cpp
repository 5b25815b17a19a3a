#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using tarn::PlatformServices;
using tarn::ProgramPaths;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// A build's program folder: everything in the executable's folder, as the
// program and its tests have always had it.
TEST(ProgramPaths, BuildFolderKeepsEverythingInTheProgramFolder)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("build/bin");
    touch(bin + "/CUSTOMER.INI");
    const ProgramPaths p = ProgramPaths::detect(bin);
    EXPECT_EQ(p.layout, ProgramPaths::Layout::BuildFolder);

    PlatformServices platform;
    p.applyTo(platform);
    EXPECT_EQ(platform.programFolder, bin);
    // Found without regard to letter case, as the program always has.
    EXPECT_EQ(tarn::customerIniPath(platform), bin + "/CUSTOMER.INI");
    EXPECT_EQ(tarn::reportsFolder(platform), bin + "/reports");
    EXPECT_EQ(tarn::backupFolder(platform), bin + "/backup");
    EXPECT_EQ(tarn::updatesFolder(platform), bin + "/Updates");

    // Services that name only a program folder (the tests' fixture) get the same.
    PlatformServices plain;
    plain.programFolder = bin;
    EXPECT_EQ(tarn::customerIniPath(plain), bin + "/CUSTOMER.INI");
    EXPECT_EQ(tarn::backupFolder(plain), bin + "/backup");
    EXPECT_EQ(tarn::reportsFolder(plain), bin + "/reports");
    EXPECT_EQ(tarn::updatesFolder(plain), bin + "/Updates");
    EXPECT_EQ(tarn::customerIniWriteProblem(plain), QString()) << "a build's rewrite reports its own failures";

    // A build folder with help/ but no Customer.ini yet is still one.
    QDir().mkpath(dir.filePath("other/bin/help"));
    EXPECT_EQ(ProgramPaths::detect(dir.filePath("other/bin")).layout, ProgramPaths::Layout::BuildFolder);
}

TEST(ProgramPaths, InstalledUnderAPrefixWritesOnlyIntoTheUsersFolders)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath("opt-root");
    QDir().mkpath(prefix + "/bin");
    QDir().mkpath(prefix + "/share/tarnwick-remote/help");
    const ProgramPaths p = ProgramPaths::detect(prefix + "/bin");
    ASSERT_EQ(p.layout, ProgramPaths::Layout::Installed);
    EXPECT_EQ(p.programFolder, prefix + "/share/tarnwick-remote");
    EXPECT_EQ(p.customerIni, prefix + "/etc/tarnwick-remote/Customer.ini");
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(p.reportsFolder, QDir::cleanPath(docs) + "/Tarnwick Remote/reports");
    EXPECT_EQ(p.backupFolder, QDir::cleanPath(docs) + "/Tarnwick Remote/backup");
    EXPECT_TRUE(p.updatesFolder.endsWith("/Tarnwick Remote/Updates"));
    EXPECT_FALSE(p.updatesFolder.startsWith(prefix));

    PlatformServices platform;
    p.applyTo(platform);
    EXPECT_EQ(tarn::customerIniPath(platform), prefix + "/etc/tarnwick-remote/Customer.ini");
    EXPECT_EQ(tarn::backupFolder(platform), p.backupFolder);

    // /usr keeps its configuration in /etc; other prefixes in their own etc/.
    EXPECT_EQ(ProgramPaths::installed("/usr", "/home/op/Documents", "/home/op/.local/share").customerIni,
              "/etc/tarnwick-remote/Customer.ini");
    EXPECT_EQ(ProgramPaths::installed("/usr/local/", "/d", "/u").customerIni,
              "/usr/local/etc/tarnwick-remote/Customer.ini");
    const ProgramPaths usr = ProgramPaths::installed("/usr", "/home/op/Documents", "/home/op/.local/share");
    EXPECT_EQ(usr.programFolder, "/usr/share/tarnwick-remote");
    EXPECT_EQ(usr.backupFolder, "/home/op/Documents/Tarnwick Remote/backup");
    EXPECT_EQ(usr.updatesFolder, "/home/op/.local/share/Tarnwick Remote/Updates");

    // A folder that is neither stays a program folder.
    EXPECT_EQ(ProgramPaths::detect(dir.filePath("nowhere")).layout, ProgramPaths::Layout::BuildFolder);
}

TEST(ProgramPaths, CustomerIniThatTheUserMayNotWriteIsForAnAdministrator)
{
    QTemporaryDir dir;
    const QString etc = dir.filePath("etc/tarnwick-remote");
    touch(etc + "/Customer.ini");
    PlatformServices platform;
    platform.programFolder = dir.filePath("share");
    platform.customerIniFile = etc + "/Customer.ini";
    EXPECT_EQ(tarn::customerIniWriteProblem(platform), QString());

    // Its folder is gone (an installation without its etc/ folder).
    PlatformServices missing;
    missing.customerIniFile = dir.filePath("gone/tarnwick-remote/Customer.ini");
    EXPECT_TRUE(tarn::customerIniWriteProblem(missing).contains("only an administrator can change"));

    if (geteuid() == 0)
        GTEST_SKIP() << "the administrator may write every file";
    // The file may be written but not replaced: its folder is closed.
    QFile::setPermissions(etc, QFile::ReadOwner | QFile::ExeOwner);
    const QString problem = tarn::customerIniWriteProblem(platform);
    QFile::setPermissions(etc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(problem.contains(etc + "/Customer.ini")) << problem.toStdString();
    EXPECT_TRUE(problem.contains("only an administrator can change")) << problem.toStdString();
    // A program folder's file is left to the rewrite, which reports its own failure.
    PlatformServices build;
    build.programFolder = etc;
    QFile::setPermissions(etc, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(tarn::customerIniWriteProblem(build), QString());
    QFile::setPermissions(etc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Spreadsheet exports go to a folder of the user's own: by default under
// the user's cache folder, made 0700 (an existing one is set to 0700); a
// symbolic link or a file in its place is refused.
TEST(ProgramPaths, TheSpreadsheetFolderIsTheUsersOwn)
{
    QTemporaryDir dir;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    PlatformServices platform;
    EXPECT_EQ(tarn::spreadsheetFolder(platform), dir.filePath("cache/Tarnwick Remote/Spreadsheets"));
    qputenv("XDG_CACHE_HOME", oldCache);
    if (oldCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    platform.spreadsheetFolder = dir.filePath("mine/Spreadsheets");
    EXPECT_EQ(tarn::spreadsheetFolder(platform), dir.filePath("mine/Spreadsheets"));

    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto mode = [](const QString& path) { return QFileInfo(path).permissions() & 0x7077; };
    const QString folder = tarn::spreadsheetFolder(platform);
    ASSERT_NO_THROW(tarn::makePrivateFolder(folder));
    EXPECT_EQ(mode(folder), privateOnly);
    ASSERT_TRUE(QFile::setPermissions(folder, privateOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_NO_THROW(tarn::makePrivateFolder(folder));
    EXPECT_EQ(mode(folder), privateOnly);

    ASSERT_TRUE(QFile::link(folder, dir.filePath("link")));
    EXPECT_THROW(tarn::makePrivateFolder(dir.filePath("link")), tarn::Failure);
    touch(dir.filePath("file"));
    EXPECT_THROW(tarn::makePrivateFolder(dir.filePath("file")), tarn::Failure);
}
