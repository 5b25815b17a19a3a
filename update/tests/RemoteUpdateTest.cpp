// The update component against a local HTTP server: good and tampered
// updates, server failures, time-outs and Cancel.
#include "UpdateFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace tarn::update;
using namespace tarn::update::testing;

namespace {

// Joins a local server, a fake launcher, the component, a log of its signals and a temporary
// download folder. Each test states what the server answers, lets the component work until it is
// idle and then compares the log, the folder and the programs started.
class UpdateCheck : public ::testing::Test {
protected:
    UpdateCheck() : update(launcher, testSource(server)), log(update)
    {
        // RunUpdate hands a package to this program, so the launcher has to find it.
        launcher.installed.insert(QStringLiteral("xdg-open"), QStringLiteral("/usr/bin/xdg-open"));
        update.timeoutMs = 3000; // the time-out cases shorten it
    }
    // Offers `bytes` as `info` on the server.
    void offer(const QByteArray& bytes, const UpdateInfo& info, UpdateServer::Mode mode = UpdateServer::Mode::Whole)
    {
        // The information is always sent whole; `mode` affects only the file, so a test can
        // disturb the download without disturbing the check.
        server.answer(InfoPath, {200, "OK", makeDocument(info, makerKey())});
        server.answer(QStringLiteral("/Downloads/") + info.file, {200, "OK", bytes, mode});
    }
    // Runs the event loop until the component is idle. The 5 seconds exceed the 3 second time-out
    // set above, so a request that times out also settles, and false means that the component
    // hangs.
    bool settled()
    {
        return QTest::qWaitFor([&] { return update.Activity() == RemoteUpdate::Idle; }, 5000);
    }
    void check()
    {
        // The assertion inside leaves only this helper, not the test that called it.
        update.CheckUpdate();
        ASSERT_TRUE(settled());
    }
    // Hidden files are listed too, so a partial download left under a dotted name would be
    // noticed.
    QStringList folderFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // The order matters: the component is built from the server and the launcher, and the log from
    // the component. Destruction runs the other way round, so nothing outlives what it refers to.
    UpdateServer server;
    tarn::testing::FakeLauncher launcher;
    RemoteUpdate update;
    EventLog log;
    QTemporaryDir folder;
};

} // namespace

TEST(UpdateVersion, ReadsThreeNumbersAndWritesThemAsTheWindowsDo)
{
    // Exactly three numbers are required. One trailing dot is tolerated, while a missing, fourth,
    // empty, negative or non-numeric part is refused, and so is a number as large as 40000.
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
    // Written as the package and --version write a version.
    EXPECT_EQ((Version{1, 0, 4}).text(), QStringLiteral("1.0.4"));
    EXPECT_EQ((Version{2, 10, 3}).text(), QStringLiteral("2.10.3"));
    // The first number that differs decides: 0.9.9 is below 1.0.4 although both of its later
    // numbers are larger.
    EXPECT_LT((Version{1, 0, 4}), (Version{1, 1, 0}));
    EXPECT_LT((Version{0, 9, 9}), (Version{1, 0, 4}));
}

// Follows one update through its whole life, from the refusal to download before any check to the
// start of the received file.
TEST_F(UpdateCheck, GoodUpdateArrivesIsCheckedAndHandedToTheDesktop)
{
    const QByteArray bytes = packageBytes(300000);
    offer(bytes, infoFor(bytes));
    // Nothing has been checked yet, so there is no offer to download.
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::NoUpdateInformation);

    update.CheckUpdate();
    EXPECT_EQ(update.Activity(), RemoteUpdate::FetchingInformation);
    // The request is refused while the information is still on its way, and the running check goes
    // on undisturbed.
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::StillChecking);
    ASSERT_TRUE(settled());
    // The activity in the log is the one at the moment of the signal: 1 while fetching the
    // information, 2 while downloading. frmCheckUpdate::HTTPStatus relies on it to tell the two
    // apart.
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("http 200 OK (activity 1)"), QStringLiteral("info 1.1.0")}));
    const UpdateInfo& info = update.Info();
    EXPECT_EQ(info.name, QStringLiteral("Tarnwick Remote"));
    EXPECT_EQ(info.date, QStringLiteral("3-1-2027"));
    EXPECT_EQ(info.description, QStringLiteral("Faster polling.\nNew report layout."));
    EXPECT_EQ(info.file, QStringLiteral("tarnwick-remote_1.1.0.deb"));
    EXPECT_EQ(info.size, 300000);
    // The two refused downloads must not have sent a request of their own.
    EXPECT_EQ(server.requests, QStringList{InfoPath});

    log.events.clear();
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::DownloadStarted);
    EXPECT_EQ(update.Activity(), RemoteUpdate::Downloading);
    // A second request neither restarts nor doubles the transfer; the log below has a single
    // completion.
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::AlreadyDownloading);
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("http 200 OK (activity 2)"), QStringLiteral("complete")}));
    ASSERT_FALSE(log.progress.isEmpty());
    // The byte count has to grow with every report, so a repeated one would fail here.
    for (qsizetype i = 1; i < log.progress.size(); ++i)
        EXPECT_GT(log.progress[i][0], log.progress[i - 1][0]);
    // The three numbers of an entry are the bytes received, the percentage and the rate. The last
    // report must reach the full size.
    EXPECT_EQ(log.progress.last()[0], 300000);
    EXPECT_EQ(log.progress.last()[1], 100);
    EXPECT_GT(log.progress.last()[2], 0);

    const QString file = folder.filePath(info.file);
    // Only the final name may be left, without any temporary file beside it.
    EXPECT_EQ(folderFiles(), QStringList{info.file});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);

    // The package is not a program itself, so xdg-open is started with the file's path as its only
    // argument.
    EXPECT_TRUE(update.RunUpdate());
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].program, QStringLiteral("/usr/bin/xdg-open"));
    EXPECT_EQ(launcher.started[0].arguments, QStringList{file});
}

