// The current events window: opening, size rules, resize reload, closing,
// re-opening during a hand-over, and the mouse on its list.
#include "live/tests/LiveFixture.h"
#include "shell/StatusPanel.h"
#include "windows/Twips.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMdiArea>
#include <QTest>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Sizes and places in these tests are twips, the unit of the saved window settings. The tw and px
// helpers convert at the edges, so nearly every check allows one pixel of rounding.
class CurrentEventsWindowTest : public LiveFixture {
protected:
    // Gives the twips in one pixel at the form's resolution, used as the tolerance of the size
    // checks. At 96 dpi it is 1440 / 96 = 15. The vertical resolution serves for widths as well.
    double pixel() const { return twips::perPixel(twips::dpiY(form.get())); }
    double innerWidth() const { return tw(window().contentsRect().width()); }
    double innerHeight() const { return tw(window().contentsRect().height()); }
    void resizeWindow(double width, double height) { window().resize(px(width), px(height)); }
    // Fills the station with `count` restore events, sparks 1..count.
    void history(int count)
    {
        // The number goes in as the sparks value, which the list shows in its last column, so a
        // test can tell which event a row holds.
        for (int i = 1; i <= count; ++i)
            append(dir, "05", 1, i);
    }
    void closeWindow()
    {
        // Closing only schedules the deletion. Delivering the deferred deletes at once makes the
        // form forget the window, and window() must not be called again until one has been
        // reopened.
        window().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A failed ASSERT leaves this helper only; the calling test runs on.
        ASSERT_EQ(form->currentEvents(), nullptr);
    }
};

