// What an operator sees of alarms: the newest event always in view, at
// every size of the current events window; the indicators true for the
// profile shown after a switch and each other profile's pending alarm or
// trouble blinking on its own button; the profile name and the network
// state never in the toolbar's overflow; no column cutting its text;
// readable row colours, selected or not; large coloured "ALARM!" and
// "TROUBLE!"; profile names on the connection buttons.
//
// ctest runs these offscreen at scale 1 and 2 and, when xvfb-run is there,
// under a virtual X server at a normal and a 4K screen (sizes and scroll
// positions as a real display gives them).
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "dialogs/frmManageProfiles.h"
#include "live/CurrentEventsModel.h"
#include "windows/EventRowDelegate.h"
#include "live/frmCurrentEvents.h"
#include "live/tests/EventListAccess.h"
#include "shell/StatusPanel.h"
#include "windows/ReadableColour.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Handling one round of events can post further layout and resize events, so one pass may leave
// sizes and scroll positions that are still changing.
void settleWindows()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Profiles count from 1 and their folders in dirs from 0, while their toolbar buttons start at 6:
// the second profile is dirs[1], connectionEntry(2) and toolbarButton(7).
class AlarmViewTest : public ShellFixture {
protected:
    // Stations for `names` (the first in use); the others on other computers.
    void profiles(const QStringList& names)
    {
        for (int i = 0; i < names.size(); ++i) {
            const QString dir = station(QStringLiteral("s%1").arg(i));
            dirs << dir;
            addProfile(names[i], dir);
            // The first station gets no share entry; the second becomes a share on host "mill1",
            // the third on "mill2", so that each looks like a different computer.
            if (i > 0) {
                ShareInfo share;
                share.network = true;
                share.host = QStringLiteral("mill%1").arg(i);
                share.uncName = QStringLiteral("//mill%1/station").arg(i);
                network.shares[dir] = share;
                network.hosts[share.host] = QStringLiteral("10.9.9.%1").arg(i + 1);
            }
        }
        useProfile(1);
    }
    RecordingForm& open()
    {
        RecordingForm& f = start();
        f.show();
        settleWindows();
        // Starting must raise no message; if one appears, its text is printed with the failure.
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
        return f;
    }
    frmCurrentEvents& window() const { return *form->currentEvents(); }
    QTreeView& list() const { return *window().list(); }

    // The newest row is shown whole inside the list's viewport.
    void expectNewestInView(const std::string& where) const
    {
        settleWindows();
        const int n = rowCount(list());
        // A failed ASSERT leaves this helper but not the calling test; it is here because an empty
        // list has no last row to measure.
        ASSERT_GT(n, 0) << where;
        const QRect last = rowRect(list(), n - 1);
        // The whole rectangle must lie inside, so a newest row cut in half at the lower edge fails
        // as well.
        EXPECT_TRUE(list().viewport()->rect().contains(last)) << where << ": newest row at " << last.y() << ".."
                                                              << last.bottom() << ", viewport height "
                                                              << list().viewport()->height();
    }
    // Every row the list can show fits: no scrolling is needed for them.
    void expectRowsFit(const std::string& where) const
    {
        settleWindows();
        const int n = rowCount(list());
        // With fewer events than VisibleRows the model's own count is expected, otherwise
        // VisibleRows.
        EXPECT_EQ(n, std::min<int>(form->state().VisibleRows(), list().model()->rowCount())) << where;
        EXPECT_EQ(list().verticalScrollBar()->maximum(), 0) << where << ": " << n << " rows do not fit";
    }
    // No cell and no header is cut.
    void expectNothingCut(const std::string& where) const
    {
        // Room that the item view leaves around a cell's text on both sides: a style margin of 2
        // gives 2 * (2 + 1) = 6 pixels. Without it a text could count as fitting and still be
        // elided.
        const int padding = 2 * (list().style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list()) + 1);
        const QFontMetrics metrics(list().font());
        for (int c = 0; c < CurrentEventsModel::ColumnCount; ++c) {
            const int width = list().columnWidth(c);
            const QString header = list().model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_LE(list().header()->fontMetrics().horizontalAdvance(header), width) << where << " header " << c;
            for (int r = 0; r < rowCount(list()); ++r) {
                const QString text = cellText(list(), r, c);
                EXPECT_LE(metrics.horizontalAdvance(text) + padding, width)
                    << where << ": row " << r << " column " << c << " \"" << text.toStdString() << "\" cut";
            }
        }
        int total = 0;
        for (int c = 0; c < CurrentEventsModel::ColumnCount; ++c)
            total += list().columnWidth(c);
        // Columns wide enough for their texts could still run past the viewport, so their sum is
        // checked too.
        EXPECT_LE(total, list().viewport()->width()) << where << ": the columns are wider than the list";
    }
    void resizeCurrentEvents(double width, double height)
    {
        // A maximised window is first brought back to its normal state so that the size asked for
        // applies.
        window().showNormal();
        window().resize(px(width), px(height));
        settleWindows();
    }
    QWidget* buttonWidget(int index) const
    {
        auto* bar = form->findChild<QToolBar*>("Toolbar1");
        return bar->widgetForAction(form->toolbarButton(index));
    }
    bool blinking(int slot) const
    {
        // The picture alone is not enough: the timer must run too, or the button would stand still
        // on one of these pictures.
        const int p = form->connectionPicture(slot);
        return (p == 8 || p == 12 || p == 9 || p == 13) && form->BlinkTimer()->isActive();
    }

    QStringList dirs;
};

