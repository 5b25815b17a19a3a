// The update check windows driven offscreen against a local server.
#include "UpdateFixture.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "update/frmCheckUpdate.h"
#include "update/frmUpdateInfo.h"
#include "tests/ProgramFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <map>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::update;
using namespace tarn::update::testing;

namespace {

class UpdateWindows : public ::testing::Test, public tarn::testing::ProgramFixture {
protected:
    UpdateWindows()
    {
        // Maps the command name to the path that the run test later expects as the started
        // program.
        launcher.installed.insert(QStringLiteral("xdg-open"), QStringLiteral("/usr/bin/xdg-open"));
        clock.current = QDateTime::currentDateTime(); // the documents are issued now
        main.resize(800, 600);
        main.show();
        openCheck(server.host());
    }
    // The body runs before the members are destroyed, so the window goes while the server and the
    // list its help handler writes to still exist. If the window has already closed and deleted
    // itself, the QPointer is null and the delete does nothing.
    ~UpdateWindows() override { delete check.data(); }

    // A check window whose component asks `host` and trusts the tests' maker.
    void openCheck(const QString& host)
    {
        // A test may call this again to point at another host; the earlier window goes first,
        // together with any time-out set on its component.
        delete check.data();
        // A fixed version keeps the comparisons with offered versions independent of the version
        // of the build under test.
        check = new frmCheckUpdate(platform, &main, Version{1, 0, 4}, UpdateSource{host, publicKeyOf(makerKey())});
        check->setHelpHandler([this](int topic) { helpShown << topic; });
        check->component().timeoutMs = 3000; // the time-out case shortens it
        check->show();
    }

    // Puts signed information and the file it describes on the server. With no third argument the
    // file is served as described. An answer with its own body or another status is kept as given,
    // which lets a test serve a file that differs from its signed description.
    void offer(const QByteArray& bytes, const UpdateInfo& info, UpdateServer::Answer download = {})
    {
        server.answer(InfoPath, {200, "OK", makeDocument(info, makerKey())});
        if (download.body.isEmpty() && download.status == 200)
            download.body = bytes;
        // The path follows from the signed file name: tarnwick-remote_1.1.0.deb is served at
        // /Downloads/tarnwick-remote_1.1.0.deb.
        server.answer(QStringLiteral("/Downloads/") + info.file, download);
    }
    // Clicks Check Update and waits for the outcome.
    void clickCheck()
    {
        check->Command1->click();
        // The click returns before the server has answered, so the wait turns the event loop until
        // the component is idle again. Its limit of 5000 ms lies above the component's 3000 ms
        // time-out, so a silent server ends in the component's own error and not in a failed wait.
        // A failed assertion here leaves this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return check->component().Activity() == RemoteUpdate::Idle; }, 5000));
    }
    void clickGet()
    {
        // Needs an earlier check that opened the information window; without one the helper stops
        // here instead of using a null pointer.
        ASSERT_TRUE(check->updateInfoWindow());
        check->updateInfoWindow()->Command1->click();
        // Also returns at once when the click starts no download, as when the user declines to
        // overwrite a file, because the component is then idle already.
        ASSERT_TRUE(QTest::qWaitFor([&] { return check->component().Activity() == RemoteUpdate::Idle; }, 5000));
    }
    QString updatesFolder() const { return programFolder() + QStringLiteral("/Updates"); }
    // Hidden files are listed too, so a partial download left under a dot name would show up. A
    // folder that does not exist gives an empty list, the same as an empty folder.
    QStringList updatesFiles() const { return QDir(updatesFolder()).entryList(QDir::Files | QDir::Hidden); }

    UpdateServer server;
    QWidget main;
    QPointer<frmCheckUpdate> check;
    QList<int> helpShown;
};

} // namespace

