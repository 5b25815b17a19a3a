// Status bar panels, the clock panels, the blinking connection buttons and
// the blinking network indicator.
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "shell/StatusPanel.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <vector>
#include "live/tests/EventListAccess.h"

#include <QTreeView>

using namespace tarn;
using namespace tarn::testing;

namespace {

// The picture numbers used throughout: 7 is normal, 8 alarm, 9 trouble and 10 unreachable. 12 and
// 13 are the other blink phases of 8 and 9.
class StatusTest : public ShellFixture {
protected:
    // Three profiles, A in use; B and C on other computers.
    void SetUp() override
    {
        a = station("a");
        b = station("b");
        c = station("c");
        addProfile("Mill A", a);
        addProfile("Mill B", b);
        addProfile("Mill C", c);
        useProfile(1);
        // The fake network answers in two steps: the station's folder leads to its share, and the
        // share's host name to an address.
        for (const auto& [dir, host, address] : {std::tuple{b, "millb", "10.9.9.2"}, std::tuple{c, "millc", "10.9.9.3"}}) {
            ShareInfo share;
            share.network = true;
            share.host = host;
            share.uncName = QStringLiteral("//%1/station").arg(host);
            network.shares[dir] = share;
            network.hosts[host] = address;
        }
        start();
        // A fatal failure in SetUp skips the test body, so no test runs on a form that came up
        // with a message.
        ASSERT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    }
    QList<int> pictures() const
    {
        QList<int> p;
        // Buttons 6 to 8 belong to profiles 1 to 3, so the list reads A, B, C. The loop variable
        // hides the member b.
        for (int b = 6; b <= 8; ++b)
            p << form->buttonPicture(b);
        return p;
    }
    QLabel* image1() const { return form->findChild<QLabel*>("Image1"); }
    QLabel* label1() const { return form->findChild<QLabel*>("Label1"); }

    QString a, b, c;
};

TEST_F(StatusTest, ClearStatusBarEmptiesPanelsOneToFourOnly)
{
    for (int i = 1; i <= 4; ++i) {
        // i + 8 gives the pictures 9 to 12, none of them 0, so the clearing shows in every panel.
        form->statusPanel(i)->setPicture(i + 8);
        form->statusPanel(i)->setText("lit");
    }
    form->ClearStatusBar();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(form->panelText(i), "");
        EXPECT_EQ(form->panelPicture(i), 0);
    }
    EXPECT_EQ(form->panelText(5), "10:08 AM");
    EXPECT_EQ(form->panelText(6), "6/14/2011");
}

TEST_F(StatusTest, TimeAndDatePanelsFollowTheClock)
{
    // 59 seconds past still reads 3:04: the seconds are cut off, not rounded.
    clock.current = QDateTime(QDate(2012, 12, 3), QTime(15, 4, 59));
    form->RefreshClock();
    EXPECT_EQ(form->panelText(5), "3:04 PM");
    EXPECT_EQ(form->panelText(6), "12/3/2012");
    // Nothing calls RefreshClock() after this, so the new text can only come from the bar's own
    // refresh. Midnight has to read as 12, not 0.
    clock.current = QDateTime(QDate(2013, 1, 1), QTime(0, 0, 1));
    // The status bar keeps them up to date by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->panelText(5) == "12:00 AM"; }, 5000));
    EXPECT_EQ(form->panelText(6), "1/1/2013");
}

TEST_F(StatusTest, AlarmAndTroubleButtonsBlinkIndependently)
{
    form->setConnectionPicture(2, 8);
    form->setConnectionPicture(3, 9);
    // Each call flips both buttons, 8 with 12 and 9 with 13. They start at 8 and 9, so three calls
    // end on 12 and 13.
    const QList<QList<int>> expected{{7, 12, 13}, {7, 8, 9}, {7, 12, 13}};
    for (const QList<int>& step : expected) {
        form->BlinkTimer_Timer();
        EXPECT_EQ(pictures(), step);
    }
    // The fourth call takes C from 13 back to 9 and leaves B's 10 alone.
    form->setConnectionPicture(2, 10);
    form->BlinkTimer_Timer();
    EXPECT_EQ(pictures(), (QList<int>{7, 10, 9})) << "an unreachable profile does not blink";
}

TEST_F(StatusTest, EventsOnOtherProfilesStartAndStopTheButtonBlink)
{
    tick();
    // As the pictures below show, code 01 raises an alarm and 2A a trouble. Code 05 is the restore
    // that answers either.
    append(b, "01", 3);
    append(c, "2A", 5);
    tick();
    EXPECT_EQ(pictures(), (QList<int>{7, 8, 9}));
    EXPECT_TRUE(form->BlinkTimer()->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictures() != QList<int>{7, 8, 9}; }, 5000));
    EXPECT_EQ(pictures(), (QList<int>{7, 12, 13})) << "the timer itself blinks them";

    append(b, "05");
    tick();
    EXPECT_EQ(form->connectionPicture(2), 7) << "B's restore answers B's alarm";
    EXPECT_TRUE(form->BlinkTimer()->isActive()) << "C's trouble is still pending";
    // The running timer may have flipped C's picture any number of times by now, so both phases
    // are accepted.
    const int troubleC = form->connectionPicture(3);
    EXPECT_TRUE(troubleC == 9 || troubleC == 13) << troubleC;
    append(c, "05");
    tick();
    EXPECT_EQ(pictures(), (QList<int>{7, 7, 7}));
    EXPECT_FALSE(form->BlinkTimer()->isActive()) << "nothing is pending any more";
}