// ---- the newest row in view ----------------------------------------------------------------

TEST_F(AlarmViewTest, TheNewestRowIsInViewAtEverySizeAfterOpeningSwitchingAndResizing)
{
    profiles({"South Mill", "North Mill"});
    // The last argument counts from 1 to 120, so the newest row can be recognised by "120" in
    // column 4.
    for (int i = 0; i < 120; ++i)
        append(dirs[0], "03", 1 + i % 20, i + 1);
    for (int i = 0; i < 90; ++i)
        append(dirs[1], "03", 2, i + 1);
    // A large window kept from the last run (maximised, closed, started again).
    setSetting("Settings", "CurrentEventsWidth", "15000");
    // The sizes are stored before open(), because the windows are to come up with them.
    setSetting("Settings", "CurrentEventsHeight", "7500");
    setSetting("Settings", "MainWidth", "19500");
    setSetting("Settings", "MainHeight", "13500");
    open();
    expectRowsFit("at opening");
    expectNewestInView("at opening");
    EXPECT_EQ(cellText(list(), rowCount(list()) - 1, 4), "120");

    tick();
    append(dirs[0], "01", 3);
    tick();
    // The alarm is the newest event now; the next check reads column 2 to make sure that it is
    // this row that is in view.
    expectNewestInView("after a new alarm");
    EXPECT_EQ(cellText(list(), rowCount(list()) - 1, 2), "Alarm");

    // The switch goes through the menu entry and the way back through the toolbar button, so both
    // routes are covered.
    form->connectionEntry(2)->trigger();
    expectRowsFit("after a switch");
    expectNewestInView("after a switch");
    EXPECT_EQ(cellText(list(), rowCount(list()) - 1, 4), "90");
    form->toolbarButton(6)->trigger();
    expectNewestInView("after a switch back");
    // The alarm was the last event written to the first station, so it must be the last row again
    // after the reload.
    EXPECT_EQ(cellText(list(), rowCount(list()) - 1, 2), "Alarm");

    const QSize frame = form->mdiArea()->size();
    struct Size {
        double width, height;
    };
    // Width and height vary apart from each other: narrow and tall, wide and low, as well as both
    // growing together.
    for (const Size s : {Size{9400, 4000}, Size{12000, 6000}, Size{15000, 7500}, Size{9400, 9000}, Size{20000, 4000}}) {
        // Sizes beyond the frame are skipped, so how many are tried depends on the screen the test
        // runs under.
        if (px(s.width) > frame.width() || px(s.height) > frame.height())
            continue;
        const std::string where = "at " + std::to_string(int(s.width)) + " x " + std::to_string(int(s.height));
        resizeCurrentEvents(s.width, s.height);
        expectRowsFit(where);
        expectNewestInView(where);
        // Resizing and adding a row are checked apart: the list must be right at the new size and
        // must stay so when a row arrives. Each pass leaves one more trouble in the station.
        append(dirs[0], "20", 4);
        tick();
        expectNewestInView(where + ", a new trouble");
    }
    window().showMaximized();
    settleWindows();
    expectRowsFit("maximised");
    expectNewestInView("maximised");
}