TEST_F(UpdateWindows, CheckWindowAtLoad)
{
    EXPECT_EQ(check->windowTitle(), QStringLiteral("Check for Tarnwick Update"));
    EXPECT_EQ(check->Label3->text(), QStringLiteral("Tarnwick Remote Ver. # 1.0.4"));
    EXPECT_EQ(check->Label3->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(check->Label2->text(), QStringLiteral("Click on 'Check Update' to check if new version exists!"));
    EXPECT_EQ(check->Command1->text(), QStringLiteral("Check Update"));
    EXPECT_EQ(check->component().remotehost(), server.host());
    EXPECT_EQ(check->component().remotepath, QStringLiteral("/Downloads/"));
    EXPECT_EQ(check->component().remotefile, QStringLiteral("remoteupdate.rup"));
    EXPECT_FALSE(check->findChild<QProgressBar*>(QStringLiteral("CheckProgress"))->isVisible());

    // The program's own window: the maker's built-in host and key, whatever
    // the user's settings file says; the build's own version.
    setSetting(QStringLiteral("Update"), QStringLiteral("Host"), server.host());
    // Together with the host above, this would lead the new window to the test server if the
    // settings were read; the expectations below then fail.
    setSetting(QStringLiteral("Update"), QStringLiteral("PublicKey"), QString::fromLatin1(publicKeyOf(makerKey()).toBase64()));
    // Without the version and source arguments the window must find both by itself, which is the
    // case the program uses.
    frmCheckUpdate fresh(platform, &main);
    EXPECT_EQ(fresh.component().remotehost(), DefaultHost);
    EXPECT_EQ(fresh.component().publicKey(), QByteArray::fromBase64(DefaultPublicKey.toLatin1()));
    // Two empty keys would also compare equal in the line above; the size rules that out.
    EXPECT_EQ(fresh.component().publicKey().size(), 32);
    EXPECT_EQ(fresh.Label3->text(), QStringLiteral("Tarnwick Remote Ver. # ") + programVersionText());
}

// Only the installation's own configuration beside the computer's
// Customer.ini may name another host and key, and only while it belongs to
// its owner (root for the program) and nobody else may change it.
TEST_F(UpdateWindows, AnInstallationMayNameItsUpdateSourceInItsOwnConfiguration)
{
    const QString etc = root.filePath(QStringLiteral("etc/tarnwick-remote"));
    QDir().mkpath(etc);
    // The modes are set outright, here and for the file, so that the umask of whoever runs the
    // tests does not decide whether the configuration is accepted.
    QFile::setPermissions(etc, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString conf = etc + QStringLiteral("/update.conf");
    const QByteArray key = publicKeyOf(otherKey());
    // Starts from a new file and ends with a known mode, so each call also undoes the write
    // permission that an earlier step gave the group. Each refusal below then has a single cause.
    auto write = [&](const QByteArray& text) {
        QFile::remove(conf);
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    };
    // Also covers the syntax: a comment line, spaces around the equals sign, and a host with a
    // port, all of which must come through as the plain values expected below.
    write("# this installation's update server\nHost = https://updates.example.com:8443\nPublicKey = " + key.toBase64() + "\n");
    const UpdateSource builtIn = builtInUpdateSource();
    EXPECT_EQ(builtIn.host, DefaultHost);
    // The test creates the files itself, so the current user takes the place of the owner that the
    // program would require.
    const uid_t me = ::geteuid();

    const UpdateSource read = readUpdateConfig(conf, builtIn, me);
    EXPECT_EQ(read.host, QStringLiteral("https://updates.example.com:8443"));
    EXPECT_EQ(read.publicKey, key);

    // Another owner, a file or folder others may write, a link: ignored.
    EXPECT_EQ(readUpdateConfig(conf, builtIn, me + 1).host, DefaultHost);
    QFile::setPermissions(conf, QFile::permissions(conf) | QFileDevice::WriteGroup);
    EXPECT_EQ(readUpdateConfig(conf, builtIn, me).host, DefaultHost);
    write("Host = https://updates.example.com\n");
    // The file was just written afresh with a good mode, so the refusal that follows comes from
    // the folder alone.
    QFile::setPermissions(etc, QFile::permissions(etc) | QFileDevice::WriteOther);
    EXPECT_EQ(readUpdateConfig(conf, builtIn, me).host, DefaultHost);
    // The folder is closed again before the link is tried; otherwise its mode would already
    // explain the refusal.
    QFile::setPermissions(etc, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::link(conf, etc + QStringLiteral("/linked.conf"));
    EXPECT_EQ(readUpdateConfig(etc + QStringLiteral("/linked.conf"), builtIn, me).host, DefaultHost);
    // The link's target, read directly, is accepted: the link was the reason and not the content.
    EXPECT_EQ(readUpdateConfig(conf, builtIn, me).host, QStringLiteral("https://updates.example.com"));
    // This file names a host but no key, so the key stays that of the fallback passed in; each
    // value is taken separately.
    EXPECT_EQ(readUpdateConfig(conf, builtIn, me).publicKey, builtIn.publicKey);

    // Values the component would refuse are not taken.
    write("Host = http://updates.example.com\nPublicKey = c2hvcnQ=\n");
    // Plain http is refused for this host, although the tests use it on 127.0.0.1. The key text is
    // eight base64 characters with one padding sign, which hold five bytes and not 32. Both values
    // fall back to the built-in ones.
    EXPECT_EQ(readUpdateConfig(conf, builtIn, me).host, DefaultHost);
    EXPECT_EQ(readUpdateConfig(conf, builtIn, me).publicKey, builtIn.publicKey);

    // A build's program folder has no such file: the built-in source.
    EXPECT_EQ(installationUpdateSource(platform).host, DefaultHost);
}

// While the information is fetched the window shows that it works and
// takes no second check; any outcome ends that.
TEST_F(UpdateWindows, TheCheckShowsThatItRuns)
{
    auto* busy = check->findChild<QProgressBar*>(QStringLiteral("CheckProgress"));
    // A server that never answers keeps the check running until the time-out of 400 ms below, long
    // enough to look at the window in between.
    server.answer(InfoPath, {200, "OK", "", UpdateServer::Mode::Silent});
    check->component().timeoutMs = 400;
    check->Command1->click();
    // No event has been processed since the click, so the window must have switched to its busy
    // state within the click itself.
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(check->Command1->isEnabled());
    EXPECT_EQ(check->Label2->text(), QStringLiteral("Checking for a new version... please wait."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->component().Activity() == RemoteUpdate::Idle; }, 5000));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(check->Command1->isEnabled());
    EXPECT_EQ(check->Label2->text(), QStringLiteral("Click on 'Check Update' to check if new version exists!"));
    // The time-out is reported once, in one box.
    EXPECT_EQ(prompt.shown.size(), 1);

    const QByteArray bytes = packageBytes(100);
    offer(bytes, infoFor(bytes));
    // Clicked directly and not through clickCheck(), which would return after the busy state has
    // passed. This round ends in success, the one before in an error.
    check->Command1->click();
    EXPECT_TRUE(busy->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->component().Activity() == RemoteUpdate::Idle; }, 5000));
    EXPECT_FALSE(busy->isVisible());
    ASSERT_NE(check->updateInfoWindow(), nullptr);
}

