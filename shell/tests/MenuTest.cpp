// The menu bar, the toolbar and the commands that are the main window's own.
#include "shell/tests/ShellFixture.h"
#include "help/frmHelp.h"
#include "live/frmCurrentEvents.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Every test begins with start() and then finds menus, actions and buttons by object name, so
// renaming an object breaks a test even if its caption stays the same. Two tests walk tables of
// expected entries and compare order as well as content. The others trigger an action, or call the
// window directly, and then look at the widgets, the stored settings or the child windows. Nothing
// runs the event loop for them, so signals and deferred deletions that a test depends on are sent
// by hand.
class MenuTest : public ShellFixture {};

// One row of the expected menu table. Rows of the same menu must stand in the order shown on
// screen, because their names are collected in sequence and compared with the menu's whole action
// list.
struct Item {
    const char* menu;
    const char* name; // objectName; empty for the menu itself
    // Includes the mnemonic ampersand, as title() and text() return it; an empty caption marks a
    // separator.
    const char* caption;
    // Compared for items only, since the loop leaves a title row before it gets to this check.
    bool enabled;
};

TEST_F(MenuTest, EveryMenuAndItemHasItsNameCaptionAndState)
{
    RecordingForm& f = start();
    const Item items[] = {
        {"File", "", "&File", true},
        {"File", "Backup", "&Event Data Backup", true},
        {"File", "EventSound", "Event &Sound Setup", true},
        {"File", "LinePrinting", "&Live Print Setup", true},
        {"File", "seperator3", "", true},
        {"File", "Exit", "E&xit", true},
        {"mnuConnection", "", "&Connections", true},
        {"mnuConnection", "mnuChangeConnection", "Change Connection", false},
        {"mnuConnection", "mnuManageProfiles", "&Manage Profiles", true},
        {"mnuConnection", "mnuNetworkSettings", "&Network Settings", true},
        {"mnuConnection", "mnuConnections_0", "", true},
        {"mnuSetup", "", "S&etup", true},
        {"mnuSetup", "mnuZoneConfig", "Zone Con&figuration", true},
        {"mnuSetup", "mnuZoneControl", "Zone Con&trol", true},
        {"mnuSetup", "seperator1", "", true},
        {"mnuSetup", "ConsoleControl", "Console &Control", true},
        {"mnuTesting", "", "&Testing", true},
        {"mnuTesting", "mnutestcommunications", "Test &Database", true},
        {"mnuReports", "", "&Reports", true},
        {"mnuReports", "mnuReviewEvents", "Review &Events", true},
        {"mnuReports", "mnuEventMasking", "Event &Masking", true},
        {"mnuReports", "mnuCreateReport", "&Create a Report", true},
        {"Options", "", "&Options", true},
        {"Options", "mnuChkEventSounds", "&Event Sounds Enabled", true},
        {"Options", "mnuChkLivePrint", "&Live Print Enabled", true},
        {"Options", "mnuPrintBuffer", "&Print Buffer", false},
        {"mnuWindow", "", "&Window", true},
        {"mnuWindow", "mnuClearEvents", "Clear Current Events", true},
        {"mnuWindow", "seperator4", "", true},
        {"mnuWindow", "mnuCascade", "&Cascade", true},
        {"mnuWindow", "mnuArrangeIcons", "&Arrange Icons", true},
        {"mnuHelp", "", "&Help", true},
        {"mnuHelp", "mnuTarnwickHelp", "&Tarnwick Help Index", true},
        {"mnuHelp", "mnuWebsite", "Brandvale on the &Web", true},
        {"mnuHelp", "mnuCheckUpdate", "&Check for Updates", true},
        {"mnuHelp", "mnuAbout", "&About Tarnwick", true},
        {"RightClick", "Copy", "Copy to Clipboard", true},
        {"RightClick", "Print", "Print Selected", true},
    };
    QStringList menusInBar;
    for (QAction* a : f.menuBar()->actions())
        menusInBar << a->menu()->objectName();
    // RightClick has rows in the table but no place here: it is a pop-up and does not hang in the
    // bar.
    EXPECT_EQ(menusInBar, (QStringList{"File", "mnuConnection", "mnuSetup", "mnuTesting", "mnuReports", "Options", "mnuWindow", "mnuHelp"}));

    // Item names per menu in table order. The map sorts its keys, which does no harm because each
    // menu is compared on its own.
    QMap<QString, QStringList> order;
    for (const Item& item : items) {
        SCOPED_TRACE(std::string(item.menu) + "/" + item.name);
        QMenu* menu = f.findChild<QMenu*>(item.menu);
        ASSERT_NE(menu, nullptr);
        // An empty name makes this a title row: {"File", "", "&File", true} compares the title
        // with "&File" and adds nothing to the order list.
        if (!*item.name) {
            EXPECT_EQ(menu->title(), item.caption);
            continue;
        }
        QAction* action = f.findChild<QAction*>(item.name);
        ASSERT_NE(action, nullptr);
        // findChild searches the whole window, so finding the action does not yet prove that it
        // sits in this menu.
        EXPECT_TRUE(menu->actions().contains(action));
        EXPECT_EQ(action->isSeparator(), !*item.caption);
        if (*item.caption) {
            EXPECT_EQ(action->text(), item.caption);
        }
        EXPECT_EQ(action->isEnabled(), item.enabled);
        order[item.menu] << item.name;
    }
    // The loop above would miss an extra or misplaced action. Comparing complete name lists
    // catches both: mnuTesting, for example, must hold exactly mnutestcommunications.
    for (auto it = order.cbegin(); it != order.cend(); ++it) {
        QStringList names;
        for (QAction* a : f.findChild<QMenu*>(it.key())->actions())
            names << a->objectName();
        EXPECT_EQ(names, it.value()) << it.key().toStdString();
    }
    // actions() also returns hidden actions, so this item counts in the order check above although
    // the operator does not see it.
    EXPECT_FALSE(f.findChild<QAction*>("mnuChangeConnection")->isVisible());
    EXPECT_FALSE(f.findChild<QMenu*>("RightClick")->isVisible());
}