// Follows the scroll bar through four states: scrolled up, an ordinary event, an alarm, and an
// ordinary event while at the end.
TEST_F(AlarmViewTest, AnOperatorWhoScrolledUpIsBroughtBackDownByANewAlarm)
{
    profiles({"South Mill"});
    for (int i = 0; i < 60; ++i)
        append(dirs[0], "03", 1, i + 1);
    open();
    tick();
    // A list made shorter than its rows (a taller font fallback, say), so
    // that it scrolls.
    list().resize(list().width(), list().height() / 2);
    settleWindows();
    QScrollBar* bar = list().verticalScrollBar();
    // Without a scroll range the top and the end would be the same value, and the checks below
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    // Slider actions are used because they report themselves as user scrolling does, unlike
    // setValue. Going to the end first makes the step to the top a real movement.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    settleWindows();
    ASSERT_EQ(bar->value(), 0);

    append(dirs[0], "03", 1, 99);
    tick();
    settleWindows();
    EXPECT_EQ(bar->value(), 0) << "an ordinary event leaves the reader where he is";

    append(dirs[0], "01", 5);
    tick();
    settleWindows();
    // The maximum is read after the event, since new rows can change the range.
    EXPECT_EQ(bar->value(), bar->maximum()) << "a new alarm brings the list down";
    expectNewestInView("after the alarm");

    append(dirs[0], "03", 1, 100);
    tick();
    settleWindows();
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the end, the list follows the new rows";
}

// ---- indicators and buttons after a switch ---------------------------------------------

TEST_F(AlarmViewTest, ASwitchLeavesTheIndicatorsOfTheProfileShownAndTheLeftProfileBlinking)
{
    profiles({"South Mill", "North Mill", "East Mill"});
    append(dirs[0], "01", 3);
    append(dirs[0], "20", 4);
    // More events than the list shows after them: the alarm is pending
    // although its row has left the list.
    for (int i = 0; i < 200; ++i)
        append(dirs[0], "03", 1, i + 1);
    open();
    tick();
    // Starting from dark indicators shows that the events appended next are what lights them.
    ASSERT_EQ(form->panelText(1), "") << "the 01 lies beyond the rows loaded";
    append(dirs[0], "01", 3);
    append(dirs[0], "20", 4);
    tick();
    ASSERT_EQ(form->panelText(1), "ALARM!");
    ASSERT_EQ(form->panelText(3), "TROUBLE!");

    // The second pass starts from the state the first one leaves, South Mill shown with its alarm
    // still pending, so a switch must not use up the pending state.
    for (const bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu ? "from the menu" : "from the toolbar");
        if (fromMenu)
            form->connectionEntry(2)->trigger();
        else
            form->toolbarButton(7)->trigger();
        EXPECT_EQ(form->database().CurrentIndex, 2);
        // The indicators belong to the profile shown, so they go dark although South Mill's alarm
        // is not answered.
        EXPECT_EQ(form->panelText(1), "") << "North Mill has no alarm";
        EXPECT_EQ(form->panelText(3), "");
        EXPECT_EQ(form->panelPicture(1), 0);
        EXPECT_TRUE(blinking(1)) << "South Mill's button keeps its alarm: picture " << form->connectionPicture(1);
        EXPECT_EQ(form->connectionPicture(2), 7);

        // Back to South Mill: its alarm and trouble are shown again, though
        // their rows are long out of the list.
        for (int i = 0; i < 200; ++i)
            append(dirs[0], "03", 2, i + 1);
        // These 200 events reach South Mill while North Mill is shown. They push the alarm out of
        // the rows loaded on return, so the indicators must come from a remembered state and not
        // from the list.
        tick();
        if (fromMenu)
            form->connectionEntry(1)->trigger();
        else
            form->toolbarButton(6)->trigger();
        EXPECT_EQ(form->panelText(1), "ALARM!");
        EXPECT_EQ(form->panelText(3), "TROUBLE!");
        EXPECT_EQ(form->connectionPicture(1), 7);
        // South Mill was the one profile with something pending, and it shows that on the panels
        // now, so the timer has no button left to blink.
        EXPECT_FALSE(form->BlinkTimer()->isActive()) << "nothing pending on the other buttons";
    }

    // A restore of South Mill answers both; switching away leaves its button normal.
    append(dirs[0], "05");
    tick();
    EXPECT_EQ(form->panelText(1), "");
    EXPECT_EQ(form->panelText(3), "");
    // Going to East Mill makes South Mill a button in the background again, where a pending alarm
    // not cleared by the restore would start to blink.
    form->connectionEntry(3)->trigger();
    EXPECT_EQ(form->connectionPicture(1), 7);
    EXPECT_FALSE(form->BlinkTimer()->isActive());
}