TEST_F(UpdateWindows, OfferedVersionAgainstOurs)
{
    const QByteArray bytes = packageBytes(1234);
    // Each offer is compared with version 1.0.4. In 0.9.9 the first number decides, although the
    // later ones are larger than ours, so it counts as older. In "1.0.5." the trailing dot is
    // dropped from the display and the version still counts as newer. A download is possible for
    // newer versions alone; equal and older ones leave the button disabled.
    const struct {
        const char* offered;
        const char* shown;
        bool canDownload;
        const char* status;
    } cases[] = {
        {"1.0.4", "1.0.4", false, "You already have the most recent version of the software. No update needed."},
        {"1.1.0", "1.1.0", true, "Your version of this software is out of date.\nPlease download the update."},
        {"0.9.9", "0.9.9", false, "Your version of this software is more recent than the available update. No update needed."},
        {"1.0.5.", "1.0.5", true, "Your version of this software is out of date.\nPlease download the update."},
        {"1.0.3", "1.0.3", false, "Your version of this software is more recent than the available update. No update needed."},
    };
    for (const auto& c : cases) {
        // Only the version varies; the file name keeps its default, so it reads 1.1.0 in each
        // round whatever version is offered.
        offer(bytes, infoFor(bytes, QString::fromLatin1(c.offered)));
        clickCheck();
        frmUpdateInfo* info = check->updateInfoWindow();
        ASSERT_NE(info, nullptr) << c.offered;
        EXPECT_TRUE(info->isVisible());
        EXPECT_EQ(info->Text2->text(), QLatin1String(c.shown)) << c.offered;
        EXPECT_EQ(info->Command1->isEnabled(), c.canDownload) << c.offered;
        EXPECT_EQ(info->Label7->text(), QLatin1String(c.status)) << c.offered;
    }
    // The window now shows the last offer, 1.0.3. The fields checked from here on are the same for
    // all the cases, so it does not matter which came last.
    frmUpdateInfo* info = check->updateInfoWindow();
    EXPECT_EQ(info->windowTitle(), QStringLiteral("Tarnwick Update information"));
    EXPECT_EQ(info->Text1->text(), QStringLiteral("Tarnwick Remote"));
    EXPECT_EQ(info->Text3->text(), QStringLiteral("3-1-2027"));
    EXPECT_EQ(info->Text4->text(), QStringLiteral("tarnwick-remote_1.1.0.deb"));
    EXPECT_EQ(info->Text5->text(), QStringLiteral("1234 bytes"));
    EXPECT_EQ(info->Text6->toPlainText(), QStringLiteral("Faster polling.\nNew report layout."));
    EXPECT_EQ(info->Command1->text(), QStringLiteral("Get the Update!"));
    EXPECT_TRUE(prompt.shown.isEmpty()); // status 200 shows nothing

    // F1 in either window asks for the update check's help topic.
    for (QWidget* w : {static_cast<QWidget*>(info->Text1), static_cast<QWidget*>(check->Command1)}) {
        // A widget receives the keyboard focus only in an active window, and nothing activates one
        // in an offscreen run unless the test does.
        QApplication::setActiveWindow(w->window());
        w->setFocus();
        QTest::keyClick(w, Qt::Key_F1);
    }
    // One entry for each window, in the order of the loop.
    EXPECT_EQ(helpShown, (QList<int>{1060, 1060}));
}

