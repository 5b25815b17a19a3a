// The right-click menu: the selection text on the clipboard, other lists
// registered by name, and "Print Selected" through the printer choice
// window with copies and cancel.
#include "shell/tests/PrintFixture.h"
#include "live/frmCurrentEvents.h"
#include "reports/frmSelectPrinter.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include "live/tests/EventListAccess.h"

#include <QTreeView>

using namespace tarn;
using namespace tarn::testing;

namespace {

// The tests follow one path: rows are selected, the pop-up is opened and PopupSource then names
// the list whose selection Copy or Print takes. Print opens the printer choice window and sets
// PrintSelected, which must be false again before Copy reaches the clipboard. CancelPrint is how a
// cancel is passed on, and opening the choice window clears it. The clipboard and printers record
// what they receive, and printed output is also read back from PDF files. The choice window is
// deleted by a posted event, so tests call settle() before expecting selectPrinter() to be null.
class RightClickTest : public PrintFixture {
protected:
    // Station "a" with four events in the current events list:
    // row 0 alarm zone 3 with 14 sparks, row 1 card 2 disabled, row 2 a
    // summation restore, row 3 a restore of zone 5.
    RecordingForm& begin()
    {
        // The events are written before start(), so the window finds all four in the station's
        // folder when it loads its list.
        dir = station("a");
        append(dir, "01", 3, 14);
        appendCardEvent(dir, "04", 0, 2);
        appendCardEvent(dir, "05", 0, 0);
        append(dir, "05", 5);
        addProfile("Mill A", dir);
        useProfile(1);
        RecordingForm& f = start();
        EXPECT_EQ(rowCount(list()), 4);
        return f;
    }
    // Valid only after begin(), and only while the current events window is open.
    QTreeView& list() const { return *form->currentEvents()->list(); }
    void select(std::initializer_list<int> rows)
    {
        // Without this, rows of an earlier call would stay selected, since the loop only adds to
        // the selection.
        list().clearSelection();
        for (int r : rows)
            selectRow(list(), r);
    }
    // A right click on a row, as the operator opens the menu.
    void rightClick(int row)
    {
        // Item views receive mouse events on their viewport, and row rectangles are in its
        // coordinates.
        QWidget* viewport = list().viewport();
        QTest::mousePress(viewport, Qt::RightButton, {}, rowRect(list(), row).center());
        // The press alone records the source list; hiding the pop-up keeps it from taking the
        // input that follows.
        form->rightClickMenu()->hide();
    }
    QAction* menuItem(const char* name) const { return form->rightClickMenu()->findChild<QAction*>(name); }
    // Call it only while the choice window is open, because it dereferences a pointer that is null
    // once the window has gone.
    frmSelectPrinter& selectPrinter() const { return *form->selectPrinter(); }
    template <typename T>
    T* control(const char* name) const { return selectPrinter().findChild<T*>(name); }
    // Opens the printer choice window for the selected rows and picks a
    // printer and a number of copies.
    void printSelected(const QString& printer, int copies)
    {
        // Also works while the choice window is already open, as the printing test does after
        // looking at its controls.
        menuItem("Print")->trigger();
        ASSERT_NE(form->selectPrinter(), nullptr);
        auto* combo = control<QComboBox>("Combo1");
        combo->setCurrentIndex(combo->findText(printer));
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the test sends it to have the printer taken over.
        emit combo->activated(combo->currentIndex());
        // The list starts at 1 copy, so 3 copies are at index 2.
        control<QComboBox>("Combo2")->setCurrentIndex(copies - 1);
    }
    // Delivers pending deletions, so that a closed choice window really disappears.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(RightClickTest, CopyPutsTheSelectedRowsOnTheClipboardInListOrder)
{
    RecordingForm& f = begin();
    // Selected out of order on purpose: the text must still give rows 0, 2 and 3.
    select({3, 0, 2});
    rightClick(2);
    ASSERT_EQ(f.state().PopupSource(), "CurrentEvents");
    clipboard.setText("old text");
    menuItem("Copy")->trigger();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    // Taken from the list, so that the test does not depend on how the station names the zone.
    const QString zone3 = cellText(list(), 0, 1);
    ASSERT_TRUE(zone3.startsWith("3 - "));
    // A row is card, tab, zone padded to 36, event padded to 36, time, tab, sparks and a line end.
    // "Alarm" has 5 characters and takes 31 blanks, "Restore" has 7 and takes 29, "N/A" has 3 and
    // takes 33. Without sparks the row simply ends after the tab.
    const QString expected = "2\t" + zone3.leftJustified(36) + "Alarm" + blanks(31) + When + "\t14\r\n"
                                                                                             "Sum\tN/A"
        + blanks(33) + "Restore" + blanks(29) + When + "\t\r\n"
        + cellText(list(), 3, 0) + "\t" + cellText(list(), 3, 1).leftJustified(36) + "Restore"
        + blanks(29) + When + "\t\r\n";
    EXPECT_EQ(clipboard.text(), expected);
    EXPECT_EQ(clipboard.clears, 1) << "the clipboard is emptied first";
    EXPECT_TRUE(printers.jobs.isEmpty());

    // No row selected: an empty text.
    list().clearSelection();
    menuItem("Copy")->trigger();
    EXPECT_EQ(clipboard.text(), "");
    // An empty selection still clears the clipboard, so old text cannot be taken for a fresh copy.
    EXPECT_EQ(clipboard.clears, 2);
}

// The keyboard reaches the same menu and copy: the Menu key and Shift+F10
// open the pop-up at the current row of the list that has the focus, Ctrl+C
// copies the selected rows in the pop-up's clipboard format. A list that is
// not an events list keeps its keys.
TEST_F(RightClickTest, MenuKeyShiftF10AndCtrlCWorkFromTheKeyboard)
{
    RecordingForm& f = begin();
    select({3, 0});
    // The keyboard has no mouse position to go by, so the pop-up needs a current row to open at.
    list().setCurrentIndex(list().model()->index(0, 0));
    QMenu* menu = form->rightClickMenu();
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Menu key", Qt::Key_Menu, Qt::NoModifier}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        // Set to another list first, so that finding "CurrentEvents" afterwards proves the key
        // press changed it.
        f.state().setPopupSource("ReviewEvents");
        QTest::keyClick(&list(), k.key, k.modifiers);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(f.state().PopupSource(), "CurrentEvents");
        EXPECT_EQ(menu->activeAction(), menuItem("Copy")) << "the first item is ready for Enter";
        menu->hide();
    }
    // F10 alone is left to the window (the menu bar).
    QTest::keyClick(&list(), Qt::Key_F10);
    EXPECT_FALSE(menu->isVisible());