TEST_F(UpdateCheck, AnInstallerProgramIsStartedItselfWithoutAShell)
{
    // The bytes begin with the magic number of an ELF program. The literal is split after \x7f
    // because the E that follows would otherwise be read as another hexadecimal digit.
    const QByteArray bytes = packageBytes(5000, QByteArrayLiteral("\x7f"
                                                                  "ELF\x02\x01\x01"));
    offer(bytes, infoFor(bytes, QStringLiteral("1.1.0"), QStringLiteral("tarnwick-setup")));
    check();
    update.DownloadUpdate(folder.path());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(log.events.contains(QStringLiteral("complete")));

    EXPECT_TRUE(update.RunUpdate());
    ASSERT_EQ(launcher.started.size(), 1);
    // The file is the program and gets no arguments; xdg-open stays out of it although the
    // launcher knows it.
    EXPECT_EQ(launcher.started[0].program, folder.filePath(QStringLiteral("tarnwick-setup")));
    EXPECT_TRUE(launcher.started[0].arguments.isEmpty());
    // A newly written file normally lacks the execute permission, so RunUpdate must see to it
    // before the start.
    EXPECT_TRUE(QFileInfo(launcher.started[0].program).isExecutable());
}

TEST_F(UpdateCheck, UpdateInformationThatCannotBeTrustedOffersNothing)
{
    const QByteArray bytes = packageBytes(1000);
    const QByteArray good = makeDocument(infoFor(bytes), makerKey());
    QJsonObject tampered = QJsonDocument::fromJson(good).object();
    // The signed part is a string that itself contains JSON. Changing the version inside it while
    // keeping the old signature gives a well-formed document whose signature no longer fits.
    tampered[QStringLiteral("update")] = tampered[QStringLiteral("update")].toString().replace(QStringLiteral("1.1.0"), QStringLiteral("9.1.0"));

    // The last three documents carry a proper signature of the maker, so they show that the
    // contents are checked as well. The file names matter because the name is joined to the
    // download folder.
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
        // The server answers 200 in every case, so the refusal comes from the document alone.
        server.answer(InfoPath, {200, "OK", c.document});
        check();
        EXPECT_EQ(log.events, (QStringList{QStringLiteral("http 200 OK (activity 1)"), QStringLiteral("failed")})) << c.what;
        // value(0) gives an empty string when nothing was logged, so a missing description fails
        // the expectation instead of reading past the end.
        EXPECT_TRUE(log.descriptions.value(0).contains(QLatin1String(c.says))) << c.what << ": " << log.descriptions.value(0).toStdString();
        // A refused document must not leave an offer behind that could be downloaded.
        EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::NoUpdateInformation) << c.what;
    }
}

