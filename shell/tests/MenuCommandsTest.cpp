// The File, Connections and Help menus' windows: each opens once beside the
// main window without blocking it; the help viewer answers every window's
// Help button and F1; the maker's web site and its failures.
#include "data/CBrandvaleServer.h"
#include "dialogs/frmEventSoundSetup.h"
#include "dialogs/frmLinePrinting.h"
#include "dialogs/frmManageProfiles.h"
#include "dialogs/frmNetSettings.h"
#include "help/frmHelp.h"
#include "dialogs/frmBackup.h"
#include "dialogs/frmEventMasking.h"
#include "reports/frmEventFilter.h"
#include "reports/frmReport.h"
#include "reports/frmReviewEvents.h"
#include "reports/frmViewReport.h"
#include "shell/MaskingBackupCommands.h"
#include "shell/MenuCommands.h"
#include "shell/SetupCommands.h"
#include "shell/tests/ShellFixture.h"
#include "update/frmAbout.h"
#include "update/frmCheckUpdate.h"
#include "update/frmUpdateInfo.h" // frmCheckUpdate.h names it only

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace tarn;
using namespace tarn::testing;

namespace {

class MenuCommandsTest : public ShellFixture {
protected:
    QAction* item(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }

    // The help book of the build, copied into the program folder.
    void installHelpBook() const
    {
        // The source folder comes from the environment variable TARN_BIN_DIR, which must be set
        // for the tests that need the book. Only files directly in its help folder are copied, and
        // QFile::copy does not replace one that is already there.
        const QString book = qEnvironmentVariable("TARN_BIN_DIR") + QStringLiteral("/help");
        QDir().mkpath(programFolder() + QStringLiteral("/help"));
        for (const QString& name : QDir(book).entryList(QDir::Files))
            QFile::copy(book + QLatin1Char('/') + name, programFolder() + QStringLiteral("/help/") + name);
    }
    // The page and place the help viewer shows, as "page#place".
    QString shownTopic() const
    {
        const help::frmHelp* viewer = form->helpViewer();
        // A missing and a hidden viewer give the same marker text, so a comparison with a topic
        // fails readably instead of dereferencing null.
        if (!viewer || !viewer->isVisible())
            return QStringLiteral("<no viewer>");
        const QUrl source = viewer->currentSource();
        // The '#' is added even when the address has no fragment, so the contents page reads
        // "index.html#".
        return QFileInfo(source.toLocalFile()).fileName() + QLatin1Char('#') + source.fragment();
    }
    static void pressF1(QWidget* widget)
    {
        // The window is made active first, since a widget gets the keyboard focus only within the
        // active window.
        QApplication::setActiveWindow(widget->window());
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_F1);
    }
    // Lets windows closed with WA_DeleteOnClose go.
    static void settle()
    {
        // Deferred deletions are named explicitly because processEvents() alone does not deliver
        // them outside a running event loop. The second call handles what the deletions leave
        // behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

TEST_F(MenuCommandsTest, EachCommandOpensItsWindowOnceWithoutBlockingTheMainWindow)
{
    // Without an installed printer the LinePrinting command asks a question and opens no dialog,
    // which would break its row in the table.
    printers.installed = {"Office Laser"};
    RecordingForm& f = start();
    prompt.clear();
    const struct {
        const char* item;
        // A function rather than a stored pointer, so each check sees the present state: the
        // window, null after closing, then the new window.
        std::function<QWidget*()> window;
    } commands[] = {
        {"EventSound", [&] { return f.menuCommands().eventSoundSetup(); }},
        {"LinePrinting", [&] { return f.menuCommands().linePrinting(); }},
        {"mnuNetworkSettings", [&] { return f.menuCommands().netSettings(); }},
        {"mnuManageProfiles", [&] { return f.manageProfiles(); }},
        {"mnuCheckUpdate", [&] { return f.menuCommands().checkUpdate(); }},
        {"mnuAbout", [&] { return f.menuCommands().about(); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.item);
        item(c.item)->trigger(); // returns at once: nothing waits for the window
        QWidget* window = c.window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(f.isEnabled());

        item(c.item)->trigger();
        EXPECT_EQ(c.window(), window) << "a second window";

        window->close();
        settle();
        EXPECT_EQ(c.window(), nullptr) << "kept after closing";
        // Reopened and left open on purpose, so that after the last round all six windows stand
        // side by side for the check below.
        item(c.item)->trigger();
        ASSERT_NE(c.window(), nullptr);
        EXPECT_TRUE(c.window()->isVisible());
    }
    // All of them open at once, the main window still working.
    item("mnuClearEvents")->trigger();
    for (const auto& c : commands)
        EXPECT_TRUE(c.window()->isVisible()) << c.item;
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(MenuCommandsTest, ManageProfilesClosesWithEscapeAndIsGone)
{
    RecordingForm& f = start();
    item("mnuManageProfiles")->trigger();
    frmManageProfiles* dialog = f.manageProfiles();
    ASSERT_NE(dialog, nullptr);
    // The dialog is not modal, so it is made the active window before the key is sent to it.
    QApplication::setActiveWindow(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_EQ(f.manageProfiles(), nullptr);
}

TEST_F(MenuCommandsTest, NetworkSettingsChangeThePollOfTheRunningProgram)
{
    RecordingForm& f = start();
    // Started by hand so that the test can see the new interval reach a timer that is already
    // running, and that it keeps running.
    f.bvs()->CheckBufferTimer->start();
    item("mnuNetworkSettings")->trigger();
    frmNetSettings* dialog = f.menuCommands().netSettings();
    ASSERT_NE(dialog, nullptr);
    // Text1 becomes the poll interval, 250, and Text2 becomes MaxPing, 120; both take effect with
    // the OK click and without a restart.
    dialog->Text1->setText("250");
    dialog->Text2->setText("120");
    dialog->findChild<QPushButton*>("btnOK")->click();
    EXPECT_EQ(f.bvs()->CheckBufferTimer->interval(), 250);
    EXPECT_TRUE(f.bvs()->CheckBufferTimer->isActive());
    EXPECT_EQ(f.database().MaxPing, 120);
    // Stopped before settle(), which processes events and could otherwise let a poll run in the
    // middle of the test.
    f.bvs()->CheckBufferTimer->stop();
    settle();
    EXPECT_EQ(f.menuCommands().netSettings(), nullptr);
}

TEST_F(MenuCommandsTest, EveryHelpButtonAndF1ShowsItsWindowsTopic)
{
    installHelpBook();
    printers.installed = {"Office Laser"};
    addProfile(QStringLiteral("Ashgrove"), station(QStringLiteral("Mill"), withEvents(40)));
    useProfile(1);
    RecordingForm& f = start();
    prompt.clear();

    const SetupCommands* setup = f.findChild<SetupCommands*>();
    ASSERT_NE(setup, nullptr);
    const MaskingBackupCommands* masking = f.findChild<MaskingBackupCommands*>();
    ASSERT_NE(masking, nullptr);
    // Some windows live in a sub-window of the main window. The widget inside it is the one
    // tested, and null is passed on when there is no sub-window.
    auto child = [](QMdiSubWindow* sub) { return sub ? sub->widget() : nullptr; };
    // A missing window is skipped quietly, and the ASSERT_NE on the row's own window reports it
    // later. The button itself must exist.
    auto clickIn = [](QWidget* window, const char* button) {
        if (window)
            window->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    };
    // The wizard's pages and its report view, reached through the wizard.
    auto toEventPage = [&] { clickIn(f.findChild<frmReport*>(), "btnContinue"); };
    // Goes by way of the event page, because the report view is reached from there: two
    // btnContinue clicks, first in frmReport, then in frmEventFilter.
    auto toReportView = [&] {
        toEventPage();
        clickIn(f.findChild<frmEventFilter*>(), "btnContinue");
    };
    // Each row gives the menu item, the expected topic and a way to find the window. The item
    // mnuCreateReport appears three times, since one command leads to three windows and "then"
    // walks on to the later ones.
    const struct {
        const char* item;
        const char* topic;
        std::function<QWidget*()> window;
        bool helpButton = true; // else F1 only
        // Empty by default; the loop tests it before calling, because calling an empty
        // std::function throws.
        std::function<void()> then = {};
    } windows[] = {
        {"mnuManageProfiles", "profiles.html#topic-2001", [&] { return f.manageProfiles(); }},
        {"mnuNetworkSettings", "network-settings.html#topic-2002", [&] { return f.menuCommands().netSettings(); }},
        {"EventSound", "event-sounds.html#topic-1010", [&] { return f.menuCommands().eventSoundSetup(); }},
        {"LinePrinting", "live-printing.html#topic-1019", [&] { return f.menuCommands().linePrinting(); }},
        {"mnuZoneConfig", "zone-configuration.html#topic-1048", [&] { return child(setup->zoneConfigWindow()); }},
        {"mnuZoneControl", "zone-control.html#topic-1049", [&] { return child(setup->zoneControlWindow()); }},
        {"ConsoleControl", "console-control.html#topic-1001", [&] { return child(setup->consoleControlWindow()); }},
        {"mnuEventMasking", "event-masking.html#topic-1009", [&] { return masking->eventMasking(); }},
        {"mnuReviewEvents", "review-events.html#topic-1040", [&] { return f.findChild<frmReviewEvents*>(); }, false},
        {"mnuCreateReport", "reports.html#topic-1042", [&] { return f.findChild<frmReport*>(); }, false},
        {"mnuCreateReport", "reports.html#topic-1042", [&] { return f.findChild<frmEventFilter*>(); }, false, toEventPage},
        {"mnuCreateReport", "reports.html#topic-1044", [&] { return f.findChild<frmViewReport*>(); }, true, toReportView},
        {"Backup", "backup.html#topic-1050", [&] { return masking->backup(); }, false},
        {"mnuCheckUpdate", "update.html#topic-1060", [&] { return f.menuCommands().checkUpdate(); }, false},
        {"mnuAbout", "update.html#topic-1061", [&] { return f.menuCommands().about(); }, false},
    };
    for (const auto& w : windows) {
        // The topic is part of the trace since the item alone does not tell the rows of
        // mnuCreateReport apart.
        SCOPED_TRACE(std::string(w.item) + " " + w.topic);
        item(w.item)->trigger();
        if (w.then)
            w.then();
        prompt.clear(); // what a window shows when it opens is its own
        QWidget* window = w.window();
        ASSERT_NE(window, nullptr);
        QPushButton* help = window->findChild<QPushButton*>("btnHelp");
        if (w.helpButton) {
            ASSERT_NE(help, nullptr);
            help->click();
            EXPECT_EQ(shownTopic(), QString::fromLatin1(w.topic));
            // Closed before F1 is tried, so the topic checked afterwards must come from the key
            // and not from the button.
            f.helpViewer()->close();
            settle();
        }
        // F1 on a control of the window, or on the window itself.
        QWidget* focus = help ? static_cast<QWidget*>(help) : window->findChild<QAbstractButton*>();
        // Uses the Help button if the window has one, else the first button found, else the window
        // itself.
        pressF1(focus ? focus : window);
        EXPECT_EQ(shownTopic(), QString::fromLatin1(w.topic)) << "F1";
        f.helpViewer()->close();
        // For a window inside the main window the surrounding sub-window is closed, so the next
        // row does not start with its frame still open.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            sub->close();
        else
            window->close();
        settle();
        // Comparing the texts rather than a count makes a failure print the unexpected messages.
        EXPECT_EQ(prompt.texts(), QStringList());
    }
}

TEST_F(MenuCommandsTest, HelpIndexShowsTheContentsOrReportsTheMissingBook)
{
    RecordingForm& f = start();
    prompt.clear();
    // The book has not been copied yet, so the command must name the missing file in a box and
    // leave no viewer behind.
    item("mnuTarnwickHelp")->trigger();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown.at(0).text, "There was an Error with Tarnwick Main!\nError# 53 Procedure# 3  File not found: " + programFolder() + "/help/index.html");
    EXPECT_EQ(f.helpViewer(), nullptr);

    // A help folder without the topic's page: the box, and a settings
    // dialog that stays as it was.
    prompt.clear();
    item("mnuNetworkSettings")->trigger();
    f.menuCommands().netSettings()->btnHelp_Click();
    ASSERT_EQ(prompt.shown.size(), 1);
    // Only the start is compared: the same error and procedure numbers as for the index, whatever
    // text follows them.
    EXPECT_TRUE(prompt.shown.at(0).text.startsWith("There was an Error with Tarnwick Main!\nError# 53 Procedure# 3  "));
    EXPECT_TRUE(f.menuCommands().netSettings()->isVisible());

    // Copied while the program runs; the next request finds the book, so the earlier failure is
    // not remembered.
    installHelpBook();
    prompt.clear();
    item("mnuTarnwickHelp")->trigger();
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(shownTopic(), "index.html#");
    EXPECT_FALSE(f.helpViewer()->isModal());
}

TEST_F(MenuCommandsTest, TheMakersWebSiteOpensInTheBrowser)
{
    RecordingForm& f = start();
    prompt.clear();
    item("mnuWebsite")->trigger();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://www.brandvale.com")});
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Stored after start() and honoured by the next trigger, which shows that the setting is read
    // each time the command runs.
    setSetting("Update", "WebSite", "https://service.example.org/tarnwick");
    item("mnuWebsite")->trigger();
    // value(1) gives an empty QUrl if there was no second call, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(browser.opened.value(1), QUrl("https://service.example.org/tarnwick"));

    // A browser that does not start, and an address that is no web address.
    browser.answer = false;
    item("mnuWebsite")->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"There was an Error with Tarnwick Main!\nError# 5 Procedure# 4  No web browser "
                                          "could be started for https://service.example.org/tarnwick."});
    prompt.clear();
    browser.answer = true;
    setSetting("Update", "WebSite", "file:///etc/passwd");
    item("mnuWebsite")->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"There was an Error with Tarnwick Main!\nError# 5 Procedure# 4  The web site "
                                          "\"file:///etc/passwd\" (setting WebSite of section Update) is not a web address."});
    // Two successful calls and the one the browser refused make three. The file address is turned
    // down before it reaches the browser, so it adds none.
    EXPECT_EQ(browser.opened.size(), 3);
    // Matches the "Procedure# 4" in both boxes above.
    EXPECT_EQ(f.procedureNumber(), 4);
}

TEST_F(MenuCommandsTest, LivePrintSetupOpensTheDialogOnlyWithAPrinter)
{
    RecordingForm& f = start();
    prompt.clear();
    // Queued before the trigger, because the question is asked and answered while trigger() runs.
    prompt.answers.push_back(MsgResult::Yes); // a dot-matrix printer on the port
    item("LinePrinting")->trigger();
    // Even with Yes as the answer this trigger opens no dialog; it only shows the one question.
    EXPECT_EQ(f.menuCommands().linePrinting(), nullptr);
    EXPECT_EQ(prompt.shown.size(), 1);

    // A printer that appears while the program runs is noticed at the next trigger, which then
    // opens the dialog without asking.
    printers.installed = {"Office Laser"};
    prompt.clear();
    item("LinePrinting")->trigger();
    ASSERT_NE(f.menuCommands().linePrinting(), nullptr);
    EXPECT_TRUE(prompt.shown.isEmpty());
    // The dialog opens on the dot-matrix choice just stored.
    EXPECT_TRUE(f.menuCommands().linePrinting()->optPrinterType[0]->isChecked());
}

} // namespace
