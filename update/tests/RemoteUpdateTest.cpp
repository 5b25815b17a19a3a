// The update component against a local HTTP server: good and tampered
// updates, server failures, time-outs and Cancel.
#include "UpdateFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace tarn::update;
using namespace tarn::update::testing;

namespace {

class UpdateCheck : public ::testing::Test {
protected:
    UpdateCheck() : update(launcher), log(update)
    {
        launcher.installed.insert(QStringLiteral("xdg-open"), QStringLiteral("/usr/bin/xdg-open"));
        update.remotehost = server.host();
        update.publicKey = publicKeyOf(makerKey());
        update.timeoutMs = 3000; // the time-out cases shorten it
    }
    // Offers `bytes` as `info` on the server.
    void offer(const QByteArray& bytes, const UpdateInfo& info, UpdateServer::Mode mode = UpdateServer::Mode::Whole)
    {
        server.answer(InfoPath, {200, "OK", makeDocument(info, makerKey())});
        server.answer(QStringLiteral("/Downloads/") + info.file, {200, "OK", bytes, mode});
    }
    bool settled()
    {
        return QTest::qWaitFor([&] { return update.Activity() == RemoteUpdate::Idle; }, 5000);
    }
    void check()
    {
        update.CheckUpdate();
        ASSERT_TRUE(settled());
    }
    QStringList folderFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    UpdateServer server;
    tarn::testing::FakeLauncher launcher;
    RemoteUpdate update;
    EventLog log;
    QTemporaryDir folder;
};

} // namespace

TEST(UpdateVersion, ReadsThreeNumbersAndWritesThemAsTheWindowsDo)
{
    const struct {
        const char* text;
        std::optional<Version> version;
    } cases[] = {
        {"1.0.5", Version{1, 0, 5}},
        {"1.0.5.", Version{1, 0, 5}},
        {"2.10.3", Version{2, 10, 3}},
        {"1.0", std::nullopt},
        {"1.0.5.6", std::nullopt},
        {"1..5", std::nullopt},
        {"a.b.c", std::nullopt},
        {"-1.0.0", std::nullopt},
        {"1.0.40000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseVersion(QString::fromLatin1(c.text)), c.version) << c.text;
    EXPECT_EQ((Version{1, 0, 4}).text(), QStringLiteral("1.04"));
    EXPECT_EQ((Version{2, 10, 3}).text(), QStringLiteral("2.103"));
    EXPECT_LT((Version{1, 0, 4}), (Version{1, 1, 0}));
    EXPECT_LT((Version{0, 9, 9}), (Version{1, 0, 4}));
}

TEST_F(UpdateCheck, GoodUpdateArrivesIsCheckedAndHandedToTheDesktop)
{
    const QByteArray bytes = packageBytes(300000);
    offer(bytes, infoFor(bytes));
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::NoUpdateInformation);

    update.CheckUpdate();
    EXPECT_EQ(update.Activity(), RemoteUpdate::FetchingInformation);
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::StillChecking);
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("http 200 OK (activity 1)"), QStringLiteral("info 1.1.0")}));
    const UpdateInfo& info = update.Info();
    EXPECT_EQ(info.name, QStringLiteral("Tarnwick Remote"));
    EXPECT_EQ(info.date, QStringLiteral("3-1-2027"));
    EXPECT_EQ(info.description, QStringLiteral("Faster polling.\nNew report layout."));
    EXPECT_EQ(info.file, QStringLiteral("tarnwick-remote_1.1.0.deb"));
    EXPECT_EQ(info.size, 300000);
    EXPECT_EQ(server.requests, QStringList{InfoPath});

    log.events.clear();
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::DownloadStarted);
    EXPECT_EQ(update.Activity(), RemoteUpdate::Downloading);
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::AlreadyDownloading);
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("http 200 OK (activity 2)"), QStringLiteral("complete")}));
    ASSERT_FALSE(log.progress.isEmpty());
    for (qsizetype i = 1; i < log.progress.size(); ++i)
        EXPECT_GT(log.progress[i][0], log.progress[i - 1][0]);
    EXPECT_EQ(log.progress.last()[0], 300000);
    EXPECT_EQ(log.progress.last()[1], 100);
    EXPECT_GT(log.progress.last()[2], 0);

    const QString file = folder.filePath(info.file);
    EXPECT_EQ(folderFiles(), QStringList{info.file});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    EXPECT_TRUE(update.RunUpdate());
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].program, QStringLiteral("/usr/bin/xdg-open"));
    EXPECT_EQ(launcher.started[0].arguments, QStringList{file});
}