TEST_F(UpdateCheck, ServerFailuresWhileChecking)
{
    // An HTTP error is reported by its status alone; no "failed" follows it, so the window shows
    // one message and not two.
    update.CheckUpdate(); // nothing on offer: 404
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.events, QStringList{QStringLiteral("http 404 Not Found (activity 1)")});

    // A component per host, as the program makes one per check window.
    auto checkOn = [&](const QString& host) {
        // The log is made after the component and therefore destroyed before it.
        auto other = std::make_unique<RemoteUpdate>(launcher, UpdateSource{host, publicKeyOf(makerKey())});
        auto events = std::make_unique<EventLog>(*other);
        other->CheckUpdate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return other->Activity() == RemoteUpdate::Idle; }, 5000));
        return events->events;
    };
    // Nothing listens on that port, so the connection is refused and no HTTP status is ever seen.
    EXPECT_EQ(checkOn(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())),
              QStringList{QStringLiteral("connection %1").arg(QNetworkReply::ConnectionRefusedError)});

    log.events.clear();
    log.descriptions.clear();
    // The server takes the request but sends nothing, so only the silence time-out can end it. It
    // is cut to 400 milliseconds, which the message states as 0.4 seconds.
    server.answer(InfoPath, {200, "OK", "", UpdateServer::Mode::Silent});
    update.timeoutMs = 400;
    check();
    EXPECT_EQ(log.events, QStringList{QStringLiteral("connection %1").arg(QNetworkReply::TimeoutError)});
    EXPECT_TRUE(log.descriptions.value(0).contains(QLatin1String("did not answer within 0.4 seconds")));

    // Plain HTTP only to this computer.
    for (const char* host : {"http://192.0.2.7", "ftp://127.0.0.1", "updates.example.com", ""})
        EXPECT_EQ(checkOn(QString::fromLatin1(host)), QStringList{QStringLiteral("failed")}) << host;
    // The two are the check answered with 404 and the one left unanswered.
    EXPECT_EQ(server.requests.size(), 2);
}

// A server that sends a byte now and then cannot hold the check open: the
// information must be all there within its limit, a download must go at
// least at the stated rate. The limits of the program are 30 seconds and
// 30 seconds plus the size at 8 KiB a second.
TEST_F(UpdateCheck, ATricklingServerMeetsTheTimeLimits)
{
    EXPECT_EQ(update.timeoutMs, 3000);
    // A fresh component shows the program's own limits, since the fixture has already shortened
    // those of `update`.
    RemoteUpdate defaults(launcher, testSource(server));
    EXPECT_EQ(defaults.timeoutMs, 30000);
    EXPECT_EQ(defaults.informationLimitMs, 30000);
    // 819200 bytes at 8192 bytes a second take 100 seconds, which come on top of the fixed 30.
    EXPECT_EQ(defaults.downloadLimitMs(819200), 30000 + 100000);

    const QByteArray bytes = packageBytes(2000);
    const UpdateInfo info = infoFor(bytes);
    server.trickleMs = 50; // well inside the silence time-out
    server.answer(InfoPath, {200, "OK", makeDocument(info, makerKey()), UpdateServer::Mode::Trickle});
    // Every piece that arrives restarts the silence time-out, so only this limit on the whole
    // answer can stop a server that keeps sending.
    update.informationLimitMs = 600;
    check();
    EXPECT_EQ(log.events, QStringList{QStringLiteral("connection %1").arg(QNetworkReply::TimeoutError)});
    EXPECT_TRUE(log.descriptions.value(0).contains(QLatin1String("did not send the update information within 0.6 seconds")))
        << log.descriptions.value(0).toStdString();
    // The part that did arrive must not count as information.
    EXPECT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::NoUpdateInformation);

    // The information whole, the download trickling.
    offer(bytes, info, UpdateServer::Mode::Trickle);
    // The 600 milliseconds still apply, but a document sent in one go easily meets them.
    check();
    ASSERT_TRUE(log.events.contains(QStringLiteral("info 1.1.0")));
    log.events.clear();
    log.descriptions.clear();
    // The limit is the grace time plus the size over the rate: 300 ms + 2000 / 10000 s = 300 + 200
    // = 500 ms.
    update.downloadGraceMs = 300;
    update.minimumBytesPerSecond = 10000; // 2000 bytes: 0.5 seconds in all
    ASSERT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::DownloadStarted);
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.events, QStringList{QStringLiteral("connection %1").arg(QNetworkReply::TimeoutError)});
    EXPECT_TRUE(log.descriptions.value(0).contains(QLatin1String("sent the update too slowly")))
        << log.descriptions.value(0).toStdString();
    EXPECT_TRUE(log.descriptions.value(0).contains(QLatin1String("of 2000 bytes in 0.5 seconds (at least 10000 bytes a second")))
        << log.descriptions.value(0).toStdString();
    // What had been received until then is removed again.
    EXPECT_TRUE(folderFiles().isEmpty());
}