TEST_F(AlarmViewTest, ARestoreOnOneStationLeavesTheOthersBlinking)
{
    profiles({"Home Mill", "South Mill", "Third Mill"});
    open();
    tick();
    // Written to the second station while the first is in view, so the alarm can appear only on
    // its button.
    append(dirs[1], "01", 3);
    tick();
    ASSERT_TRUE(blinking(2));
    append(dirs[2], "2A", 5);
    // The third station raises an event and restores it before one tick, so its own button ends
    // normal; a restore applied to all stations would also silence South Mill.
    append(dirs[2], "05");
    tick();
    EXPECT_TRUE(blinking(2)) << "South Mill's alarm was not restored";
    EXPECT_EQ(form->connectionPicture(3), 7);
    const int before = form->connectionPicture(2);
    // Waits for the real timer, up to five seconds, and goes on as soon as the picture differs
    // from the one noted before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->connectionPicture(2) != before; }, 5000)) << "the timer blinks it";

    // An outage hides nothing: the alarm is back when the share answers.
    form->reportProfileStatus(2, ProfileStatus::Unreachable);
    // The outage picture replaces the blinking one and the timer stops, but the alarm is kept, as
    // the check after Reachable shows.
    EXPECT_EQ(form->connectionPicture(2), 10);
    EXPECT_FALSE(form->BlinkTimer()->isActive());
    form->reportProfileStatus(2, ProfileStatus::Reachable);
    EXPECT_TRUE(blinking(2));

    append(dirs[1], "05");
    tick();
    EXPECT_EQ(form->connectionPicture(2), 7);
    EXPECT_FALSE(form->BlinkTimer()->isActive()) << "nothing is pending any more";
}

// Deleting profile 2 moves Third Mill from slot 3 to slot 2 and Fourth Mill from 4 to 3, so the
// pending state has to move along with the numbers.
TEST_F(AlarmViewTest, APendingAlarmMovesWithItsProfileWhenAnEarlierProfileIsDeleted)
{
    profiles({"Home Mill", "South Mill", "Third Mill", "Fourth Mill"});
    open();
    tick();
    append(dirs[2], "01", 3);
    tick();
    ASSERT_TRUE(blinking(3));

    form->mnuManageProfiles_Click();
    frmManageProfiles* manage = form->manageProfiles();
    ASSERT_NE(manage, nullptr);
    auto* toDelete = manage->findChild<QComboBox*>("toDelete");
    toDelete->setCurrentIndex(toDelete->findText("South Mill"));
    // findText gives -1 for a missing name; stopping here keeps the click from acting on an
    // unintended choice.
    ASSERT_GE(toDelete->currentIndex(), 0);
    prompt.clear();
    // The answer is queued before the click, so that it is ready when the deletion asks for
    // confirmation.
    prompt.answers.push_back(MsgResult::Ok);
    manage->findChild<QPushButton*>("Delete")->click();
    settle();
    ASSERT_EQ(form->connectionEntryCount(), 3);
    EXPECT_EQ(form->toolbarButton(7)->toolTip(), "Third Mill");
    EXPECT_TRUE(blinking(2)) << "Third Mill's alarm goes with it to its new button";
    EXPECT_EQ(form->connectionPicture(3), 7) << "Fourth Mill has nothing pending";
    // The picture could be right by chance, so the stored state is checked as well: slot 3 must
    // not keep the alarm that Third Mill had there.
    EXPECT_EQ(form->pending(3).alarm, false);
}