TEST_F(UpdateWindows, DownloadAndRunANewerUpdate)
{
    const QByteArray bytes = packageBytes(300000);
    offer(bytes, infoFor(bytes));
    clickCheck();
    // Returns once the component is idle, so the texts below are the final ones and not those of a
    // download in progress.
    clickGet();
    frmUpdateInfo* info = check->updateInfoWindow();
    EXPECT_EQ(info->Label7->text(), QStringLiteral("Update was received with success!"));
    EXPECT_EQ(info->Label8->text(), QStringLiteral("300000 of 300000 bytes - 100%"));
    EXPECT_EQ(info->ProgressBar1->value(), 100);
    EXPECT_EQ(info->Command1->text(), QStringLiteral("Done"));
    EXPECT_TRUE(info->Command1->isEnabled());
    // The finished download gives the check window's button a new role: the next click on it
    // starts the installer instead of another check.
    EXPECT_EQ(check->Command1->text(), QStringLiteral("Run Update"));
    EXPECT_EQ(check->Label2->text(), QStringLiteral("Click on 'Run Update' to install the updated version."));
    const QString file = QDir(updatesFolder()).filePath(QStringLiteral("tarnwick-remote_1.1.0.deb"));
    // The exact list also shows that no temporary file stays beside the finished one.
    EXPECT_EQ(updatesFiles(), QStringList{QStringLiteral("tarnwick-remote_1.1.0.deb")});

    // Done closes the information window and leaves the check window open, since the update is run
    // from there.
    info->Command1->click(); // Done
    EXPECT_FALSE(info->isVisible());
    EXPECT_TRUE(check->isVisible());

    check->Command1->click(); // Run Update
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("This will close this application"));
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Remote Update"));
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].program, QStringLiteral("/usr/bin/xdg-open"));
    // The path is passed as one separate argument, not as part of a command line, so spaces in the
    // folder name would not split it.
    EXPECT_EQ(launcher.started[0].arguments, QStringList{file});
    EXPECT_FALSE(main.isVisible()); // the program ends
}

TEST_F(UpdateWindows, AFileOfTheSameNameIsReplacedOnlyWhenTheUserAgrees)
{
    const QByteArray bytes = packageBytes(2000);
    offer(bytes, infoFor(bytes));
    QDir().mkpath(updatesFolder());
    const QString file = QDir(updatesFolder()).filePath(QStringLiteral("tarnwick-remote_1.1.0.deb"));
    {
        // The inner block closes the file, which also writes its content out, before the window
        // looks for it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    clickCheck();
    // The answer must be in place before the click, because the question is asked while the click
    // is being handled.
    prompt.answers = {MsgResult::No};
    clickGet();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("tarnwick-remote_1.1.0.deb already exist.\nOverwrite it?"));
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Update"));
    // The question comes before the download request: after a No, the server has seen the request
    // for the information and nothing else.
    EXPECT_EQ(server.requests, QStringList{InfoPath}); // nothing downloaded
    EXPECT_EQ(check->updateInfoWindow()->Command1->text(), QStringLiteral("Get the Update!"));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    kept.close();

    // The same information window offers the download again after a No, without another check.
    prompt.answers = {MsgResult::Yes};
    clickGet();
    EXPECT_EQ(check->updateInfoWindow()->Command1->text(), QStringLiteral("Done"));
    QFile replaced(file);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    // The full content is compared: the four bytes of the old file are gone and all 2000 new ones
    // are there.
    EXPECT_EQ(replaced.readAll(), bytes);
}