// A signed document is good for 30 days after it was issued: an older one
// (an update with a known flaw, served again) is refused, and so is one
// issued ahead of this computer's clock or without an issue moment.
TEST_F(UpdateCheck, AnOldDocumentIsRefused)
{
    const QByteArray bytes = packageBytes(1000);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Taken apart, stripped of its issue moment and signed again with the maker's key. Without the
    // new signature it would be refused for that reason, and the missing moment would never be
    // looked at.
    QJsonObject unissued = QJsonDocument::fromJson(makeDocument(infoFor(bytes), makerKey())).object();
    {
        QJsonObject record = QJsonDocument::fromJson(unissued[QStringLiteral("update")].toString().toUtf8()).object();
        record.remove(QStringLiteral("issued"));
        const QByteArray text = QJsonDocument(record).toJson();
        unissued[QStringLiteral("update")] = QString::fromUtf8(text);
        // The signature has to cover exactly the bytes stored as "update"; formatting the record a
        // second time could change them.
        unissued[QStringLiteral("signature")] = QString::fromLatin1(sign(makerKey(), text).toBase64());
    }
    // 29 and 31 days lie on either side of the 30 day limit, with a day of margin so that the
    // running time of the test does not matter.
    const struct {
        const char* what;
        QByteArray document;
        const char* says; // empty: accepted
    } cases[] = {
        {"issued now", makeDocument(infoFor(bytes), makerKey()), ""},
        {"29 days old", makeDocument(infoFor(bytes, "1.1.0", "u.deb", now.addDays(-29)), makerKey()), ""},
        {"31 days old", makeDocument(infoFor(bytes, "1.1.0", "u.deb", now.addDays(-31)), makerKey()), "expired 30 days later"},
        {"a year old", makeDocument(infoFor(bytes, "1.1.0", "u.deb", now.addYears(-1)), makerKey()), "expired 30 days later"},
        {"two days ahead", makeDocument(infoFor(bytes, "1.1.0", "u.deb", now.addDays(2)), makerKey()), "check this computer's clock"},
        {"without an issue moment", QJsonDocument(unissued).toJson(), "no valid \"issued\""},
    };
    for (const auto& c : cases) {
        log.events.clear();
        log.descriptions.clear();
        server.answer(InfoPath, {200, "OK", c.document});
        check();
        if (*c.says == 0) {
            // The last event counts because the HTTP status is logged before it.
            EXPECT_EQ(log.events.last(), QStringLiteral("info 1.1.0")) << c.what;
        } else {
            EXPECT_EQ(log.events.last(), QStringLiteral("failed")) << c.what;
            EXPECT_TRUE(log.descriptions.value(0).contains(QLatin1String(c.says))) << c.what << ": " << log.descriptions.value(0).toStdString();
        }
    }

    // The age is read on the clock the component is given.
    tarn::testing::FakeClock clock;
    // A document issued now is 40 days old on this clock, beyond the 30 allowed, though the
    // computer's real clock would accept it.
    clock.current = now.addDays(40);
    RemoteUpdate later(launcher, testSource(server), &clock);
    EventLog laterLog(later);
    server.answer(InfoPath, {200, "OK", makeDocument(infoFor(bytes), makerKey())});
    later.CheckUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.Activity() == RemoteUpdate::Idle; }, 5000));
    EXPECT_EQ(laterLog.events.last(), QStringLiteral("failed"));
}

