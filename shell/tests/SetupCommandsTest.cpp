// The Setup menu's guarded commands and the configuration windows they open
// as single child windows of the frame.
#include "data/CBrandvaleServer.h"
#include "shell/SetupCommands.h"
#include "shell/tests/ShellFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace tarn;
using namespace tarn::testing;

namespace {

// These are object names, which findChild() matches exactly, so an action renamed in the frame
// must be renamed here and in the table of the last test.
const char* const SetupMenus[] = {"mnuZoneConfig", "mnuZoneControl", "ConsoleControl"};

class SetupCommandsTest : public ShellFixture {
protected:
    // The profile is stored and chosen before start(), because start-up reads which station is in
    // use. The prompt is emptied last, so a test counts only the boxes its own commands raise.
    RecordingForm& startWithStation()
    {
        addProfile(QStringLiteral("Ashgrove"), station(QStringLiteral("Mill")));
        useProfile(1);
        RecordingForm& f = start();
        prompt.clear();
        return f;
    }
    // Finds the windows by title and not through SetupCommands, so a second window of the same
    // kind would be counted too. "Zone Con" matches both Zone Configuration and Zone Control; the
    // console window is matched by the start of its title.
    QList<QMdiSubWindow*> configWindows(RecordingForm& f)
    {
        QList<QMdiSubWindow*> found;
        for (QMdiSubWindow* w : f.mdiArea()->subWindowList()) {
            if (w->windowTitle().contains(QStringLiteral("Zone Con")) || w->windowTitle().startsWith(QStringLiteral("Console")))
                found << w;
        }
        return found;
    }
};

TEST_F(SetupCommandsTest, WithoutAProfileInUseEachSaysWhyAndOpensNothing)
{
    RecordingForm& f = start();
    for (const char* name : SetupMenus) {
        SCOPED_TRACE(name);
        // Emptied for each command, so that the comparison below, which takes the whole list,
        // demands exactly one box from this command.
        prompt.clear();
        f.findChild<QAction*>(name)->trigger();
        EXPECT_EQ(prompt.texts(), QStringList{NoProfileInUse});
    }
    EXPECT_TRUE(configWindows(f).isEmpty());
}

TEST_F(SetupCommandsTest, LostShareShowsThePlainBoxAndOpensNothing)
{
    RecordingForm& f = startWithStation();
    // Index 1 is the profile chosen in startWithStation(). The share is dropped after start-up, so
    // the window itself has opened on a working station.
    f.bvs()->SetNetShareConnection(1, false);
    for (const char* name : SetupMenus) {
        SCOPED_TRACE(name);
        prompt.clear();
        f.findChild<QAction*>(name)->trigger();
        // An assertion that ends the test, since the lines below index the first box.
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, QStringLiteral("Lost Network Connection!"));
        EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
        EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Remote"));
    }
    EXPECT_TRUE(configWindows(f).isEmpty());
}

TEST_F(SetupCommandsTest, EachWindowOpensOnceCentredAndTitled)
{
    RecordingForm& f = startWithStation();
    // A frame that holds every window whole (a window opens no larger than it).
    f.resize(1400, 1000);
    // Lets pending resize and layout events run before the positions below are worked out from the
    // frame's size.
    QCoreApplication::processEvents();
    auto* windows = f.findChild<SetupCommands*>(QStringLiteral("SetupCommands"));
    ASSERT_NE(windows, nullptr);
    // Each row pairs an action with the getter for its window, held as a pointer to member and
    // called on the SetupCommands object in the loop.
    const struct {
        const char* command;
        QMdiSubWindow* (SetupCommands::*window)() const;
        const char* title;
    } cases[] = {
        {"mnuZoneConfig", &SetupCommands::zoneConfigWindow, "Zone Configuration ->  Ashgrove"},
        {"mnuZoneControl", &SetupCommands::zoneControlWindow, "Zone Control ->  Ashgrove"},
        {"ConsoleControl", &SetupCommands::consoleControlWindow, "Console Control ->  Ashgrove"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        QAction* command = f.findChild<QAction*>(c.command);
        command->trigger();
        QMdiSubWindow* sub = (windows->*c.window)();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->windowTitle(), QString::fromLatin1(c.title));
        EXPECT_TRUE(sub->isVisible());
        // Each half is rounded down on its own. With a frame 1400 wide and a window 601 wide this
        // gives 700 - 300 = 400, whereas halving the difference would give 399.
        EXPECT_EQ(sub->pos(), QPoint(f.width() / 2 - sub->width() / 2, f.height() / 2 - sub->height() / 2));
        EXPECT_EQ(f.mdiArea()->activeSubWindow(), sub);

        // Again: the same window comes forward.
        f.mdiArea()->setActiveSubWindow(nullptr);
        // No child window is active at this point, so the check on activeSubWindow() passes only
        // if this second trigger brings the window forward.
        command->trigger();
        EXPECT_EQ((windows->*c.window)(), sub);
        EXPECT_EQ(f.mdiArea()->activeSubWindow(), sub);
    }
    EXPECT_EQ(configWindows(f).size(), 3);
    // The console window opens without a box (relays 2 and 3 map zones).
    EXPECT_TRUE(prompt.texts().isEmpty()) << prompt.texts().join('|').toStdString();

    // OK closes and destroys the window; the command then opens a new one.
    QPointer<QMdiSubWindow> old = windows->zoneControlWindow();
    old->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    // deleteLater() merely posts an event, and processEvents() may leave it queued. Sending the
    // deferred deletions for all objects destroys the window now, which is what turns the QPointer
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(windows->zoneControlWindow(), nullptr);
    EXPECT_EQ(configWindows(f).size(), 2);
    f.findChild<QAction*>("mnuZoneControl")->trigger();
    ASSERT_NE(windows->zoneControlWindow(), nullptr);
    EXPECT_EQ(configWindows(f).size(), 3);
}

} // namespace