    // The menu's own result serves as the pattern for Ctrl+C, which avoids spelling out the format
    // again.
    menuItem("Copy")->trigger();
    const QString fromMenu = clipboard.text();
    ASSERT_FALSE(fromMenu.isEmpty());
    clipboard.setText("old text");
    QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text(), fromMenu);
    // One clearing by the menu and one by the key; the test's own setText() does not count.
    EXPECT_EQ(clipboard.clears, 2) << "the clipboard is emptied first, as the menu's Copy does";
    EXPECT_TRUE(printers.jobs.isEmpty());

    // Another list does not open the events menu.
    QTreeView other;
    QStandardItemModel model(1, 1);
    other.setModel(&model);
    // The key is sent straight to the foreign list, so an open pop-up here would mean that its
    // keys are intercepted too.
    QTest::keyClick(&other, Qt::Key_Menu);
    QTest::keyClick(&other, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(clipboard.text(), fromMenu);
}

TEST_F(RightClickTest, ListsOfOtherWindowsAreFoundByTheirName)
{
    RecordingForm& f = begin();
    QStandardItemModel model(0, 4);
    // 5 + 40 = 45 characters, longer than the 36 of the zone column.
    const QString longZone = "17 - " + QString(40, 'Z');
    model.appendRow({new QStandardItem("9"), new QStandardItem(longZone), new QStandardItem("Alarm"),
                     new QStandardItem(When)});
    // This row stays unselected and must not turn up in the copied text.
    model.appendRow({new QStandardItem("1"), new QStandardItem("1 & 2"), new QStandardItem("Card Enabled"),
                     new QStandardItem(When)});
    QTableView review;
    review.setModel(&model);
    review.selectRow(0);
    // The name must match the PopupSource set below. The function captures the local view by
    // reference, so it may be called only while this test is running.
    f.registerPopupList("ReviewEvents", [&]() -> QAbstractItemView* { return &review; });

    f.state().setPopupSource("ReviewEvents");
    f.Copy_Click();
    EXPECT_EQ(clipboard.text(), "9\t" + longZone + "Alarm" + blanks(31) + When + "\t\r\n")
        << "four columns end in a tab; 36 characters or more are not padded";

    f.state().setPopupSource("ViewReport"); // no such window open
    f.Copy_Click();
    // A name without a list behaves like an empty selection: the text is empty and no error is
    // shown.
    EXPECT_EQ(clipboard.text(), "");
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(RightClickTest, PrintSelectedPrintsEachCopyOnThePrinterChosen)
{
    RecordingForm& f = begin();
    select({0, 3});
    rightClick(0);
    f.state().setCancelPrint(true); // left over from an earlier printout
    menuItem("Print")->trigger();
    // The flag is already set when the window opens, before Print is pressed in it.
    EXPECT_TRUE(f.state().PrintSelected());
    EXPECT_FALSE(f.state().CancelPrint()) << "the printer choice window clears it";
    frmSelectPrinter& w = selectPrinter();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Select Printer");
    EXPECT_EQ(control<QLabel>("Label1")->text(), "Printers Available:");
    EXPECT_EQ(control<QLabel>("Label2")->text(), "Copies:");
    EXPECT_EQ(control<QPushButton>("Command1")->text(), "Print");
    EXPECT_EQ(control<QPushButton>("Command2")->text(), "Cancel");
    EXPECT_FALSE(control<QLabel>("PrintingLabel")->isVisible());
    auto* printerList = control<QComboBox>("Combo1");
    ASSERT_EQ(printerList->count(), 2);
    EXPECT_EQ(printerList->itemText(0), "Office Laser");
    EXPECT_EQ(printerList->itemText(1), "Back Office");
    EXPECT_EQ(printerList->currentText(), "Office Laser") << "the current printer";
    auto* copies = control<QComboBox>("Combo2");
    ASSERT_EQ(copies->count(), 9);
    EXPECT_EQ(copies->itemText(0), "1");
    EXPECT_EQ(copies->itemText(8), "9");
    EXPECT_EQ(copies->currentText(), "1");

    printSelected("Back Office", 3);
    EXPECT_EQ(printers.current(), "Back Office") << "choosing a printer makes it the current one";
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(f.selectPrinter(), nullptr) << "the window closes after printing";
    EXPECT_FALSE(f.state().PrintSelected());

    ASSERT_EQ(printers.jobs.size(), 1);
    const RecordedJob& job = printers.jobs[0];
    EXPECT_EQ(job.printer, "Back Office");
    EXPECT_TRUE(job.ended);
    EXPECT_EQ(job.pages, 3) << "one page per copy";
    const QString zone3 = cellText(list(), 0, 1);
    // One copy is eight lines: a blank, the customer, the console, a blank, the headings, a blank
    // and the two selected rows. The rows are as on the clipboard but without the line end.
    const QStringList copy = {
        "", "Ashgrove Timber Mill     Portland, Oregon", "Console: Mill A", "",
        "Card    Zone" + blanks(32) + "Event Description" + blanks(19) + "Date       Time        Sparks    ", "",
        "2\t" + zone3.leftJustified(36) + "Alarm" + blanks(31) + When + "\t14",
        cellText(list(), 3, 0) + "\t" + cellText(list(), 3, 1).leftJustified(36) + "Restore"
            + blanks(29) + When + "\t"};
    // Three copies make 24 lines in one job, and the headings are repeated for each.
    EXPECT_EQ(job.texts(), copy + copy + copy);
    EXPECT_EQ(job.lines[1].font, (PrintFont{"Courier", 8, true, false, false}));
    EXPECT_EQ(job.lines[4].font, (PrintFont{"Courier", 8, true, false, true}));
    EXPECT_EQ(job.lines[6].font, (PrintFont{"Courier", 8, false, false, false}));
    EXPECT_EQ(job.lines[6].page, 1);
    EXPECT_EQ(job.lines[8].page, 2);

    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(pdfPages(pdfs[0]), 3);
    const QStringList text = squeezed(pdfLines(pdfs[0]));
    // squeezed() drops blank lines, which leaves 5 of the 8 per copy, and 3 copies make 15.
    ASSERT_EQ(text.size(), 15) << pdfLines(pdfs[0]).join("\n").toStdString();
    EXPECT_EQ(text[0], "AshgroveTimberMillPortland,Oregon");
    EXPECT_EQ(text[2], "CardZoneEventDescriptionDateTimeSparks");
    // Compared without blanks, because pdftotext spaces the columns by their place on the page.
    EXPECT_EQ(text[3], squeeze("2" + zone3 + "Alarm" + When + "14"));

    // The printout is over: Copy copies again.
    menuItem("Copy")->trigger();
    // Still one job: Copy went to the clipboard and not to the printer again.
    EXPECT_EQ(printers.jobs.size(), 1);
    EXPECT_TRUE(clipboard.text().startsWith("2\t"));
}

TEST_F(RightClickTest, CancelBetweenCopiesDiscardsThePrintoutButNotTheNextOne)
{
    RecordingForm& f = begin();
    select({1});
    rightClick(1);
    printSelected("Office Laser", 3);
    // The operator presses Cancel while the first copy is being printed.
    QTimer::singleShot(0, &selectPrinter(), [this] { QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton); });
    // Called directly, so it does not return until printing has ended. The timer set before it can
    // fire only when the printing handles events on the way, and that is how the cancel arrives
    // after the first copy.
    selectPrinter().Command1_Click();
    settle();
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_TRUE(printers.jobs[0].aborted);
    // A job is either aborted or ended; ending it as well would hand over the pages already drawn.
    EXPECT_FALSE(printers.jobs[0].ended);
    EXPECT_EQ(printers.jobs[0].pages, 1) << "stopped after the first copy";
    EXPECT_FALSE(QFile::exists(pdfs[0])) << "a discarded job prints nothing";
    // Has to be reset after the abort, or the next printout would stop as well.
    EXPECT_FALSE(f.state().CancelPrint());
    EXPECT_FALSE(f.state().PrintSelected());
    EXPECT_EQ(f.selectPrinter(), nullptr);

    // The same row is still selected, so a new printout needs no new right click.
    printSelected("Office Laser", 2);
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    settle();
    // The record keeps the aborted job, so the new one and its PDF are at index 1.
    ASSERT_EQ(printers.jobs.size(), 2);
    EXPECT_TRUE(printers.jobs[1].ended);
    EXPECT_EQ(printers.jobs[1].pages, 2);
    EXPECT_EQ(pdfPages(pdfs[1]), 2);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
}

TEST_F(RightClickTest, CancelOrClosingTheWindowLeavesCopyToTheClipboard)
{
    RecordingForm& f = begin();
    select({2});
    rightClick(2);
    menuItem("Print")->trigger();
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(f.state().PrintSelected());
    // No printout was running to take up the cancel, so the flag stays set until the choice window
    // opens again.
    EXPECT_TRUE(f.state().CancelPrint());
    EXPECT_EQ(f.selectPrinter(), nullptr);

    menuItem("Print")->trigger();
    EXPECT_FALSE(f.state().CancelPrint());
    selectPrinter().close(); // the window's close box
    settle();
    // The close box must reset the flag just as Cancel does, or the Copy below would go to the
    // printer.
    EXPECT_FALSE(f.state().PrintSelected());
    menuItem("Copy")->trigger();
    EXPECT_TRUE(printers.jobs.isEmpty());
    EXPECT_EQ(clipboard.text(), "Sum\tN/A" + blanks(33) + "Restore" + blanks(29) + When + "\t\r\n");
}

TEST_F(RightClickTest, APrintoutThatCannotStartShowsTheErrorAndEnds)
{
    RecordingForm& f = begin();
    select({0});
    rightClick(0);
    printSelected("Office Laser", 1);
    // Set after the choice window has opened, so that the failure comes when the job starts and
    // not while the printers are listed.
    printers.failing = true;
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    settle();
    // One message only, although the printout has to be wound up after the error.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "There was an Error with Tarnwick Main!\nError# 482 Procedure# 1  Printer error");
    // The failed start must still clear the flag and close the window, so that the pop-up's Copy
    // works again.
    EXPECT_FALSE(f.state().PrintSelected());
    EXPECT_EQ(f.selectPrinter(), nullptr);
}

} // namespace
