// Notifications and the notification-area icon, on a fake desktop: alarms
// and troubles of every profile while the main window is out of view.
#include "shell/DesktopNotifier.h"
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

using namespace tarn;
using namespace tarn::testing;

namespace {

// The notifier owns this object, so it records into lists that belong to the fixture. The records
// outlive it and carry on when a second notifier with a new fake takes over.
struct FakeDesktop final : DesktopSignals {
    struct Note {
        QString title, body;
        bool critical;
    };
    // These three pointers have no default and must be set before the fake is handed over, since
    // showState and notify write through them unchecked.
    QList<Note>* notes;
    QList<WatchState>* states;
    QString* toolTip;
    QMenu* menu = nullptr;
    std::function<void()> activated;
    void notify(const QString& title, const QString& body, bool critical) override { notes->append({title, body, critical}); }
    void showState(WatchState state, const QString& tip) override
    {
        states->append(state);
        *toolTip = tip;
    }
    void setMenu(QMenu* m) override { menu = m; }
    void setActivationHandler(std::function<void()> handler) override { activated = std::move(handler); }
};

class DesktopNotifierTest : public ShellFixture {
protected:
    // The order matters: the profiles must be stored before start() reads them, and the notifier
    // needs the finished form. The closing tick gives each test a first round with the notifier
    // already attached.
    void SetUp() override
    {
        a = station("a");
        b = station("b");
        addProfile("Mill A", a);
        addProfile("Dryer B", b);
        useProfile(1);
        start();
        ASSERT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
        makeNotifier();
        tick();
    }
    void makeNotifier()
    {
        auto fake = std::make_unique<FakeDesktop>();
        fake->notes = &notes;
        fake->states = &states;
        fake->toolTip = &toolTip;
        // The plain pointer is taken before the move, as the unique_ptr is empty afterwards. It is
        // valid only while the current notifier lives, and each call of makeNotifier points it at
        // the new fake.
        desktop = fake.get();
        notifier = std::make_unique<DesktopNotifier>(*form, std::move(fake));
        // Without a parent the unique_ptr is the only owner; a parent object destroyed first would
        // delete the notifier as well.
        notifier->setParent(nullptr);
    }
    // The notifier goes while the form it was built on still exists.
    void TearDown() override { notifier.reset(); }
    // The main window out of view: minimised.
    void minimise()
    {
        form->show();
        form->showMinimized();
        QApplication::processEvents();
        ASSERT_FALSE(notifier->mainWindowInView());
    }
    // Notifications are sent once the tick's events are all in.
    void settle() { QApplication::processEvents(); }

    QString a, b;
    QList<FakeDesktop::Note> notes;
    QList<WatchState> states;
    QString toolTip;
    FakeDesktop* desktop = nullptr;
    std::unique_ptr<DesktopNotifier> notifier;
};

TEST_F(DesktopNotifierTest, AlarmsAndTroublesOfEveryProfileAreNotifiedWhileTheWindowIsMinimised)
{
    minimise();
    // Mill A is in use, so the alarm on Dryer B shows that the other profiles are watched too.
    append(b, "01", 7); // an alarm on the other profile
    append(a, "2A", 5); // a trouble on the profile in use
    tick();
    settle();
    ASSERT_EQ(notes.size(), 2) << toolTip.toStdString();
    // Each station's worker answers on its own: the two may come either way.
    if (notes[0].title != "Trouble at Mill A")
        std::swap(notes[0], notes[1]);
    EXPECT_EQ(notes[0].title, "Trouble at Mill A");
    EXPECT_TRUE(notes[0].body.contains("Zone 5")) << notes[0].body.toStdString();
    EXPECT_FALSE(notes[0].critical);
    EXPECT_EQ(notes[1].title, "ALARM at Dryer B");
    EXPECT_TRUE(notes[1].body.contains("Zone 7 (card 4)")) << notes[1].body.toStdString();
    EXPECT_TRUE(notes[1].critical);

    // The icon shows the worst state of all; the tool tip each profile's.
    EXPECT_EQ(notifier->worstState(), WatchState::Alarm);
    EXPECT_EQ(states.last(), WatchState::Alarm);
    EXPECT_TRUE(toolTip.contains("Mill A: trouble")) << toolTip.toStdString();
    EXPECT_TRUE(toolTip.contains("Dryer B: ALARM")) << toolTip.toStdString();

    // A reset on the other profile leaves the trouble of the one in use.
    append(b, "05");
    tick();
    settle();
    // Dryer B no longer counts, and the worst state falls from Alarm to the Trouble still open at
    // Mill A.
    EXPECT_EQ(notifier->worstState(), WatchState::Trouble);
    EXPECT_EQ(notes.size(), 2) << "a reset is not notified";
}

TEST_F(DesktopNotifierTest, AFloodIsOneNotificationPerProfileAndKind)
{
    minimise();
    // Six alarms arrive within one tick. The single note ends in "and 3 more", which leaves three
    // of the six to be named before it.
    for (int zone = 1; zone <= 6; ++zone)
        append(b, "01", zone);
    tick();
    settle();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].title, "ALARM at Dryer B");
    EXPECT_TRUE(notes[0].body.endsWith("and 3 more")) << notes[0].body.toStdString();
}