TEST_F(UpdateWindows, FailuresWhileCheckingAreShownInABox)
{
    clickCheck(); // nothing on offer
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("Unable to receive update information\nHTTP Status: 404 - Not Found"));
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Remote Update"));
    EXPECT_EQ(check->updateInfoWindow(), nullptr);

    // Emptied before each step, so that the count of one box refers to that step alone.
    prompt.clear();
    server.answer(InfoPath, {200, "OK", "", UpdateServer::Mode::Silent});
    check->component().timeoutMs = 400;
    clickCheck();
    ASSERT_EQ(prompt.shown.size(), 1);
    // The time-out of 400 ms is shown as 400 / 1000 = 0.4 seconds, and the server by its address
    // without scheme or port.
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("ConnectiOn Error: 4\nThe update server 127.0.0.1 did not answer within 0.4 seconds."));
    EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Update"));

    prompt.clear();
    // A port without a listener refuses the connection at once, which gives error 1 where the
    // silent server gave error 4.
    openCheck(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    clickCheck();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QStringLiteral("ConnectiOn Error: 1\n")));

    prompt.clear();
    openCheck(server.host());
    const QByteArray bytes = packageBytes(100);
    // The document is well formed and arrives with status 200, but another key signed it than the
    // one this window trusts, so the signature is the one reason to reject it.
    server.answer(InfoPath, {200, "OK", makeDocument(infoFor(bytes), otherKey())});
    clickCheck();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("The update information is not signed by the maker of Tarnwick Remote.\n"
                                                   "It was ignored; no update is offered."));
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Critical);
    // Rejected information opens no window, so there is no button from which a download could be
    // started.
    EXPECT_EQ(check->updateInfoWindow(), nullptr);
}

TEST_F(UpdateWindows, ADownloadThatFailsIsDeletedAndCanBeTriedAgain)
{
    const QByteArray bytes = packageBytes(50000);
    QByteArray wrong = bytes;
    // One byte changes and the length stays the same, so the size check cannot catch it and the
    // checksum must. After the 8 bytes of the head, position 20 holds letter 20 - 8 = 12 counted
    // from 'a', an 'm', so '#' is a real change.
    wrong[20] = '#';
    // The information describes the good bytes while the server sends the altered ones; offer()
    // keeps the altered body because it is not empty.
    offer(bytes, infoFor(bytes), {200, "OK", wrong});
    clickCheck();
    clickGet();
    frmUpdateInfo* info = check->updateInfoWindow();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("The downloaded update does not match the SHA-256 checksum of its signed description.\n"
                                                   "It was deleted; nothing was run."));
    EXPECT_EQ(info->Label7->text(), QStringLiteral("The update was not accepted."));
    EXPECT_EQ(info->Command1->text(), QStringLiteral("Get the Update!"));
    // A rejected file must not turn this button into Run Update.
    EXPECT_EQ(check->Command1->text(), QStringLiteral("Check Update"));
    EXPECT_TRUE(updatesFiles().isEmpty());

    // A missing file: the window says so in its status line.
    prompt.clear();
    // Replaces the answer for the file alone; the signed information already received stays in the
    // window, so no new check is needed.
    server.answer(QStringLiteral("/Downloads/tarnwick-remote_1.1.0.deb"), {404, "Not Found", "gone"});
    clickGet();
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(info->Label7->text(), QStringLiteral("HTTP error: Not Found"));
    // The body of the 404 answer must not be kept as if it were the update.
    EXPECT_TRUE(updatesFiles().isEmpty());

    // Then the good file.
    server.answer(QStringLiteral("/Downloads/tarnwick-remote_1.1.0.deb"), {200, "OK", bytes});
    info->Command1->setText(QStringLiteral("Get the Update!"));
    clickGet();
    EXPECT_EQ(info->Command1->text(), QStringLiteral("Done"));
    EXPECT_EQ(updatesFiles(), QStringList{QStringLiteral("tarnwick-remote_1.1.0.deb")});
}