TEST_F(UpdateCheck, AnInstallerProgramIsStartedItselfWithoutAShell)
{
    const QByteArray bytes = packageBytes(5000, QByteArrayLiteral("\x7f"
                                                                  "ELF\x02\x01\x01"));
    offer(bytes, infoFor(bytes, QStringLiteral("1.1.0"), QStringLiteral("tarnwick-setup")));
    check();
    update.DownloadUpdate(folder.path());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(log.events.contains(QStringLiteral("complete")));

    EXPECT_TRUE(update.RunUpdate());
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].program, folder.filePath(QStringLiteral("tarnwick-setup")));
    EXPECT_TRUE(launcher.started[0].arguments.isEmpty());
    EXPECT_TRUE(QFileInfo(launcher.started[0].program).isExecutable());
}

TEST_F(UpdateCheck, UpdateInformationThatCannotBeTrustedOffersNothing)
{
    const QByteArray bytes = packageBytes(1000);
    const QByteArray good = makeDocument(infoFor(bytes), makerKey());
    QJsonObject tampered = QJsonDocument::fromJson(good).object();
    tampered[QStringLiteral("update")] = tampered[QStringLiteral("update")].toString().replace(QStringLiteral("1.1.0"), QStringLiteral("9.1.0"));

    const struct {
        const char* what;
        QByteArray document;
        const char* says;
    } cases[] = {
        {"signed with another key", makeDocument(infoFor(bytes), otherKey()), "not signed by the maker"},
        {"changed after signing", QJsonDocument(tampered).toJson(), "not signed by the maker"},
        {"not a document", "<html>Welcome</html>", "not a valid document"},
        {"no signature", R"({"format":1,"update":"{}"})", "not a valid document"},
        {"a version of two numbers", makeDocument(infoFor(bytes, QStringLiteral("1.1")), makerKey()), "no valid \"version\""},
        {"a file outside the download folder", makeDocument(infoFor(bytes, QStringLiteral("1.1.0"), QStringLiteral("../../.bashrc")), makerKey()), "no valid \"file\""},
        {"a hidden file", makeDocument(infoFor(bytes, QStringLiteral("1.1.0"), QStringLiteral(".profile")), makerKey()), "no valid \"file\""},
    };
    for (const auto& c : cases) {
        log.events.clear();
        log.descriptions.clear();
        server.answer(InfoPath, {200, "OK", c.document});
        check();
        EXPECT_EQ(log.events, (QStringList{QStringLiteral("http 200 OK (activity 1)"), QStringLiteral("failed")})) << c.what;
        EXPECT_TRUE(log.descriptions.value(0).contains(QLatin1String(c.says))) << c.what << ": " << log.descriptions.value(0).toStdString();
        EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::NoUpdateInformation) << c.what;
    }
}