TEST_F(DesktopNotifierTest, NothingIsNotifiedWhileTheWindowIsInViewOrNotificationsAreOff)
{
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    // Being in view depends on a window that really becomes active. Where the platform does not do
    // this within two seconds, the test is skipped rather than failed.
    if (!QTest::qWaitForWindowActive(form.get(), 2000))
        GTEST_SKIP() << "this platform activates no window";
    append(b, "01", 7);
    tick();
    settle();
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_EQ(notifier->worstState(), WatchState::Alarm) << "the icon follows in any case";

    // Off through the icon's menu: stored, and still off after a restart.
    minimise();
    QAction* item = desktop->menu->findChild<QAction*>("mnuTrayNotifications");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked()) << "on by default";
    // The item was ticked, so triggering it turns it off and writes "False" to the settings.
    item->trigger();
    EXPECT_EQ(setting("Settings", "DesktopNotifications"), "False");
    // A new notifier on the same form plays the restart. It must come up disabled without anyone
    // touching its own menu.
    makeNotifier();
    EXPECT_FALSE(notifier->enabled());
    // The window is minimised by now, so being in view cannot be what holds this alarm back; only
    // the stored switch can.
    append(b, "01", 8);
    tick();
    settle();
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(DesktopNotifierTest, TheMenuSwitchesSoundsOffAndBringsTheWindowUp)
{
    QAction* sounds = desktop->menu->findChild<QAction*>("mnuTraySounds");
    QAction* options = form->findChild<QAction*>("mnuChkEventSounds");
    ASSERT_TRUE(sounds && options);
    // The test takes the switch as it finds it and expects the opposite afterwards, so it holds
    // whichever way the sounds start out.
    const bool before = form->state().SoundsEnabled();
    EXPECT_EQ(sounds->isChecked(), before);
    sounds->trigger();
    EXPECT_EQ(form->state().SoundsEnabled(), !before);
    EXPECT_EQ(options->isChecked(), !before) << "the Options menu shows the same switch";
    EXPECT_EQ(setting("Sounds", "Enabled"), before ? "False" : "True");

    minimise();
    desktop->menu->findChild<QAction*>("mnuShowMainWindow")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(DesktopNotifierTest, EachSwitchIsHeldOnceAndShownWhereverItIsTurned)
{
    QAction* traySounds = desktop->menu->findChild<QAction*>("mnuTraySounds");
    QAction* trayNotes = desktop->menu->findChild<QAction*>("mnuTrayNotifications");
    QAction* sounds = form->findChild<QAction*>("mnuChkEventSounds");
    QAction* livePrint = form->findChild<QAction*>("mnuChkLivePrint");
    QAction* buffer = form->findChild<QAction*>("mnuPrintBuffer");
    // findChild gives null when no action has the name, so all five are checked before the first
    // is used.
    ASSERT_TRUE(traySounds && trayNotes && sounds && livePrint && buffer);
    ShellState& state = form->state();

    // The Options menu turns the sounds: the tray's tick follows without its
    // menu being opened.
    const bool before = state.SoundsEnabled();
    sounds->trigger();
    EXPECT_EQ(state.SoundsEnabled(), !before);
    EXPECT_EQ(traySounds->isChecked(), !before);

    // Whoever writes the state, every tick shows it.
    state.setSoundsEnabled(before);
    // No action was triggered this time; both ticks can only have followed the state's own signal.
    EXPECT_EQ(sounds->isChecked(), before);
    EXPECT_EQ(traySounds->isChecked(), before);
    state.setDesktopNotifications(false);
    EXPECT_FALSE(trayNotes->isChecked());
    EXPECT_FALSE(notifier->enabled());
    state.setDesktopNotifications(true);
    EXPECT_TRUE(trayNotes->isChecked());

    // Live printing: the tick, and the page buffer only while printing to pages.
    state.setDotMatrix(false);
    state.setLivePrintEnabled(true);
    EXPECT_TRUE(livePrint->isChecked());
    EXPECT_TRUE(buffer->isEnabled());
    state.setDotMatrix(true);
    EXPECT_FALSE(buffer->isEnabled()) << "lines go to the port, not to pages";
    state.setDotMatrix(false);
    state.setLivePrintEnabled(false);
    EXPECT_FALSE(livePrint->isChecked());
    EXPECT_FALSE(buffer->isEnabled());
}

TEST(ShellStateTest, SignalsOnlyARealChange)
{
    ShellState state;
    QList<bool> seen;
    QObject::connect(&state, &ShellState::soundsEnabledChanged, [&](bool on) { seen << on; });
    state.setSoundsEnabled(false); // the default
    state.setSoundsEnabled(true);
    state.setSoundsEnabled(true);
    state.setSoundsEnabled(false);
    // Four calls give two signals: the first sets the default again, the third repeats true, and
    // only the second and fourth change the value.
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

TEST_F(DesktopNotifierTest, AnUnreachableStationIsWorseThanATrouble)
{
    // The status is reported straight to the form, with no event or network behind it; 2 is Dryer
    // B. The steps show the ranking: Unreachable replaces Trouble as the worst state, and
    // Reachable brings it back to Normal.
    form->reportProfileStatus(2, ProfileStatus::Trouble);
    EXPECT_EQ(notifier->worstState(), WatchState::Trouble);
    form->reportProfileStatus(2, ProfileStatus::Unreachable);
    EXPECT_EQ(notifier->worstState(), WatchState::Unreachable);
    EXPECT_TRUE(toolTip.contains("Dryer B: unreachable")) << toolTip.toStdString();
    form->reportProfileStatus(2, ProfileStatus::Reachable);
    EXPECT_EQ(notifier->worstState(), WatchState::Normal);
}

} // namespace