TEST_F(MenuTest, ToolbarHasElevenButtons)
{
    RecordingForm& f = start();
    const struct {
        // A null caption marks a separator, for which text, picture and icon are not compared.
        const char* caption;
        const char* toolTip;
        int picture;
    } buttons[] = {
        {nullptr, nullptr, 0},
        {"Events", "Review Events", 1},
        {nullptr, nullptr, 0},
        {"Test DB", "Test Database Connection", 2},
        {nullptr, nullptr, 0},
        {"Con A", "", 7},
        {"Con B", "", 7},
        {"Con C", "", 7},
        {"Con D", "", 7},
        {"Con E", "", 7},
        {"Con F", "", 7},
    };
    QToolBar* toolbar = f.findChild<QToolBar*>("Toolbar1");
    ASSERT_NE(toolbar, nullptr);
    // Buttons count from 1, the table and the toolbar's actions from 0: button 2 is buttons[1],
    // "Events", at action index 1.
    for (int i = 1; i <= 11; ++i) {
        SCOPED_TRACE(i);
        QAction* action = f.toolbarButton(i);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action, f.findChild<QAction*>(QStringLiteral("Button%1").arg(i)));
        EXPECT_EQ(toolbar->actions().indexOf(action), i - 1);
        const auto& expected = buttons[i - 1];
        EXPECT_EQ(action->isSeparator(), expected.caption == nullptr);
        if (!expected.caption)
            continue;
        EXPECT_EQ(action->text(), expected.caption);
        // QAction falls back to its text when no tool tip is set, so an empty entry skips the
        // comparison instead of expecting an empty string.
        if (*expected.toolTip) {
            EXPECT_EQ(action->toolTip(), expected.toolTip);
        }
        EXPECT_EQ(f.buttonPicture(i), expected.picture);
        EXPECT_EQ(action->property("picture").toInt(), expected.picture);
        EXPECT_FALSE(action->icon().isNull());
    }
    EXPECT_TRUE(f.toolbarButton(2)->isEnabled());
    EXPECT_TRUE(f.toolbarButton(4)->isEnabled());
}