// The maker's signing tool writes documents the program accepts, issued now.
TEST(UpdateSignTool, SignsADocumentTheProgramAccepts)
{
    // The build environment has to name the folder of the built programs in TARN_BIN_DIR.
    const QString tool = qEnvironmentVariable("TARN_BIN_DIR") + QStringLiteral("/tarnwick-update-sign");
    QTemporaryDir dir;
    QProcess p;
    p.start(tool, {QStringLiteral("new-key"), dir.filePath(QStringLiteral("maker.key"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The tool prints the public key as Base64; decoded it must have 32 bytes, the form that
    // readDocument is given below.
    const QByteArray publicKey = QByteArray::fromBase64(p.readAllStandardOutput().trimmed());
    ASSERT_EQ(publicKey.size(), 32);
    // Closed before the tool is started, so that buffered bytes are on disk when it reads the size
    // and contents.
    QFile package(dir.filePath(QStringLiteral("tarnwick-remote_1.0.5.deb")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(packageBytes(3000));
    package.close();
    // The same QProcess can be used again because its first run has finished.
    p.start(tool, {QStringLiteral("sign"), dir.filePath(QStringLiteral("maker.key")), package.fileName(), QStringLiteral("Tarnwick Remote"), QStringLiteral("1.0.5"), QStringLiteral("6-14-2011"), QStringLiteral("What is new")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QString error;
    const QByteArray document = p.readAllStandardOutput();
    // Read directly, without a server, so a failure here points at the tool or the reader and not
    // at the transfer.
    const std::optional<UpdateInfo> info = readDocument(document, publicKey, QDateTime::currentDateTimeUtc(), &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_EQ(info->version, QStringLiteral("1.0.5"));
    EXPECT_EQ(info->size, 3000);
    // Two minutes of tolerance cover a slow machine between signing and reading.
    EXPECT_LE(qAbs(info->issued.secsTo(QDateTime::currentDateTimeUtc())), 120);
    // The same document has run out 31 days later, which shows that the tool's issue moment really
    // is in force.
    EXPECT_FALSE(readDocument(document, publicKey, QDateTime::currentDateTimeUtc().addDays(31), &error));
}

TEST_F(UpdateCheck, DownloadsThatDoNotMatchAreDeletedAndNeverRun)
{
    const QByteArray bytes = packageBytes(200000);
    QByteArray otherBytes = bytes;
    // One byte differs and the length stays the same, so only the hash can tell the two apart. The
    // write detaches this copy and leaves `bytes` as it was.
    otherBytes[100000] = 'X';
    // A connection that closes before the announced length has arrived is reported as closed by
    // the remote host.
    const QString refused = QStringLiteral("connection %1").arg(QNetworkReply::RemoteHostClosedError);
    // The information always describes the right 200000 bytes, and only what is served differs.
    // The shorter answer is complete as far as HTTP goes, so the signed size has to expose it; the
    // longer one goes over that size by four bytes.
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
        // Only the events of the download are of interest, so those of the check are dropped.
        log.events.clear();
        log.descriptions.clear();
        // Just the stalled case has to run into the time-out, so it alone gets a short one. The
        // others return to 3 seconds, because the component is the same throughout the loop.
        update.timeoutMs = c.answer.mode == UpdateServer::Mode::Stalled ? 400 : 3000;
        ASSERT_EQ(update.DownloadUpdate(folder.path()), RemoteUpdate::DownloadStarted) << c.what;
        ASSERT_TRUE(settled()) << c.what;
        EXPECT_TRUE(log.events.contains(c.event)) << c.what << ": " << log.events.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(log.events.contains(QStringLiteral("complete"))) << c.what;
        EXPECT_TRUE(log.descriptions.join(QLatin1Char('\n')).contains(QLatin1String(c.says))) << c.what;
        // Whatever went wrong, no file may remain, and RunUpdate must have nothing to start.
        EXPECT_TRUE(folderFiles().isEmpty()) << c.what << ": " << folderFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(update.RunUpdate()) << c.what;
    }
    EXPECT_TRUE(launcher.started.isEmpty());
}

TEST_F(UpdateCheck, CancelDuringTheDownloadLeavesNothing)
{
    const QByteArray bytes = packageBytes(400000);
    // The server sends a part and then stops, which holds the download in the middle for as long
    // as the test needs.
    offer(bytes, infoFor(bytes), UpdateServer::Mode::Stalled);
    check();
    log.events.clear();
    update.DownloadUpdate(folder.path());
    // The first progress report proves that data has arrived, so Cancel really interrupts a
    // transfer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.progress.isEmpty(); }, 5000));
    EXPECT_FALSE(folderFiles().isEmpty()); // the part already received

    update.Cancel();
    // Checked without running the event loop in between: Cancel itself has to reach the idle state
    // and remove the file.
    EXPECT_EQ(update.Activity(), RemoteUpdate::Idle);
    EXPECT_TRUE(folderFiles().isEmpty());
    // Gives late signals of the aborted request time to arrive; none may be reported after a
    // cancel.
    QTest::qWait(200);
    EXPECT_TRUE(log.events.isEmpty()) << log.events.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(update.RunUpdate());

    // A new download after a cancel works.
    server.answer(QStringLiteral("/Downloads/") + update.Info().file, {200, "OK", bytes});
    // The offer survives the cancel, so no new check is needed before the second attempt.
    update.DownloadUpdate(folder.path());
    ASSERT_TRUE(settled());
    EXPECT_EQ(log.events.last(), QStringLiteral("complete"));
}

// The file is verified again just before it is started, because time passes between the download
// and the click on "Run Update".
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
        // The inner scope closes the file, so the change is on disk before RunUpdate reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Four bytes are overwritten in the middle and the length stays 4000, so a comparison of
        // sizes would not notice.
        f.seek(10);
        f.write("evil");
    }
    EXPECT_FALSE(update.RunUpdate());
    EXPECT_TRUE(launcher.started.isEmpty());
    // The changed file is deleted, not merely left unstarted, and the failure is reported by the
    // same signal that a refused download uses.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(log.events.last(), QStringLiteral("failed"));
}
