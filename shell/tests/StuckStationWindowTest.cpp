// The main window while a station's share hangs (tests/share/HungShare.h):
// its button, the title and the notification area's tool tip say the station
// is not answering, and File > Exit closes the program without waiting for
// the stuck worker.
#include "shell/DesktopNotifier.h"
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "tests/share/HungShare.h"
#include "windows/Pictures.h"

#include <QAction>
#include <QMenu>

using namespace tarn;
using namespace tarn::testing;

namespace {

// A fake desktop that keeps only the last state and tool tip it was given and ignores messages,
// menu and activation.
struct TrayDesktop final : DesktopSignals {
    WatchState state = WatchState::Normal;
    QString toolTip;
    void notify(const QString&, const QString&, bool) override {}
    void showState(WatchState s, const QString& tip) override
    {
        state = s;
        toolTip = tip;
    }
    void setMenu(QMenu*) override {}
    void setActivationHandler(std::function<void()>) override {}
};

class StuckStationWindowTest : public ShellFixture {
protected:
    void SetUp() override
    {
        a = station("a");
        b = station("b");
        addProfile("Mill A", a);
        addProfile("Dryer B", b);
        useProfile(1);
        share = std::make_unique<HungShare>(b);
        start();
        auto fake = std::make_unique<TrayDesktop>();
        // The pointer is taken before the object moves into the notifier. It must not be used
        // after notifier.reset().
        tray = fake.get();
        notifier = std::make_unique<DesktopNotifier>(*form, std::move(fake));
        // Without a parent the unique_ptr is the notifier's only owner. As a child of the form it
        // would be deleted by the form as well.
        notifier->setParent(nullptr);
        tick();
        ASSERT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    }
    void TearDown() override
    {
        // The order matters: the notifier goes before the form it was built on, the stuck worker
        // is freed and left to finish before the requests are counted, and the share goes last,
        // after the form.
        notifier.reset();
        share->release();
        settle();
        EXPECT_EQ(share->windowThreadRequests(), 0) << "the window thread touched the station's folder";
        form.reset();
        share.reset();
    }
    // A tick that waits for A's answer only: B's worker is stuck.
    void tickPastB()
    {
        // Outstanding work is asked for profile 1 only. The first wait clears an older step of A,
        // then a poll is made by hand, and the second wait is for its answer.
        const auto aAnswered = [this] { return form->bvs()->Database->stepOutstanding(1); };
        runEventsWhile(aAnswered, 10000);
        form->bvs()->CheckBufferTimer_Timer(0);
        runEventsWhile(aAnswered, 10000);
    }
    // B's share hangs and B's worker gets stuck in it for 3 s.
    void hangB()
    {
        // The first pass sends B's worker into the hung share, and waitUntilHeld() confirms it is
        // stuck there. Moving the clock by 3 s saves waiting for real, and the second pass lets
        // the program notice.
        share->hang();
        tickPastB();
        ASSERT_TRUE(share->waitUntilHeld());
        clock.current = clock.current.addSecs(3);
        tickPastB();
    }

    QString a, b;
    std::unique_ptr<HungShare> share;
    TrayDesktop* tray = nullptr;
    std::unique_ptr<DesktopNotifier> notifier;
};

TEST_F(StuckStationWindowTest, ButtonTitleAndTrayToolTipSayNotAnswering)
{
    const QString title = form->windowTitle();
    EXPECT_EQ(tray->toolTip, "Tarnwick Remote\nMill A: normal\nDryer B: normal");
    hangB();
    EXPECT_EQ(form->windowTitle(), title + "   [Dryer B: not answering]");
    EXPECT_EQ(form->buttonPicture(7), picture::Unreachable);
    EXPECT_EQ(tray->toolTip, "Tarnwick Remote\nMill A: normal\nDryer B: not answering");
    EXPECT_EQ(tray->state, WatchState::Unreachable);
    EXPECT_EQ(prompt.shown.size(), 1);

    // Answering again: all three as before.
    share->release();
    settle();
    tick();
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(tray->toolTip, "Tarnwick Remote\nMill A: normal\nDryer B: normal");
    EXPECT_EQ(tray->state, WatchState::Normal);
}

TEST_F(StuckStationWindowTest, AnAlarmOfAStationThatStopsAnsweringStillShowsInTheTray)
{
    append(b, "01", 3);
    tick();
    ASSERT_EQ(tray->state, WatchState::Alarm);
    hangB();
    // The tray keeps both facts and the graver state, unlike the buttons, where unreachable covers
    // the alarm.
    EXPECT_EQ(tray->toolTip, "Tarnwick Remote\nMill A: normal\nDryer B: ALARM, not answering");
    EXPECT_EQ(tray->state, WatchState::Alarm);
}

TEST_F(StuckStationWindowTest, FileExitDoesNotWaitForAStuckWorker)
{
    hangB();
    ASSERT_EQ(form->stationHealth(2), ShellHooks::StationHealth::NotAnswering);
    notifier.reset();
    form->findChild<QAction*>("Exit")->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->bvs(), nullptr) << "the poll and its workers are released on closing";
    // One request is still held after the window closed, so closing cannot have waited for it.
    // Once released, the worker has to finish without the form's help.
    EXPECT_EQ(share->held(), 1) << "closing waited for the stuck worker";
    share->release();
    EXPECT_TRUE(share->waitUntilClosed()) << "the worker did not end by itself";
}

} // namespace