TEST_F(UpdateCheck, ServerFailuresWhileChecking)
{
    update.remotehost = server.host();
    update.CheckUpdate(); // nothing on offer: 404
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.events, QStringList{QStringLiteral("http 404 Not Found (activity 1)")});

    log.events.clear();
    update.remotehost = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    check();
    EXPECT_EQ(log.events, QStringList{QStringLiteral("connection %1").arg(QNetworkReply::ConnectionRefusedError)});

    log.events.clear();
    log.descriptions.clear();
    update.remotehost = server.host();
    server.answer(InfoPath, {200, "OK", "", UpdateServer::Mode::Silent});
    update.timeoutMs = 400;
    check();
    EXPECT_EQ(log.events, QStringList{QStringLiteral("connection %1").arg(QNetworkReply::TimeoutError)});
    EXPECT_TRUE(log.descriptions.value(0).contains(QLatin1String("did not answer within 0.4 seconds")));

    // Plain HTTP only to this computer.
    log.events.clear();
    for (const char* host : {"http://192.0.2.7", "ftp://127.0.0.1", "updates.example.com", ""}) {
        update.remotehost = QString::fromLatin1(host);
        update.CheckUpdate();
        EXPECT_EQ(update.Activity(), RemoteUpdate::Idle) << host;
    }
    EXPECT_EQ(log.events, QStringList(4, QStringLiteral("failed")));
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(UpdateCheck, DownloadsThatDoNotMatchAreDeletedAndNeverRun)
{
    const QByteArray bytes = packageBytes(200000);
    QByteArray otherBytes = bytes;
    otherBytes[100000] = 'X';
    const QString refused = QStringLiteral("connection %1").arg(QNetworkReply::RemoteHostClosedError);
    const struct {
        const char* what;
        QByteArray served;
        UpdateServer::Answer answer;
        QString event;
        const char* says;
    } cases[] = {
        {"wrong hash", otherBytes, {200, "OK", otherBytes}, QStringLiteral("failed"), "SHA-256"},
        {"shorter than signed", bytes.left(150000), {200, "OK", bytes.left(150000)}, QStringLiteral("failed"), "150000 bytes instead of the 200000"},
        {"longer than signed", bytes + "more", {200, "OK", bytes + "more"}, QStringLiteral("failed"), "larger than the 200000 bytes"},
        {"truncated", bytes, {200, "OK", bytes, UpdateServer::Mode::Truncated}, refused, ""},
        {"not found", bytes, {404, "Not Found", "gone"}, QStringLiteral("http 404 Not Found (activity 2)"), ""},
        {"stalled", bytes, {200, "OK", bytes, UpdateServer::Mode::Stalled}, QStringLiteral("connection %1").arg(QNetworkReply::TimeoutError), "did not answer"},
    };
    for (const auto& c : cases) {
        const UpdateInfo info = infoFor(bytes);
        server.answer(InfoPath, {200, "OK", makeDocument(info, makerKey())});
        server.answer(QStringLiteral("/Downloads/") + info.file, c.answer);
        check();
        log.events.clear();
        log.descriptions.clear();
        update.timeoutMs = c.answer.mode == UpdateServer::Mode::Stalled ? 400 : 3000;
        ASSERT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::DownloadStarted) << c.what;
        ASSERT_TRUE(settled()) << c.what;
        EXPECT_TRUE(log.events.contains(c.event)) << c.what << ": " << log.events.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(log.events.contains(QStringLiteral("complete"))) << c.what;
        EXPECT_TRUE(log.descriptions.join(QLatin1Char('\n')).contains(QLatin1String(c.says))) << c.what;
        EXPECT_TRUE(folderFiles().isEmpty()) << c.what << ": " << folderFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(update.RunUpdate()) << c.what;
    }
    EXPECT_TRUE(launcher.started.isEmpty());
}

TEST_F(UpdateCheck, CancelDuringTheDownloadLeavesNothing)
{
    const QByteArray bytes = packageBytes(400000);
    offer(bytes, infoFor(bytes), UpdateServer::Mode::Stalled);
    check();
    log.events.clear();
    update.DownloadUpdate(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.progress.isEmpty(); }, 5000));
    EXPECT_FALSE(folderFiles().isEmpty()); // the part already received

    update.Cancel();
    EXPECT_EQ(update.Activity(), RemoteUpdate::Idle);
    EXPECT_TRUE(folderFiles().isEmpty());
    QTest::qWait(200);
    EXPECT_TRUE(log.events.isEmpty()) << log.events.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(update.RunUpdate());

    // A new download after a cancel works.
    server.answer(QStringLiteral("/Downloads/") + update.Info().file, {200, "OK", bytes});
    update.DownloadUpdate(folder.path());
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.events.last(), QStringLiteral("complete"));
}

TEST_F(UpdateCheck, AFileChangedAfterTheDownloadIsNotRun)
{
    const QByteArray bytes = packageBytes(4000);
    offer(bytes, infoFor(bytes));
    check();
    update.DownloadUpdate(folder.path());
    ASSERT_TRUE(settled());
    const QString file = update.downloadedFile();
    ASSERT_FALSE(file.isEmpty());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(10);
        f.write("evil");
    }
    EXPECT_FALSE(update.RunUpdate());
    EXPECT_TRUE(launcher.started.isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(log.events.last(), QStringLiteral("failed"));
}