TEST_F(MenuTest, EventSoundsToggleStoresItsTick)
{
    RecordingForm& f = start();
    QAction* toggle = f.findChild<QAction*>("mnuChkEventSounds");
    // The first trigger has to switch sounds on, so the test relies on starting with the tick off.
    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(f.state().SoundsEnabled());
    EXPECT_EQ(setting("Sounds", "Enabled"), "True");
    // The second trigger shows that switching off writes "False" and does not leave the earlier
    // "True" in the settings.
    toggle->trigger();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(f.state().SoundsEnabled());
    EXPECT_EQ(setting("Sounds", "Enabled"), "False");
}

TEST_F(MenuTest, ExitClosesTheProgram)
{
    RecordingForm& f = start();
    f.findChild<QAction*>("Exit")->trigger();
    EXPECT_FALSE(f.isVisible());
    // Any position will do; what matters is that closing the window stored one.
    EXPECT_NE(setting("Settings", "MainLeft"), "<missing>");
    EXPECT_EQ(f.bvs(), nullptr);
}

TEST_F(MenuTest, WindowMenuListsTheOpenChildWindows)
{
    RecordingForm& f = start();
    QMenu* menu = f.findChild<QMenu*>("mnuWindow");
    // The window list is filled when the menu is about to open. The test does not open it, so it
    // sends the signal itself.
    emit menu->aboutToShow();
    QAction* entry = f.findChild<QAction*>("mnuWindowList_1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "&1 Current Events Window");

    f.currentEvents()->close();
    // close() leaves the deletion to a posted event. Without delivering it here the closed window
    // could still be listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    emit menu->aboutToShow();
    EXPECT_EQ(f.findChild<QAction*>("mnuWindowList_1"), nullptr) << "the list is rebuilt each time";
    // With no child window left the menu ends at its last fixed item, so no separator of the list
    // may remain either.
    EXPECT_EQ(menu->actions().last()->objectName(), "mnuArrangeIcons");
}

TEST_F(MenuTest, ArrangeIconsLinesUpMinimisedWindowsAtTheBottom)
{
    RecordingForm& f = start();
    frmCurrentEvents* window = f.currentEvents();
    // Starts away from the left edge and the bottom, so that the position checked below can only
    // come from arranging.
    window->move(200, 10);
    window->showMinimized();
    f.findChild<QAction*>("mnuArrangeIcons")->trigger();
    const QRect area = f.mdiArea()->viewport()->rect();
    EXPECT_EQ(window->x(), 0);
    // QRect::bottom() is top + height - 1, so in an area 600 high both sides must be 599.
    EXPECT_EQ(window->geometry().bottom(), area.bottom());
}

} // namespace

namespace {

// The help viewer: one window, at a topic's page or the contents; without
// the help book the common error box names procedure 3 and no viewer stays.
TEST_F(MenuTest, HelpOpensOneViewerAtTheTopicOrReportsTheMissingBook)
{
    RecordingForm& f = start();
    f.ShowHelp(2001);
    EXPECT_EQ(f.helpViewer(), nullptr);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown.front().text.contains("Procedure# 3")) << prompt.shown.front().text.toStdString();
    // Drops the expected error, so that the empty check at the end speaks for the later calls
    // alone.
    prompt.clear();

    const QString book = qEnvironmentVariable("TARN_BIN_DIR") + "/help";
    // The folder must exist before the copying, because QFile::copy does not create it.
    QDir().mkpath(programFolder() + "/help");
    for (const QString& name : QDir(book).entryList(QDir::Files))
        QFile::copy(book + "/" + name, programFolder() + "/help/" + name);

    f.ShowHelp(2001);
    help::frmHelp* viewer = f.helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    // Remembered so that the next call can be seen to change the page inside the same viewer.
    const QUrl topic = viewer->currentSource();
    f.ShowHelp(0);
    EXPECT_EQ(f.helpViewer(), viewer) << "one viewer for the whole program";
    EXPECT_NE(viewer->currentSource(), topic);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

} // namespace