TEST_F(UpdateWindows, CancelDuringTheDownloadClosesBothWindows)
{
    const QByteArray bytes = packageBytes(400000);
    // Sends 200000 of the 400000 announced bytes and then falls silent, so the download is still
    // running when the test cancels it.
    offer(bytes, infoFor(bytes), {200, "OK", bytes, UpdateServer::Mode::Stalled});
    clickCheck();
    // Closing deletes the window, and a QPointer turns null then, where a plain pointer would
    // dangle.
    QPointer<frmUpdateInfo> info = check->updateInfoWindow();
    // Clicked directly, because clickGet() would wait until the download had ended.
    info->Command1->click();
    EXPECT_EQ(info->Command1->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->ProgressBar1->value() > 0; }, 5000));
    EXPECT_TRUE(info->Label7->text().startsWith(QStringLiteral("Receiving update... please wait\nTransfer rate: ")));
    EXPECT_TRUE(info->Label7->text().endsWith(QStringLiteral(" bytes/sec")));
    // Half the body has arrived: 200000 / 400000 = 50%.
    EXPECT_EQ(info->Label8->text(), QStringLiteral("200000 of 400000 bytes - 50%"));

    info->Command1->click(); // Cancel
    // The windows may go only when the event loop turns again, so the test waits for both pointers
    // to become null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return check.isNull() && info.isNull(); }, 2000));
    EXPECT_TRUE(updatesFiles().isEmpty());
    // A cancel by the user is not an error and brings up no box.
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_TRUE(main.isVisible());
}

TEST_F(UpdateWindows, DownloadWhileAnotherCheckRunsIsRefused)
{
    const QByteArray bytes = packageBytes(100);
    offer(bytes, infoFor(bytes));
    // This first check succeeds and opens the information window whose button is clicked below.
    clickCheck();
    server.answer(InfoPath, {200, "OK", "", UpdateServer::Mode::Silent});
    // Not clickCheck(), which would wait for the time-out and so end the very check that has to be
    // running at the next click.
    check->Command1->click(); // checks again; the server stays silent
    check->updateInfoWindow()->Command1->click();
    ASSERT_FALSE(prompt.shown.isEmpty());
    // The first box is the refusal, shown within the click on the download button.
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("The control is actually checking for updates"));
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Remote Update"));
    EXPECT_EQ(check->updateInfoWindow()->Command1->text(), QStringLiteral("Cancel"));
}

namespace {

// A translator of a few entries, by context and source text.
class TableTranslator final : public QTranslator {
public:
    std::map<std::pair<QString, QString>, QString> entries;
    bool isEmpty() const override { return entries.empty(); }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        const auto it = entries.find({QString::fromLatin1(context), QString::fromUtf8(source)});
        return it == entries.end() ? QString() : it->second;
    }
};

} // namespace

// The buttons change their work with their caption; under a translation the
// captions are the translated ones and every step still does its work.
TEST_F(UpdateWindows, TranslatedButtonsKeepTheirWork)
{
    TableTranslator german;
    german.entries = {{{"tarn::update::frmCheckUpdate", "Check Update"}, "Prüfen"},
                      {{"tarn::update::frmCheckUpdate", "Run Update"}, "Ausführen"},
                      {{"tarn::update::frmCheckUpdate", "Tarnwick Remote Update"}, "Aktualisierung"},
                      {{"tarn::update::frmUpdateInfo", "Get the Update!"}, "Holen!"},
                      {{"tarn::update::frmUpdateInfo", "Done"}, "Fertig"},
                      {{"tarn::update::frmUpdateInfo", "Cancel"}, "Abbrechen"}};
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    struct Remove {
        QTranslator* t;
        ~Remove() { QCoreApplication::removeTranslator(t); }
    } remove{&german};
    openCheck(server.host());
    EXPECT_EQ(check->Command1->text(), QStringLiteral("Prüfen"));

    // A stalled download is cancelled with the translated Cancel.
    const QByteArray stalled = packageBytes(400000);
    offer(stalled, infoFor(stalled), {200, "OK", stalled, UpdateServer::Mode::Stalled});
    clickCheck();
    QPointer<frmUpdateInfo> info = check->updateInfoWindow();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Command1->text(), QStringLiteral("Holen!"));
    info->Command1->click();
    EXPECT_EQ(info->Command1->text(), QStringLiteral("Abbrechen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->ProgressBar1->value() > 0; }, 5000));
    info->Command1->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return check.isNull() && info.isNull(); }, 2000));

    // A whole download: Get, Done, Run.
    openCheck(server.host());
    const QByteArray bytes = packageBytes(1000);
    offer(bytes, infoFor(bytes));
    clickCheck();
    clickGet();
    info = check->updateInfoWindow();
    EXPECT_EQ(info->Command1->text(), QStringLiteral("Fertig"));
    info->Command1->click();
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(check->Command1->text(), QStringLiteral("Ausführen"));
    check->Command1->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Aktualisierung"));
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].arguments, QStringList{QDir(updatesFolder()).filePath(infoFor(bytes).file)});
}