TEST_F(CurrentEventsWindowTest, OpensWithItsColumnsAtTheDefaultPlaceAndLeastSize)
{
    makeStation();
    begin();
    EXPECT_EQ(window().windowTitle(), "Current Events Window");
    EXPECT_EQ(window().objectName(), "frmCurrentEvents");
    EXPECT_EQ(form->mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(window().isVisible());
    QStringList headers;
    for (int c = 0; c < list().model()->columnCount(); ++c)
        headers << list().model()->headerData(c, Qt::Horizontal).toString();
    // The blanks before Date/Time are part of the expected header text.
    EXPECT_EQ(headers, (QStringList{"Card", "Zone", "Event Description", "            Date/Time", "Sparks"}));
    EXPECT_EQ(list().selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(list().isSortingEnabled());

    // Defaults 0, 0, 9400 x 3000; the height snaps to the least, 4000.
    EXPECT_NEAR(tw(window().x()), 0, pixel());
    EXPECT_NEAR(tw(window().y()), 0, pixel());
    EXPECT_NEAR(tw(window().width()), 9400, pixel());
    EXPECT_NEAR(tw(window().height()), 4000, pixel());
}

TEST_F(CurrentEventsWindowTest, ListAndColumnsFollowTheWindowSize)
{
    makeStation();
    begin();
    EXPECT_NEAR(tw(list().x()), 120, pixel());
    EXPECT_NEAR(tw(list().y()), 120, pixel());
    // The list starts 120 twips in, so taking off 300 leaves a margin of 180 on the right, and
    // likewise at the bottom.
    EXPECT_NEAR(tw(list().width()), innerWidth() - 300, pixel());
    EXPECT_NEAR(tw(list().height()), innerHeight() - 300, pixel());
    // The font may have at most one point for each 1200 twips of inner width: 9000 twips allow 7.5
    // points. The 0.01 absorbs rounding.
    EXPECT_LE(list().font().pointSizeF(), innerWidth() / 1200 + 0.01);

    // The columns share the list in proportion to their least widths, so a
    // text that fits the smallest window fits every larger one.
    const double base[] = {555, 2850, 2750, 2105, 700};
    // The least widths add up to 8960, so the second column should take 2850 / 8960, about 31.8
    // percent, of the columns' total. Half a percent of slack covers widths rounded to whole
    // pixels. The total must also fit the viewport, or a horizontal scroll bar would be needed.
    const auto proportional = [&](const std::string& where) {
        int total = 0;
        for (int c = 0; c < 5; ++c)
            total += list().columnWidth(c);
        EXPECT_LE(total, list().viewport()->width()) << where;
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(list().columnWidth(c) / double(total), base[c] / 8960, 0.005) << where << " column " << c;
    };
    proportional("smallest");
    const int dateBefore = list().columnWidth(3);
    const double fontBefore = list().font().pointSizeF();
    resizeWindow(9400 + 6000, 5000);
    proportional("wider");
    EXPECT_GT(list().columnWidth(3), dateBefore);
    EXPECT_GT(list().font().pointSizeF(), fontBefore) << "the font grows with the window";
    EXPECT_LE(list().font().pointSizeF(), innerWidth() / 1200 + 0.01);
    EXPECT_EQ(window().findChild<QWidget*>("Picture1")->font(), list().font());
}

TEST_F(CurrentEventsWindowTest, VisibleRowsAreTheRowsOfTheListsFontThatFitBelowTheHeader)
{
    makeStation();
    RecordingForm& f = begin();
    // Pixels left for rows once the frame at top and bottom and the header are taken off. It is a
    // lambda because a resize changes both the list height and, through the font, the header
    // height.
    const auto room = [&] { return list().height() - 2 * list().frameWidth() - list().header()->sizeHint().height(); };
    EXPECT_GE(f.state().VisibleRows(), 1);
    tick();
    history(40);
    tick();
    ASSERT_GT(rows(), 0);
    // The height stays the same while the width changes. A wider window has a larger font, so the
    // row count has to be worked out anew from the taller rows.
    for (const double width : {9400.0, 14000.0}) {
        resizeWindow(width, 6000);
        // The view lays its rows out lazily; without this the row rectangle could still be the one
        // from before the resize.
        list().doItemsLayout();
        const int rowHeight = rowRect(list(), 0).height();
        const int visible = f.state().VisibleRows();
        // Together the two bounds allow a single answer, the room divided by the row height and
        // rounded down. With 300 pixels of room and rows of 17, 17 rows take 289 and fit, while 18
        // would take 306.
        EXPECT_LE(visible * rowHeight, room()) << width;
        EXPECT_GT((visible + 1) * rowHeight, room()) << width;
        // This holds only while the 40 events outnumber the visible rows; with fewer events the
        // list would be shorter than the window allows.
        EXPECT_EQ(rows(), visible) << "the resize reloaded the rows";
    }
}

TEST_F(CurrentEventsWindowTest, AWindowDraggedSmallerSnapsBack)
{
    makeStation();
    begin();
    resizeWindow(5000, 2000);
    EXPECT_NEAR(tw(window().width()), 9400, pixel());
    EXPECT_NEAR(tw(window().height()), 4000, pixel());
}

TEST_F(CurrentEventsWindowTest, AResizeReloadLeavesStatesPanelsAndSoundsAlone)
{
    makeStation();
    RecordingForm& f = begin(true, true);
    tick();
    append(dir, "01", 3);
    append(dir, "1C", 5);
    append(dir, "10", 7);
    append(dir, "20", 8);
    tick();
    // The operator has cleared panel 3 meanwhile: a resize must not light it
    // again.
    f.eventPipeline().putOut(Indicator::Trouble);
    ASSERT_EQ(f.panelText(3), "");
    const QStringList panelsBefore = panels();
    const auto alarm = pipeline().ZoneAlarm();
    const auto disabled = pipeline().ZoneDisabled();
    const auto flows = pipeline().ZoneFlow();
    const qsizetype played = sound.played.size();
    const qsizetype printed = f.printed.size();

    resizeWindow(11000, 6000);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(cellText(list(), 0, 2), "Alarm");
    EXPECT_EQ(cellColour(list(), 0, 0), QColor(255, 0, 0)) << "rows keep their colours";
    EXPECT_EQ(panels(), panelsBefore);
    EXPECT_EQ(pipeline().ZoneAlarm(), alarm);
    EXPECT_EQ(pipeline().ZoneDisabled(), disabled);
    EXPECT_EQ(pipeline().ZoneFlow(), flows);
    EXPECT_EQ(sound.played.size(), played);
    EXPECT_EQ(f.printed.size(), printed) << "reloaded rows are not printed again";
    EXPECT_EQ(printed, 4);
}

TEST_F(CurrentEventsWindowTest, OnlyHandedOverEventsAreLivePrinted)
{
    makeStation();
    // These two events exist before the window opens, so they arrive by loading and not by a
    // hand-over.
    history(2);
    RecordingForm& f = begin(false, true);
    EXPECT_TRUE(f.printed.isEmpty()) << "opening";
    tick();
    append(dir, "01", 1);
    tick();
    ASSERT_EQ(f.printed.size(), 1);
    EXPECT_EQ(f.printed[0].description, "Alarm");

    f.toolbarButton(6)->trigger(); // switching to the profile in use reloads the list
    // Two events from the history and the one handed over.
    EXPECT_EQ(rows(), 3);
    resizeWindow(10000, 5000);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(f.printed.size(), 1) << "connection switch and resize reloads print nothing";
}

TEST_F(CurrentEventsWindowTest, ClosingSavesThePlaceAndReopeningRestoresIt)
{
    makeStation();
    append(dir, "10", 5);
    RecordingForm& f = begin();
    // A frame that holds the window whole: a reopened window is no larger than the frame.
    f.resize(px(15000), px(12000));
    QCoreApplication::processEvents();
    window().move(px(600), px(450));
    resizeWindow(10200, 4800);
    const double width = tw(window().width()), height = tw(window().height());
    const auto disabled = pipeline().ZoneDisabled();
    ASSERT_TRUE(disabled[5]);
    closeWindow();
    EXPECT_NEAR(setting("Settings", "CurrentEventsLeft").toDouble(), 600, pixel());
    EXPECT_NEAR(setting("Settings", "CurrentEventsTop").toDouble(), 450, pixel());
    EXPECT_NEAR(setting("Settings", "CurrentEventsWidth").toDouble(), width, 0.5);
    EXPECT_NEAR(setting("Settings", "CurrentEventsHeight").toDouble(), height, 0.5);

    f.openCurrentEvents();
    EXPECT_NEAR(tw(window().x()), 600, pixel());
    EXPECT_NEAR(tw(window().y()), 450, pixel());
    EXPECT_NEAR(tw(window().width()), width, pixel());
    EXPECT_NEAR(tw(window().height()), height, pixel());
    EXPECT_EQ(pipeline().ZoneDisabled(), disabled) << "closing and reopening the window leaves the zone states alone";
    EXPECT_EQ(panels(), (QStringList{"", "", "", "Zone Disabled"}));
    EXPECT_EQ(rows(), 1);
}

TEST_F(CurrentEventsWindowTest, EventsArrivingWhileTheWindowIsClosedAreProcessedWithoutReopeningIt)
{
    makeStation();
    history(3);
    RecordingForm& f = begin(true, true);
    tick();
    closeWindow();
    append(dir, "01", 2);
    append(dir, "20", 4);
    tick();
    EXPECT_EQ(f.currentEvents(), nullptr) << "the window stays closed";
    EXPECT_EQ(panels(), (QStringList{"ALARM!", "", "TROUBLE!", ""}));
    EXPECT_EQ(sound.played, (QStringList{f.state().AlarmPath(), f.state().TroublePath()}));
    ASSERT_EQ(f.printed.size(), 2);
    EXPECT_EQ(f.printed[0].description, "Alarm");
    EXPECT_EQ(f.printed[1].description, "Sensor Trouble");
    EXPECT_TRUE(pipeline().ZoneAlarm()[2]);
    EXPECT_EQ(f.state().NewEventCount(), 0);

    append(dir, "05");
    tick();
    EXPECT_EQ(f.printed.size(), 3);
    EXPECT_EQ(panels(), (QStringList{"ALARM!", "", "", ""})) << "the restore puts out TROUBLE!; zone 2 is still in alarm";

    // Reopened, it shows every row the pipeline gave the model meanwhile.
    sound.played.clear();
    f.openCurrentEvents();
    ASSERT_EQ(rows(), 6);
    EXPECT_EQ(cellText(list(), 3, 2), "Alarm");
    EXPECT_EQ(cellText(list(), 4, 2), "Sensor Trouble");
    EXPECT_EQ(cellText(list(), 5, 2), "Restore");
    EXPECT_TRUE(sound.played.isEmpty());
    EXPECT_EQ(f.printed.size(), 3) << "reopening prints nothing";
    append(dir, "01", 1);
    tick();
    EXPECT_EQ(rows(), 7) << "later hand-overs reach the reopened window";
}

TEST_F(CurrentEventsWindowTest, AResizeOrAReopenShowsTheHeldRowsWithoutAskingTheStation)
{
    makeStation();
    history(40);
    append(dir, "1C", 5);
    RecordingForm& f = begin(true);
    const int first = f.state().VisibleRows();
    ASSERT_EQ(rows(), first);
    ASSERT_LT(first, 30);
    // Behind the program's back: what a new query would show differs.
    sql("DELETE FROM BVEvent; UPDATE EventCodes SET Description = 'changed'");

    resizeWindow(9400, 8000);
    const int taller = f.state().VisibleRows();
    ASSERT_GT(taller, first);
    ASSERT_EQ(rows(), std::min(taller, 41)) << "a taller window shows more of the held rows";
    for (int r = 0; r < rows() - 1; ++r)
        ASSERT_EQ(cellText(list(), r, 2), "Restore") << r;
    EXPECT_EQ(cellText(list(), rows() - 2, 4), "40");
    EXPECT_EQ(cellText(list(), rows() - 1, 2), "Flow Switch 1 On");

    f.mnuClearEvents_Click();
    ASSERT_EQ(rows(), 0);
    closeWindow();
    sound.played.clear();
    f.openCurrentEvents();
    EXPECT_EQ(rows(), std::min<int>(f.state().VisibleRows(), 41));
    EXPECT_EQ(cellText(list(), rows() - 1, 2), "Flow Switch 1 On");
    EXPECT_EQ(cellText(list(), rows() - 2, 2), "Restore");
    EXPECT_EQ(panels(), (QStringList{"", "FLOW", "", ""})) << "the zone states stay as they were";
    EXPECT_TRUE(pipeline().ZoneFlow()[5][1]);
    EXPECT_TRUE(sound.played.isEmpty());
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
}

TEST_F(CurrentEventsWindowTest, MouseSelectsRowsAndOpensThePopUpMenu)
{
    makeStation();
    history(4);
    RecordingForm& f = begin();
    ASSERT_EQ(rows(), 4);
    QWidget* viewport = list().viewport();
    auto centre = [&](int row) { return rowRect(list(), row).center(); };

    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(1));
    EXPECT_TRUE(isRowSelected(list(), 1));
    // Built by hand so that the move carries the left button as held down, which makes it a drag.
    // A move event itself has no causing button, hence NoButton before it.
    QMouseEvent move(QEvent::MouseMove, centre(3), viewport->mapToGlobal(centre(3)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(3));
    EXPECT_TRUE(isRowSelected(list(), 1));
    EXPECT_TRUE(isRowSelected(list(), 3)) << "dragging selects the rows passed over";
    EXPECT_FALSE(isRowSelected(list(), 0));

    // Four rows leave the bottom of the list free; the ASSERT makes sure that this point really
    // lies below them.
    const QPoint below(5, viewport->height() - 3);
    ASSERT_FALSE(list().indexAt(below).isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
    EXPECT_TRUE(isRowSelected(list(), 1)) << "a press where there is no row does nothing";

    EXPECT_EQ(f.state().PopupSource(), "");
    // The press alone must open the menu; no release is sent.
    QTest::mousePress(viewport, Qt::RightButton, {}, centre(0));
    EXPECT_EQ(f.state().PopupSource(), "CurrentEvents");
    EXPECT_TRUE(f.rightClickMenu()->isVisible());
    // Closes the menu so that it does not stay open beyond the test.
    f.rightClickMenu()->hide();
}

} // namespace
