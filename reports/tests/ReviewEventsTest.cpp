// The review events window on stations made by the station tool: its pages,
// range text and slider, the paging keys and row scrolling, the text sizes,
// the event mask of this computer, the right-click menu and its failures.
#include "reports/tests/ReviewFixture.h"
#include "windows/frmLoadingEvents.h"
#include "windows/EventRowDelegate.h"
#include "windows/ReadableColour.h"
#include "windows/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Adds the clicks, row selection and stored switch that these tests need. The helpers that touch
// controls go through window(), so a window has to be open before they are called.
class ReviewEventsTest : public ReviewFixture {
protected:
    // The name must be that of an existing button: findChild gives null for an unknown one and the
    // call would crash.
    void click(const char* name) { window()->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    void selectRow(int row)
    {
        // Moves the current row and the selection together. The arrow keys start from the current
        // row, so selecting alone would not prepare a key test.
        list().selectionModel()->setCurrentIndex(list().model()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    int currentRow() const { return list().currentIndex().row(); }
    void releaseSlider(int value)
    {
        // The value is set first because the release is what makes the window jump, and it jumps
        // to the value the slider has then.
        slider().setValue(value);
        QTest::mouseRelease(&slider(), Qt::LeftButton);
    }
    QString maskTable() const { return form->database().MaskTableName; }
    // Reads the switch through a separate read-only connection, so it sees what has been committed
    // to the file and not what the window believes. The Settings column has the same name as this
    // computer's mask table. A failed statement or an empty table gives "?", which matches neither
    // "0" nor "1".
    QString storedSwitch() const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(station::databaseFile(dir).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("select " + maskTable() + " from Settings").toUtf8().constData(), -1, &st, nullptr);
        QString value = sqlite3_step(st) == SQLITE_ROW ? QString::number(sqlite3_column_int(st, 0)) : QStringLiteral("?");
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    }
};

TEST_F(ReviewEventsTest, OpensOnTheNewestPageWithItsCaptionColumnsAndRows)
{
    startWith(60);
    frmReviewEvents* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_TRUE(w->Loaded);
    EXPECT_EQ(w->windowTitle(), "Review Events   ->  Mill A");
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << list().model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Card", "Zone", "Event Description", "            Date/Time", "Sparks"}));

    EXPECT_EQ(w->total(), 60);
    // A page holds 25 rows and the newest one ends at the last event, so it starts at 60 - 25 + 1
    // = 36.
    EXPECT_EQ(page(), std::make_pair(36, 60));
    EXPECT_EQ(shownRows(), expectedRows(36, 60));
    EXPECT_EQ(range(), "36 to 60 of 60");
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(slider().value(), 60); // row 36 of 60
    EXPECT_EQ(w->findChild<QLabel*>("Label1")->text(), "Events Loaded:");
    EXPECT_EQ(w->findChild<QLabel*>("Label3")->text(), "View Percentage of Events");
    EXPECT_EQ(w->findChild<QLabel*>("Label2")->text(), "1%                  50%                  100%");
    EXPECT_EQ(w->findChild<QCheckBox*>("chkUseMask")->text(), "Use Event Masking");
    EXPECT_FALSE(w->findChild<QCheckBox*>("chkUseMask")->isChecked());
    const QStringList captions{"&First Page", "Page &Up", "Page &Down", "&Last Page", "&Refresh", "Close"};
    const char* const buttons[] = {"btnFirst", "btnPrevious", "btnNext", "btnLast", "btnRefresh", "btnClose"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w->findChild<QPushButton*>(buttons[i])->text(), captions[i]);
    EXPECT_EQ(w->findChild<QRadioButton*>("Option3")->text(), "Large ");
    EXPECT_EQ(slider().minimum(), 1);
    EXPECT_EQ(slider().maximum(), 100);
}

// The paging buttons from the opening page, with the page, range text and
// slider each step leaves.
TEST_F(ReviewEventsTest, PagingButtonsAtTheEdgesOfTheHistory)
{
    struct Step {
        const char* button; // null: the opening page
        int first, last;
        int slider;
    };
    // Paging moves by 25 and is held inside the history. With 34 events, going back from 10 would
    // give -15 and stops at 1; with 26, going on from 1 would give 26 and stops at 2. The slider
    // is the first row as a rounded percentage, 10 of 34 being 29, except that a history of one
    // page shows 100.
    const struct {
        int events;
        std::vector<Step> steps;
    } cases[] = {
        {25, {{nullptr, 1, 25, 100}, {"btnFirst", 1, 25, 100}, {"btnNext", 1, 25, 100}, {"btnPrevious", 1, 25, 100}, {"btnLast", 1, 25, 100}}},
        {26, {{nullptr, 2, 26, 8}, {"btnFirst", 1, 25, 4}, {"btnNext", 2, 26, 8}, {"btnNext", 2, 26, 8}}},
        {34, {{nullptr, 10, 34, 29}, {"btnPrevious", 1, 25, 3}}},
        {100, {{nullptr, 76, 100, 76}, {"btnPrevious", 51, 75, 51}, {"btnPrevious", 26, 50, 26}, {"btnPrevious", 1, 25, 1}, {"btnPrevious", 1, 25, 1}, {"btnNext", 26, 50, 26}, {"btnLast", 76, 100, 76}, {"btnFirst", 1, 25, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        startWith(c.events);
        open();
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.button ? s.button : "opening");
            if (s.button)
                click(s.button);
            EXPECT_EQ(page(), std::make_pair(s.first, s.last));
            EXPECT_EQ(range(), c.events <= 25 ? QStringLiteral("1 to %1 of %1").arg(c.events) : QStringLiteral("%1 to %2 of %3").arg(s.first).arg(s.last).arg(c.events));
            EXPECT_EQ(slider().value(), s.slider);
        }
        // Row contents are compared once for each history, after its last step; the steps before
        // it check position, range text and slider.
        EXPECT_EQ(shownRows(), expectedRows(c.steps.back().first, c.steps.back().last));
        EXPECT_TRUE(prompt.shown.isEmpty());
        // The main window is destroyed before the next case sets up its own station and starts
        // another.
        form.reset();
    }
}

TEST_F(ReviewEventsTest, AnEmptyHistoryShowsItsMessageAndPagingDoesNothing)
{
    startOn(emptyStation());
    frmReviewEvents* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "No events were found.");
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(w->total(), 0);
    for (const char* b : {"btnFirst", "btnNext", "btnPrevious", "btnLast"})
        click(b);
    QTest::keyClick(&list(), Qt::Key_PageUp);
    // With no rows there is no position to jump to, so the slider returns to 100 instead of
    // staying at 30.
    releaseSlider(30);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(slider().value(), 100);
    // Still the one message from opening: neither the paging buttons, the key nor the slider
    // repeats it.
    EXPECT_EQ(prompt.shown.size(), 1);
}

// A load that lasts shows the wait window after a moment; its Cancel ends
// the wait with an empty list and nothing said, and Refresh loads again.
TEST_F(ReviewEventsTest, ALoadThatLastsShowsItsWaitWindowWhoseCancelEndsItQuietly)
{
    startWith(120);
    // Both atomics are shared between this thread and the one that reads the history.
    std::atomic<bool> release{false};
    std::atomic<int> ranges{0};
    // The second call of the hook holds the reading until release is set, which keeps the load
    // unfinished for as long as the test needs. It has to run outside the window's thread, or the
    // timer below could not fire to press Cancel.
    form->database().setHistoryReading(10, [&] {
        if (++ranges == 2)
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    QString label;
    // open() does not return while the load is waiting, so the Cancel click must come from a timer
    // that fires inside that wait. It looks every 10 ms, keeps the label text before clicking, and
    // stops itself so that Cancel is pressed once.
    auto* timer = new QTimer(form.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        auto* wait = form->findChild<frmLoadingEvents*>(QStringLiteral("StationWait"));
        if (wait && wait->isVisible() && wait->windowTitle() == QLatin1String("Loading the events")) {
            label = wait->labelText();
            wait->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            timer->stop();
        }
    });
    timer->start();
    frmReviewEvents* w = open();
    // Set as soon as open() has returned; without it the reading thread would stay in its sleep
    // loop.
    release = true;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(label, "Loading the events... Please Wait.");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(w->total(), 0);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join('|').toStdString();
    // The wait window may outlive the Cancel for a while, so events are run until it is gone, with
    // a limit that keeps a failure from hanging the test.
    runEventsWhile([&] { return form->findChild<frmLoadingEvents*>(QStringLiteral("StationWait")) != nullptr; }, 10000);
    EXPECT_EQ(form->findChild<frmLoadingEvents*>(QStringLiteral("StationWait")), nullptr) << "the wait window is gone";

    // Once the cancelled request has ended, Refresh reads the history.
    form->database().setHistoryReading(0, {});
    // A Refresh may come too early, while the cancelled request is still ending, so it is repeated
    // until events arrive. Messages are cleared before each try, which leaves those of the last
    // try for the check below.
    runEventsWhile([&] {
        prompt.clear();
        click("btnRefresh");
        return w->total() == 0;
    },
                   20000);
    EXPECT_EQ(range(), "96 to 120 of 120");
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// Page Up and Page Down page once per press, whichever control has the
// key: the list, a button, the slider or the window itself.
TEST_F(ReviewEventsTest, PageKeysPageOncePerPress)
{
    startWith(100);
    frmReviewEvents* w = open();
    QTest::keyClick(&list(), Qt::Key_PageUp);
    EXPECT_EQ(page(), std::make_pair(51, 75));
    // The key goes to the First Page button but must page up by one: 51 becomes 26, not 1.
    QTest::keyClick(w->findChild<QPushButton*>("btnFirst"), Qt::Key_PageUp);
    EXPECT_EQ(page(), std::make_pair(26, 50));
    QTest::keyClick(&slider(), Qt::Key_PageUp);
    EXPECT_EQ(page(), std::make_pair(1, 25));
    QTest::keyClick(w, Qt::Key_PageDown);
    EXPECT_EQ(page(), std::make_pair(26, 50));
    QTest::keyClick(&list(), Qt::Key_PageDown);
    EXPECT_EQ(page(), std::make_pair(51, 75));
    EXPECT_EQ(shownRows(), expectedRows(51, 75));
    EXPECT_EQ(range(), "51 to 75 of 100");
    // The list's own paging does not move the selection as well.
    EXPECT_EQ(currentRow(), 0);
}

TEST_F(ReviewEventsTest, ArrowsScrollOneRowAtThePageEdges)
{
    startWith(60);
    open();
    click("btnFirst");
    // Row 24 is the last of the 25 on the page, the one from which Down has to scroll.
    selectRow(24);
    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(page(), std::make_pair(2, 26));
    EXPECT_EQ(shownRows(), expectedRows(2, 26));
    // The page moved under the selection: the row number is still 24, but the event there is now
    // number 26 instead of 25.
    EXPECT_EQ(currentRow(), 24);
    EXPECT_EQ(range(), "2 to 26 of 60");
    EXPECT_EQ(slider().value(), 43); // row 26 of 60

    // Inside the page the arrows only move the selection (and the slider).
    QTest::keyClick(&list(), Qt::Key_Up);
    EXPECT_EQ(page(), std::make_pair(2, 26));
    EXPECT_EQ(currentRow(), 23);
    // Row 23 of a page that starts at 2 is event 25, and 25 of 60 is 41.7 percent, rounded to 42.
    EXPECT_EQ(slider().value(), 42);

    selectRow(0);
    QTest::keyClick(&list(), Qt::Key_Up);
    EXPECT_EQ(page(), std::make_pair(1, 25));
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(shownRows(), expectedRows(1, 25));
    EXPECT_EQ(range(), "1 to 25 of 60");
    // The top row of the first page, the bottom row of the last: nothing.
    QTest::keyClick(&list(), Qt::Key_Up);
    EXPECT_EQ(page(), std::make_pair(1, 25));
    EXPECT_EQ(currentRow(), 0);
    click("btnLast");
    selectRow(24);
    // The last page cannot scroll further, so the selection stays on event 60, which puts the
    // slider at 100.
    QTest::keyClick(&list(), Qt::Key_Down);
    EXPECT_EQ(page(), std::make_pair(36, 60));
    EXPECT_EQ(currentRow(), 24);
    EXPECT_EQ(range(), "36 to 60 of 60");
    EXPECT_EQ(slider().value(), 100);
}

TEST_F(ReviewEventsTest, SliderJumpsWhenTheMouseIsReleased)
{
    startWith(100);
    open();
    slider().setValue(50);
    EXPECT_EQ(page(), std::make_pair(76, 100)) << "nothing moves before the release";
    QTest::mouseRelease(&slider(), Qt::LeftButton);
    EXPECT_EQ(page(), std::make_pair(50, 74));
    EXPECT_EQ(shownRows(), expectedRows(50, 74));
    EXPECT_EQ(slider().value(), 50);
    // A row clicked moves the slider to it.
    selectRow(4);
    // The page starts at event 50, so row 4 is event 54 of 100.
    EXPECT_EQ(slider().value(), 54);

    // The value is taken as a percentage of the history and becomes the first row, but no later
    // than the start of the last full page: 100 - 25 + 1 = 76, so 99 and 100 also give 76. The 30
    // comes last because the arrow key check after the loop starts from it.
    const struct {
        int value, first;
    } cases[] = {{1, 1}, {75, 75}, {76, 76}, {99, 76}, {100, 76}, {30, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        releaseSlider(c.value);
        EXPECT_EQ(page().first, c.first);
        EXPECT_EQ(rows(), 25);
    }
    // The arrows on the slider go back to the list and move nothing.
    QTest::keyClick(&slider(), Qt::Key_Down);
    EXPECT_EQ(page().first, 30);
    EXPECT_EQ(slider().value(), 30);
}

// The history is read once: paging, keys and the slider show what was read
// even after the station's table has been emptied; Refresh reads it again.
TEST_F(ReviewEventsTest, PagingNeverReadsTheStationAgain)
{
    startWith(80);
    open();
    // The expected rows are read from the station's file, so they have to be fetched before the
    // delete empties the table.
    const QList<QStringList> first = expectedRows(1, 25);
    const QList<QStringList> middle = expectedRows(40, 64);
    const QList<QStringList> last = expectedRows(56, 80);
    sql(QStringLiteral("delete from BVEvent"));

    click("btnFirst");
    EXPECT_EQ(shownRows(), first);
    // 50 percent of 80 events is event 40, the start of the middle rows kept above.
    releaseSlider(50);
    EXPECT_EQ(shownRows(), middle);
    // From 40 the first press would reach 65, but the last page starts at 56, so it stops there.
    // The second press has nothing left to move.
    QTest::keyClick(&list(), Qt::Key_PageDown);
    QTest::keyClick(&list(), Qt::Key_PageDown);
    EXPECT_EQ(shownRows(), last);
    EXPECT_EQ(range(), "56 to 80 of 80");
    EXPECT_TRUE(prompt.shown.isEmpty());

    click("btnRefresh");
    EXPECT_EQ(prompt.texts(), QStringList{"No events were found."});
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(range(), "0 to 0 of 0");
}

TEST_F(ReviewEventsTest, TextSizesFollowTheSizeTableAndAreKept)
{
    startWith(30);
    // A main window whose frame shows the largest size whole: a child window
    // opens no larger than the frame's visible area (the next test).
    form->resize(twips::xToPixels(13325, form.get()) + 200, twips::yToPixels(10540, form.get()) + 300);
    QCoreApplication::processEvents();
    // Stored before the window opens, because the size is taken from the setting at opening.
    setSetting("Settings", "ReviewEventsOption", "2");
    frmReviewEvents* w = open();
    struct Size {
        const char* option;
        int width, height, listWidth, listHeight, points;
        int columns[5];
    };
    // Sizes and column widths are in twips, 1440 to the inch, and points is the font size. At 96
    // dpi a pixel is 15 twips, so the small window's width of 9360 is 624 pixels. Both sides of a
    // comparison use the same conversion, which keeps the test independent of the screen's
    // resolution.
    const Size sizes[] = {
        {"Option1", 9360, 7860, 9045, 5653, 8, {555, 2850, 2750, 2105, 700}},
        {"Option2", 10975, 9000, 10650, 6800, 10, {750, 3500, 3300, 2200, 825}},
        {"Option3", 13325, 10540, 12975, 8365, 12, {945, 4350, 3950, 2700, 950}},
    };
    // Captures w by reference, so after the window is closed and opened again it checks the new
    // one.
    auto expectSize = [&](const Size& s) {
        SCOPED_TRACE(s.option);
        EXPECT_TRUE(w->findChild<QRadioButton*>(s.option)->isChecked());
        EXPECT_EQ(w->size(), QSize(twips::xToPixels(s.width, w), twips::yToPixels(s.height, w)));
        EXPECT_EQ(list().size(), QSize(twips::xToPixels(s.listWidth, w), twips::yToPixels(s.listHeight, w)));
        EXPECT_EQ(list().font().pointSizeF(), s.points);
        for (const char* label : {"Label1", "Label3", "txtEventCount"})
            EXPECT_EQ(w->findChild<QLabel*>(label)->font().pointSizeF(), s.points) << label;
        EXPECT_EQ(w->findChild<QCheckBox*>("chkUseMask")->font().pointSizeF(), s.points);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(list().columnWidth(k), twips::xToPixels(s.columns[k], w)) << k;
        // Every control lies inside the window.
        QWidget* client = w->findChild<QWidget*>("ReviewEventsClient");
        // Direct children only, since geometry() is relative to the parent and can be compared
        // with the client's own rectangle just for them.
        for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(client->rect().contains(child->geometry())) << child->objectName().toStdString();
    };
    expectSize(sizes[1]);
    EXPECT_EQ(w->pos(), QPoint(form->width() / 2 - w->width() / 2, form->height() / 2 - w->height() / 2));
    // Goes up, down and up again, so a size left over from the previous choice would show. It ends
    // on the third option, which is the one the close below has to store.
    for (int i : {2, 0, 2}) {
        w->findChild<QRadioButton*>(sizes[i].option)->click();
        expectSize(sizes[i]);
    }
    w->close();
    EXPECT_EQ(setting("Settings", "ReviewEventsOption"), "3");
    // Carries out the pending deletion of the closed window now, so that the next open cannot meet
    // the old one. The old w is dangling from here until it is assigned again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = open();
    expectSize(sizes[2]);

    // Anything but 1, 2 or 3 stored is the small size.
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Written after the close, because closing stores the size in use and could replace the 7.
    setSetting("Settings", "ReviewEventsOption", "7");
    w = open();
    expectSize(sizes[0]);
}

// The range text of a million events, at every text size: the label holds
// all of it and stays clear of the paging buttons.
TEST_F(ReviewEventsTest, TheRangeTextOfAMillionEventsIsShownWholeAtEverySize)
{
    startWith(25);
    // Joins the 25 events with a counter from 1 to 39999, which adds 999,975 rows and makes
    // 1,000,000 with the originals. One statement in the database is far quicker than making that
    // many events with the station tool.
    sql(QStringLiteral("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount) "
                       "select e.RackID, e.CardID, e.EventCode, e.ZoneNumber, e.EventDate, e.HundredthSecond, e.SparkCount "
                       "from BVEvent e, (with recursive n(k) as (select 1 union all select k + 1 from n where k < 39999) "
                       "select k from n) order by e.BVEventID"));
    // The rows must be in the table by now, since the window reads the history once when it opens.
    frmReviewEvents* w = open();
    ASSERT_EQ(range(), "999976 to 1000000 of 1000000");
    auto* label = w->findChild<QLabel*>("txtEventCount");
    auto* paging = w->findChild<QWidget*>("Frame1");
    for (const char* option : {"Option1", "Option2", "Option3"}) {
        SCOPED_TRACE(option);
        w->findChild<QRadioButton*>(option)->click();
        // The first page gives a short text and the last page the longest, "999976 to 1000000 of
        // 1000000", so the label is measured at both ends.
        for (const char* button : {"btnFirst", "btnLast"}) {
            click(button);
            SCOPED_TRACE(range().toStdString());
            // Compares the room inside the label with the width the text needs in the label's
            // present font, which changes with the size option.
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
            EXPECT_FALSE(label->geometry().intersects(paging->geometry()));
            EXPECT_TRUE(w->findChild<QWidget*>("ReviewEventsClient")->rect().contains(label->geometry()));
        }
    }
    EXPECT_EQ(range(), "999976 to 1000000 of 1000000");
}

TEST_F(ReviewEventsTest, UseEventMaskingIsStoredForThisComputerAtOnceAndReloads)
{
    startWith(200);
    frmReviewEvents* w = open();
    QCheckBox* box = w->findChild<QCheckBox*>("chkUseMask");
    // The unmasked count is the measure for the masked ones below.
    const int all = w->total();
    EXPECT_EQ(all, 200);
    EXPECT_EQ(storedSwitch(), "0");
    // This computer's mask leaves out troubles (groups 3 and 4).
    sql("update " + maskTable() + " set included = 0 where EventCodeID in "
                                  "(select EventCodeID from EventCodes where EventCodeGroupID in (3, 4))");

    // One click must store the switch and load the history again, with no Refresh pressed.
    box->click();
    EXPECT_EQ(storedSwitch(), "1");
    EXPECT_TRUE(form->bvs()->GetMaskingEnabled());
    // How many events the mask removes depends on the codes the station tool made, so the test
    // asks for fewer than all but more than none.
    EXPECT_LT(w->total(), all);
    EXPECT_GT(w->total(), 0);
    // Gold is the colour of trouble events, so a gold row here would mean that a code of group 3
    // or 4 came through the mask.
    for (int r = 0; r < rows(); ++r)
        EXPECT_NE(list().model()->index(r, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(223, 193, 28));
    EXPECT_EQ(page().second, w->total());
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Opened again, the window starts with the stored switch.
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = open();
    // The earlier pointer belonged to the deleted window, so the box has to be looked up again.
    box = w->findChild<QCheckBox*>("chkUseMask");
    EXPECT_TRUE(box->isChecked());
    EXPECT_LT(w->total(), all);

    // Every code masked out: nothing to show.
    sql("update " + maskTable() + " set included = 0");
    // The box was checked, so this click turns masking off. All events return although the mask
    // now excludes every code: the mask counts only while the switch is on.
    box->click();
    EXPECT_EQ(storedSwitch(), "0");
    EXPECT_EQ(w->total(), all);
    box->click();
    EXPECT_EQ(storedSwitch(), "1");
    EXPECT_EQ(prompt.texts(), QStringList{"No events were found."});
    EXPECT_EQ(rows(), 0);
}

TEST_F(ReviewEventsTest, RowsOfCardsTheSummationControllerAndTheirColours)
{
    startOn(emptyStation());
    appendCardEvent(dir, "04", 0, 4); // card 4 as a whole
    appendCardEvent(dir, "01", 0, 0); // the summation controller
    append(dir, "01", 3, 5, 7);       // an alarm of zone 3, 5 sparks
    append(dir, "24", 10);            // a zone trouble (group 3)
    append(dir, "41", std::nullopt);  // a system trouble (group 4), card 1
    append(dir, "05", 12, 1, 99);     // a restore
    open();
    ASSERT_EQ(rows(), 6);
    CBrandvaleServer& bvs = *form->bvs();
    const QString when = QStringLiteral("06/14/2011 10:08:03:");
    // A card has two zones, so card 4 as a whole covers 2 * 4 - 1 = 7 and 8, and zone 3 belongs to
    // card 2. Hundredths are padded to two digits, and sparks of 0 are left blank.
    const QList<QStringList> expected{
        {"4", "7 & 8", "Card Disabled", when + "00", ""},
        {"Sum", "N/A", "Alarm", when + "00", ""},
        {"2", "3 - " + bvs.DecryptText(bvs.GetZoneName(3)), "Alarm", when + "07", "5"},
        {"5", "10 - " + bvs.DecryptText(bvs.GetZoneName(10)), "Valve Trouble", when + "00", ""},
        {"1", "1 & 2", "Battery Low", when + "00", ""},
        {"6", "12 - " + bvs.DecryptText(bvs.GetZoneName(12)), "Restore", when + "99", "1"},
    };
    EXPECT_EQ(shownRows(), expected);
    const QColor black(0, 0, 0), red(255, 0, 0), gold(223, 193, 28);
    // Alarms are red whether they come from a zone or the summation controller, troubles of groups
    // 3 and 4 are gold, and the rest is black.
    const QColor colours[] = {black, red, red, gold, gold, black};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(list().model()->index(r, c).data(Qt::ForegroundRole).value<QBrush>().color(), colours[r]) << r;
    // Drawn in shades that read on the list and keep their colour when selected.
    auto* delegate = qobject_cast<EventRowDelegate*>(list().itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QColor base = list().palette().color(QPalette::Base);
    // The model gives the plain colours checked above and the delegate adapts them for drawing.
    // This is needed because pure red on white, for one, has a contrast of about 4.0 by the usual
    // WCAG formula, below the 4.5 asked here.
    for (int r = 0; r < 6; ++r) {
        const QPalette p = delegate->rowPalette(list().model()->index(r, 2));
        EXPECT_GE(colour::contrast(p.color(QPalette::Text), base), 4.5) << r;
        EXPECT_EQ(p.color(QPalette::HighlightedText), p.color(QPalette::Text)) << r;
    }
    EXPECT_EQ(range(), "1 to 6 of 6");
    EXPECT_EQ(slider().value(), 100);
}

TEST_F(ReviewEventsTest, RightClickMenuCopiesTheReviewSelection)
{
    startWith(40);
    open();
    QTreeView& view = list();
    view.selectionModel()->clearSelection();
    view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Dragging with the left button selects the row under the pointer.
    const QPoint row4 = view.visualRect(view.model()->index(4, 1)).center();
    QMouseEvent drag(QEvent::MouseMove, row4, view.viewport()->mapToGlobal(row4), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drag);

    form->state().setPopupSource(QString());
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, row4);
    EXPECT_EQ(form->state().PopupSource(), "ReviewEvents");
    QMenu* menu = form->rightClickMenu();
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    menu->findChild<QAction*>("Copy")->trigger();

    QString expected;
    for (int r : {1, 4}) {
        const QStringList t = shown(r);
        expected += t[0] + "\t" + t[1].leftJustified(36) + t[2].leftJustified(36) + t[3] + "\t" + t[4] + "\r\n";
    }
    EXPECT_EQ(clipboard.text(), expected);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // A right click on a row outside the selection makes it the selection;
    // Shift+F10 opens the same menu from the keyboard.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, view.visualRect(view.model()->index(6, 1)).center());
    menu->close();
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(6, {}));
    form->state().setPopupSource(QString());
    QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(form->state().PopupSource(), "ReviewEvents");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->activeAction(), menu->findChild<QAction*>("Copy"));
    menu->close();
}

TEST_F(ReviewEventsTest, FailuresShowTheReviewBoxAndTheWindowGoesOn)
{
    startWith(40);
    frmReviewEvents* w = open();
    QCheckBox* box = w->findChild<QCheckBox*>("chkUseMask");
    // The switch cannot be stored: the box says so and shows it unchanged.
    sql("alter table Settings rename to SettingsAway");
    box->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    // Only the start is compared, as the error number and its text depend on what the database
    // reports.
    EXPECT_TRUE(prompt.shown[0].text.startsWith("There was an Error with Review Events!\r\nError# "))
        << prompt.shown[0].text.toStdString();
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(box->isChecked());
    // A failed switch leaves the loaded history and the page as they were, unlike the failed
    // Refresh below, which empties the list.
    EXPECT_EQ(w->total(), 40);
    EXPECT_EQ(rows(), 25);
    sql("alter table SettingsAway rename to Settings");

    // The history cannot be read: the database box, then the window's own.
    prompt.clear();
    // Renaming the table makes the reading fail and keeps the events, so the last part of the test
    // can bring them back.
    sql("alter table BVEvent rename to BVEventAway");
    click("btnRefresh");
    // The order counts: the database layer reports first, then the window reports that it received
    // nothing to show.
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("There was an Error with Tarnwick DataBase!")) << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(prompt.shown[0].text.contains("Procedure# 5"));
    EXPECT_EQ(prompt.shown[1].text,
              "There was an Error with Review Events!\r\nError# 91  Object variable or With block variable not set");
    EXPECT_EQ(prompt.shown[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(w->total(), 0);

    // Back again: Refresh reads it.
    prompt.clear();
    sql("alter table BVEventAway rename to BVEvent");
    click("btnRefresh");
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(w->total(), 40);
    // The newest page again, 40 - 25 + 1 = 16, and not an empty page left from the failure.
    EXPECT_EQ(shownRows(), expectedRows(16, 40));
}

} // namespace