TEST_F(StatusTest, ReportedProfileStatusesChooseButtonPicturesAndBlinking)
{
    using S = ProfileStatus;
    // A case is a run of statuses reported to profile 2, the picture it must end on, and whether
    // the blink timer then runs. The rows with an outage show that an alarm or trouble is
    // remembered behind picture 10 and comes back with Reachable.
    struct Case {
        std::vector<S> statuses;
        int after;
        bool blinking;
    };
    const Case cases[] = {
        {{S::Alarm}, 8, true},
        {{S::Trouble}, 9, true},
        {{S::Alarm, S::Trouble}, 8, true}, // the alarm is the graver
        {{S::Trouble, S::Alarm}, 8, true},
        {{S::Alarm, S::Reachable}, 8, true}, // an alarm stays until a restore
        {{S::Alarm, S::Unreachable}, 10, false},
        {{S::Alarm, S::Unreachable, S::Reachable}, 8, true}, // ... also through an outage
        {{S::Trouble, S::Unreachable, S::Reachable}, 9, true},
        {{S::Unreachable, S::Reachable}, 7, false},
        {{S::Alarm, S::Trouble, S::Normal}, 7, false},
        {{S::Normal}, 7, false},
    };
    for (const Case& c : cases) {
        // All cases share one form. Normal wipes the alarm or trouble a previous case left behind,
        // which would otherwise show through in this one.
        form->reportProfileStatus(2, S::Normal);
        // Collects the numeric values of the statuses, so that a failure names its case.
        std::string seq;
        for (const S status : c.statuses) {
            form->reportProfileStatus(2, status);
            seq += std::to_string(int(status)) + " ";
        }
        EXPECT_EQ(form->connectionPicture(2), c.after) << seq;
        EXPECT_EQ(form->BlinkTimer()->isActive(), c.blinking) << seq;
        EXPECT_EQ(form->connectionPicture(3), 7) << "other profiles keep their pictures";
    }
    // One profile's restore leaves another's alarm blinking.
    form->reportProfileStatus(2, S::Alarm);
    form->reportProfileStatus(3, S::Trouble);
    form->reportProfileStatus(3, S::Normal);
    EXPECT_EQ(form->connectionPicture(2), 8);
    EXPECT_TRUE(form->BlinkTimer()->isActive());
}

TEST_F(StatusTest, TheNetworkIndicatorBlinksOnlyWhileTheNetworkIsDown)
{
    // The indicator starts in the hidden phase. The first timer call shows the image and the text,
    // the second hides both, the third shows them again.
    network.alive = false;
    tick();
    EXPECT_TRUE(form->BlinkTimer2()->isActive());
    EXPECT_TRUE(image1()->isHidden());
    form->BlinkTimer2_Timer();
    EXPECT_FALSE(image1()->isHidden());
    EXPECT_EQ(label1()->text(), "   Network Disconnected!");
    form->BlinkTimer2_Timer();
    EXPECT_TRUE(image1()->isHidden());
    EXPECT_EQ(label1()->text(), "");
    form->BlinkTimer2_Timer();
    EXPECT_EQ(label1()->text(), "   Network Disconnected!");

    // While the flag says the network is up, ticks of a running timer change nothing.
    form->bvs()->NetworkAlive = true;
    // Only the facade's flag was changed and the timer still runs, so the indicator stays as the
    // third call left it, in the shown phase.
    form->BlinkTimer2_Timer();
    form->BlinkTimer2_Timer();
    EXPECT_FALSE(image1()->isHidden());
    EXPECT_EQ(label1()->text(), "   Network Disconnected!");

    network.alive = true;
    // It takes a poll with the network back to stop the timer, hide the image and give the label
    // its profile name again.
    tick();
    EXPECT_FALSE(form->BlinkTimer2()->isActive());
    EXPECT_TRUE(image1()->isHidden());
    EXPECT_EQ(label1()->text(), "Mill A");
}

TEST_F(StatusTest, ClearCurrentEventsKeepsThePanels)
{
    tick();
    append(a, "01", 3);
    tick();
    ASSERT_EQ(rowCount(*form->currentEvents()->list()), 1);
    ASSERT_EQ(form->panelText(1), "ALARM!");
    form->findChild<QAction*>("mnuClearEvents")->trigger();
    EXPECT_EQ(rowCount(*form->currentEvents()->list()), 0);
    EXPECT_EQ(form->panelText(1), "ALARM!");
    EXPECT_EQ(form->panelPicture(1), 12);
    EXPECT_TRUE(form->eventPipeline().ZoneAlarm()[3]) << "the zone states stay";
}

} // namespace