// ---- toolbar and status area -----------------------------------------------------------

TEST_F(AlarmViewTest, SixProfilesLeaveTheProfileNameAndTheNetworkStateInViewAtTheLeastWidth)
{
    // Six profiles take buttons 6 to 11, with names from three letters to a long one that has to
    // be elided.
    profiles({"Ashgrove Timber Mill", "Birchfield Panels", "Cedar Ridge Sawmill and Planing Works", "Dunmore", "Elm",
              "Fernhill Board Plant"});
    RecordingForm& f = open();
    // The least size is the hardest case: what fits here is not pushed into the overflow by a
    // wider window.
    f.resize(f.minimumSize());
    settleWindows();
    for (int b = 6; b <= 11; ++b) {
        QWidget* w = buttonWidget(b);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible()) << "button " << b << " is in the toolbar's overflow";
        // The button's rectangle is mapped into the form's coordinates, because a widget can count
        // as visible and still stick out past the edge.
        EXPECT_TRUE(f.rect().contains(QRect(w->mapTo(&f, QPoint()), w->size()))) << "button " << b;
    }
    // Names on the buttons, long ones elided; the tool tips keep them whole.
    EXPECT_EQ(f.toolbarButton(6 + 4)->text(), "Elm");
    EXPECT_EQ(f.toolbarButton(6 + 3)->text(), "Dunmore");
    const QString long_ = f.toolbarButton(8)->text();
    // 0x2026 is the single ellipsis character that Qt puts in when it elides, not three full
    // stops.
    EXPECT_TRUE(long_.startsWith("Cedar") && long_.endsWith(QChar(0x2026))) << long_.toStdString();
    EXPECT_EQ(f.toolbarButton(8)->toolTip(), "Cedar Ridge Sawmill and Planing Works");

    auto* label = f.findChild<QLabel*>("Label1");
    // Events are settled first because a new text changes the label's width. The full text width
    // is then compared with the room inside the label, which reveals a cut that visibility alone
    // would not.
    const auto shownWhole = [&](const std::string& where) {
        settleWindows();
        ASSERT_TRUE(label->isVisible()) << where;
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text())) << where;
        EXPECT_TRUE(f.rect().contains(QRect(label->mapTo(&f, QPoint()), label->size()))) << where;
    };
    EXPECT_EQ(label->text(), "Ashgrove Timber Mill");
    shownWhole("the profile name");

    network.alive = false;
    tick();
    // The timer's handler is called directly, so the test does not wait for it to fire before the
    // network text appears.
    f.BlinkTimer2_Timer();
    EXPECT_EQ(label->text(), "   Network Disconnected!");
    shownWhole("the network state");
    EXPECT_TRUE(f.findChild<QLabel*>("Image1")->isVisible());
}

// ---- columns and colours ----------------------------------------------------------------

TEST_F(AlarmViewTest, NoColumnCutsItsTextAtAnySize)
{
    profiles({"South Mill"});
    // Events 0, 3, 6 and so on have the code "20", the others "1F"; the large numbers make the
    // cells wide, so that a column sized too tightly is caught.
    for (int i = 0; i < 30; ++i)
        append(dirs[0], i % 3 ? "1F" : "20", 1 + i % 20, 88888, 99);
    open();
    const QSize frame = form->mdiArea()->size();
    for (const double width : {9400.0, 11000.0, 15000.0, 20000.0, 30000.0}) {
        if (px(width) > frame.width())
            continue;
        resizeCurrentEvents(width, 6000);
        expectNothingCut("at width " + std::to_string(int(width)));
    }
    window().showMaximized();
    settleWindows();
    expectNothingCut("maximised");
    // The columns must fill the maximised list without needing to scroll sideways.
    EXPECT_EQ(list().horizontalScrollBar()->maximum(), 0);
}

TEST_F(AlarmViewTest, RowColoursReadOnTheListAndKeepTheirColourWhenSelected)
{
    profiles({"South Mill"});
    append(dirs[0], "01", 3);
    append(dirs[0], "20", 4);
    append(dirs[0], "03", 5);
    open();
    // Rows stand in the order of writing, so row 0 is the 01, row 1 the 20 and row 2 the 03; the
    // colour checks below go by these numbers.
    ASSERT_EQ(rowCount(list()), 3);
    auto* delegate = qobject_cast<EventRowDelegate*>(list().itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QColor base = list().palette().color(QPalette::Base);
    for (int row = 0; row < 3; ++row) {
        const QPalette p = delegate->rowPalette(cellIndex(list(), row));
        const QColor text = p.color(QPalette::Text);
        EXPECT_GE(colour::contrast(text, base), 4.5) << "row " << row << " " << text.name().toStdString();
        EXPECT_GE(colour::contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), 4.5) << "row " << row;
        // The text colour may not change on selection, so the highlight behind it has to give
        // enough contrast with each of the three row colours.
        EXPECT_EQ(p.color(QPalette::HighlightedText), text) << "a selected row keeps its colour";
    }
    // Shades of red and gold: the hue stays.
    const QColor red = delegate->rowPalette(cellIndex(list(), 0)).color(QPalette::Text);
    const QColor gold = delegate->rowPalette(cellIndex(list(), 1)).color(QPalette::Text);
    // Red must be more than twice the stronger of the other channels: (180, 20, 20) passes, (180,
    // 100, 20) fails because 200 exceeds 180.
    EXPECT_GT(red.red(), 2 * std::max(red.green(), red.blue())) << red.name().toStdString();
    // Hue alone is compared, within 3 degrees, so the gold may be darkened for contrast but must
    // not drift towards green or orange.
    EXPECT_NEAR(gold.hsvHue(), QColor(223, 193, 28).hsvHue(), 3) << gold.name().toStdString();
    EXPECT_EQ(delegate->rowPalette(cellIndex(list(), 2)).color(QPalette::Text), QColor(Qt::black));
}

// The list drawn from the kept text layouts is the list the style draws:
// plain, selected, with the focus, in an inactive window, its long texts
// elided in narrow columns; and a repaint of unchanged rows lays out no
// text again.
TEST_F(AlarmViewTest, RowsDrawnFromKeptTextsAreTheStylesPicture)
{
    // The same colours, the whole cell drawn by the style.
    struct StyleDrawn : EventRowDelegate {
        using EventRowDelegate::EventRowDelegate;
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            QStyledItemDelegate::paint(painter, option, index);
        }
    };
    profiles({"South Mill"});
    for (const char* code : {"01", "20", "03", "1C", "01"})
        append(dirs[0], code, 3);
    open();
    ASSERT_EQ(rowCount(list()), 5);
    auto* kept = qobject_cast<EventRowDelegate*>(list().itemDelegate());
    ASSERT_NE(kept, nullptr);
    auto* styleDrawn = new StyleDrawn(&list());
    const auto picture = [&](QAbstractItemDelegate* delegate) {
        list().setItemDelegate(delegate);
        return list().viewport()->grab().toImage();
    };
    const auto same = [&](const std::string& what) {
        const QImage fromKept = picture(kept);
        const QImage fromStyle = picture(styleDrawn);
        EXPECT_EQ(fromKept, fromStyle) << what;
    };
    same("plain");
    selectRow(list(), 1);
    selectRow(list(), 3);
    same("two rows selected");
    list().setFocus();
    list().setCurrentIndex(cellIndex(list(), 2, 2));
    settleWindows();
    same("the focus on a row");
    const int description = list().columnWidth(CurrentEventsModel::DescriptionColumn);
    list().setColumnWidth(CurrentEventsModel::DescriptionColumn, description / 4);
    list().setColumnWidth(CurrentEventsModel::DateTimeColumn, list().columnWidth(CurrentEventsModel::DateTimeColumn) / 3);
    same("long texts elided");
    list().setColumnWidth(CurrentEventsModel::DescriptionColumn, description);
    list().setEnabled(false);
    same("disabled");
    list().setEnabled(true);

    // The kept cell sizes are the style's, in the list's font and in a larger one.
    const auto sizesAreTheStyles = [&](const std::string& what) {
        QStyleOptionViewItem option;
        option.initFrom(&list());
        option.font = list().font();
        option.widget = &list();
        for (int pass = 0; pass < 2; ++pass) // the second from what was kept
            for (int row = 0; row < rowCount(list()); ++row)
                for (int column = 0; column < CurrentEventsModel::ColumnCount; ++column) {
                    const QModelIndex index = cellIndex(list(), row, column);
                    EXPECT_EQ(kept->sizeHint(option, index), kept->QStyledItemDelegate::sizeHint(option, index))
                        << what << " row " << row << " column " << column;
                }
    };
    sizesAreTheStyles("list font");
    QFont larger = list().font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    list().setFont(larger);
    sizesAreTheStyles("larger font");

    list().setItemDelegate(kept);
    list().viewport()->grab();
    const int laidOut = kept->keptTexts();
    EXPECT_GT(laidOut, 0);
    list().viewport()->grab();
    list().viewport()->grab();
    EXPECT_EQ(kept->keptTexts(), laidOut) << "a repaint of the same rows lays out nothing new";
}

TEST_F(AlarmViewTest, AlarmAndTroubleIndicatorsAreLargeAndInTheirColours)
{
    profiles({"South Mill"});
    append(dirs[0], "01", 3);
    append(dirs[0], "20", 4);
    append(dirs[0], "1C", 5);
    RecordingForm& f = open();
    tick();
    append(dirs[0], "01", 3);
    append(dirs[0], "20", 4);
    tick();
    // Panel 2 has no alert colours, so its label gives the ordinary font to measure the other two
    // against.
    const QFont normal = f.statusPanel(2)->findChild<QLabel*>("Text")->font();
    for (const int index : {1, 3}) {
        StatusPanel* panel = f.statusPanel(index);
        const QLabel* text = panel->findChild<QLabel*>("Text");
        EXPECT_TRUE(panel->autoFillBackground()) << index;
        const QColor back = panel->palette().color(QPalette::Window);
        // The text colour is read from the label, which gets a palette of its own in
        // StatusPanel::applyLook.
        const QColor fore = text->palette().color(QPalette::WindowText);
        EXPECT_GE(colour::contrast(fore, back), 4.5) << index;
        EXPECT_TRUE(text->font().bold()) << index;
        // Slightly looser than the 1.6 used in StatusPanel: an ordinary font of 10 points gives 16
        // there and needs 15 here.
        EXPECT_GE(text->font().pointSizeF(), std::max(14.0, 1.5 * normal.pointSizeF())) << index;
        EXPECT_GE(text->contentsRect().width(), text->fontMetrics().horizontalAdvance(text->text())) << index;
        EXPECT_GE(text->height(), text->fontMetrics().height()) << index;
    }
    EXPECT_GT(f.statusPanel(1)->palette().color(QPalette::Window).red(), 150) << "ALARM! on red";
    EXPECT_GT(f.statusPanel(3)->palette().color(QPalette::Window).green(), 150) << "TROUBLE! on gold";
    EXPECT_EQ(f.statusPanel(2)->text(), "FLOW");
    // Panel 2 holds a text as well, which shows that the filling depends on alert colours being
    // set and not on the text alone.
    EXPECT_FALSE(f.statusPanel(2)->autoFillBackground()) << "the other panels stay plain";

    append(dirs[0], "05");
    tick();
    EXPECT_EQ(f.panelText(3), "");
    // Emptying the text must take the fill away with it, or a gold patch would go on looking like
    // a trouble.
    EXPECT_FALSE(f.statusPanel(3)->autoFillBackground()) << "a dark panel is not filled";
}

} // namespace
