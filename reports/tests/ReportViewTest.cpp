// The report view on a real station: its rows, colours, sorting and totals;
// the text file read back line by line; the printout read back from PDF;
// the workbook read back from its XML; and the right-click menu.
#include "reports/tests/ReportFixture.h"

#include "help/frmHelp.h"
#include "reports/frmSelectPrinter.h"
#include "windows/Twips.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Drives the report view through its buttons on a station with known events and compares what
// comes out with texts worked out by hand. Each test puts its events in first, since the view
// reads the station while the wizard opens it, then walks the wizard with openReport and presses
// Save, Print or Excel. What the program would show or start ends up in the fixture's recorders
// (prompt, saveFiles, printers, documents), and the tests read those along with the files left on
// disk. Closed windows are deleted later through the event loop, so settle() comes before a check
// that a window is gone.
class ReportViewTest : public ReportFixture {
protected:
    // Workbooks go to the user's spreadsheet folder: here one of the test's own.
    ReportViewTest() : tmp(platform.spreadsheetFolder) {}

    // An alarm on zone 3, a trouble on zone 5 with sparks, an event of card 3
    // as a whole (rack 0), one of the summation controller, and a spark
    // count of zone 3.
    RecordingForm& beginMixed(station::CreateOptions o = emptyStation())
    {
        // The arguments of at() after the time are sparks, then hundredths: zone 5 gets 4 sparks
        // at 08:01:01:12. The times run upwards, so rows 0 to 4 of a freshly loaded report stand
        // in the order written here, and the tests address them by those numbers.
        return begin({at("01", 3, t1, 0, 7), at("20", 5, t1.addSecs(61), 4, 12), cardEvent("04", 0, 3, t1.addSecs(3600)),
                      cardEvent("C0", 0, 0, t1.addDays(1)), at("12", 3, t1.addDays(2), 9)},
                     o);
    }
    // The zone's name as the zone page lists it ("Zone 3-name").
    QString zoneName(int zone) const
    {
        // The dash belongs to the prefix: without it "Zone 1" would also match the entry of zone
        // 12. The list is that of the zone page, so the wizard has to be open when this is called.
        const QString prefix = QStringLiteral("Zone %1-").arg(zone);
        QListWidget* list = zoneList();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(prefix))
                return list->item(i)->text().mid(prefix.size());
        // A text no zone carries, so a zone missing from the list shows up as a failed comparison
        // in the calling test.
        return QStringLiteral("<none>");
    }
    QStringList tmpFiles() const { return QDir(tmp).entryList(QDir::Files); }

    // Runs a script and returns its output followed by its error output. A script that breaks off
    // thus puts its traceback into the returned text, where the caller's failure message prints
    // it.
    static QString python(const QString& script, const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    }

    // Filled from the fixture's platform in the constructor, which works because the base class is
    // complete before this member is initialised.
    QString tmp;
};

// Checks one row of each kind of event, because each kind fills the Card and Zone columns by a
// different rule.
TEST_F(ReportViewTest, RowsColoursTotalsAndPlace)
{
    beginMixed();
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(v->windowTitle(), QStringLiteral("View Report ->  North Mill"));
    ASSERT_EQ(v->model()->rowCount(), 5);
    const QString z3 = zoneName(3);
    // Two zones share a card, counted from one: zone 3 is on card 2 and zone 5 on card 3. An event
    // of card 3 as a whole therefore names zones "5 & 6", and the summation controller has "Sum"
    // and "N/A" instead. A spark count of 0 is shown as an empty cell, not as "0".
    EXPECT_EQ(rowTexts(0), (QStringList{"2", "3 - " + z3, "Alarm", "06/01/2011  08:00:00:07", ""}));
    EXPECT_EQ(rowTexts(1), (QStringList{"3", "5 - " + zoneName(5), "Sensor Trouble", "06/01/2011  08:01:01:12", "4"}));
    EXPECT_EQ(rowTexts(2), (QStringList{"3", "5 & 6", "Card Disabled", "06/01/2011  09:00:00:00", ""}));
    EXPECT_EQ(rowTexts(3), (QStringList{"Sum", "N/A", "Console Powered Up", "06/02/2011  08:00:00:00", ""}));
    EXPECT_EQ(rowTexts(4), (QStringList{"2", "3 - " + z3, "Alarm Cleared", "06/03/2011  08:00:00:00", "9"}));
    // Reads the brush of the description column; it captures the view by reference and asks the
    // model afresh for the row given.
    auto colour = [&](int row) { return v->model()->index(row, 2).data(Qt::ForegroundRole).value<QBrush>().color(); };
    EXPECT_EQ(colour(0), QColor(255, 0, 0));
    EXPECT_EQ(colour(1), QColor(223, 193, 28));
    EXPECT_EQ(colour(2), QColor(Qt::black));
    // Five rows fit on one page of 45, so the page count is 1.
    EXPECT_EQ(label(v->widget(), "txtTotalCount"), QStringLiteral("Total Events = 5\nNumber of Pages = 1"));
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << v->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"Card", "Zone", "Event Description", "            Date/Time", "Sparks"}));

    // The window cannot be made smaller than its least size; its place is
    // kept when it closes.
    v->resize(10, 10);
    EXPECT_GE(v->width(), v->minimumWidth());
    EXPECT_GE(v->height(), v->minimumHeight());
    EXPECT_GT(v->minimumWidth(), 500);
    v->move(40, 30);
    click(v, "btnClose");
    settle();
    EXPECT_NE(setting(QStringLiteral("Settings"), QStringLiteral("CreateReportWidth")), QStringLiteral("<missing>"));
    // The position is stored in twips, not pixels, so the 40 pixels of the move are converted
    // before the comparison.
    EXPECT_EQ(setting(QStringLiteral("Settings"), QStringLiteral("CreateReportLeft")), twips::text(tw(40)));
}

// Sorting compares the texts as displayed, not the moments behind them. The three dates are chosen
// so that the two orders differ: by time December 2010 comes first, by text it comes last.
TEST_F(ReportViewTest, ColumnClickSortsByTheTextAscending)
{
    begin({at("01", 1, QDateTime(QDate(2010, 12, 5), QTime(9, 0))), at("01", 2, QDateTime(QDate(2011, 1, 7), QTime(9, 0))),
           at("20", 3, QDateTime(QDate(2011, 3, 2), QTime(9, 0)))});
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    // Row 0 is still the event of 12/05/2010 here, the earliest one. The sort below moves it to
    // row 2, which is where the selection has to be found afterwards.
    v->list()->selectionModel()->select(v->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Emitting the header's signal stands in for a mouse click on the Date/Time heading, column 3.
    emit v->list()->header()->sectionClicked(3);
    // The date text's month comes first: January of any year sorts first.
    EXPECT_EQ(rowTexts(0)[3], QStringLiteral("01/07/2011  09:00:00:00"));
    EXPECT_EQ(rowTexts(1)[3], QStringLiteral("03/02/2011  09:00:00:00"));
    EXPECT_EQ(rowTexts(2)[3], QStringLiteral("12/05/2010  09:00:00:00"));
    // The selection follows its row.
    const QModelIndexList selected = v->list()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), 2);
    // A click on another column sorts by that column alone: the two "Alarm" rows come before
    // "Sensor Trouble".
    emit v->list()->header()->sectionClicked(2);
    EXPECT_EQ(rowTexts(0)[2], QStringLiteral("Alarm"));
    EXPECT_EQ(rowTexts(2)[2], QStringLiteral("Sensor Trouble"));
}

TEST_F(ReportViewTest, SaveReportWritesTheTextFileThroughTheSaveDialog)
{
    // The part of the customer text before the plus sign becomes the name in the page heading and
    // the part after it the location.
    station::CreateOptions o = emptyStation();
    // A customer name wider than its padding is written whole.
    o.customer = QStringLiteral("Ashgrove Timber Mill and Planing Works Ltd+Portland, Oregon");
    beginMixed(o);
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    const QString z3 = zoneName(3);

    // Cancel writes nothing.
    click(v, "btnSave");
    // No answer is queued yet, so the fake dialog counts as cancelled; the request is recorded all
    // the same and shows what the view asked for.
    ASSERT_EQ(saveFiles.requests.size(), 1);
    const SaveFileRequest& r = saveFiles.requests[0];
    EXPECT_EQ(r.title, QStringLiteral("Save Report to a File"));
    EXPECT_EQ(r.filter, QStringLiteral("Text File (*.txt)|*.txt"));
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("txt"));
    EXPECT_EQ(r.folder, programFolder() + QStringLiteral("/reports"));
    // Date and time parts are joined without leading zeros: 6, 14, 2011 give 6142011, and 10:08:03
    // gives 10, 8, 3, hence 1083.
    EXPECT_EQ(r.proposedName, QStringLiteral("EventReport_6142011_1083"));
    // The reports folder is made before the dialog opens, so it exists even though the dialog was
    // cancelled.
    EXPECT_TRUE(QDir(r.folder).exists());
    EXPECT_TRUE(QDir(r.folder).entryList(QDir::Files).isEmpty());

    const QString file = r.folder + QStringLiteral("/june.txt");
    saveFiles.answers.push_back(file);
    click(v, "btnSave");
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QString name = QStringLiteral("Ashgrove Timber Mill and Planing Works Ltd");
    const QString loc = QStringLiteral("Portland, Oregon");
    // The name has 42 characters, more than its field of 37, so "Page 1" follows it without a
    // blank. The location is set flush right in 30 places: 16 characters after 14 blanks. Each
    // event takes two lines and an empty one; the zone text is filled up to 35, so "(Rack 0, Card
    // 3)" with 16 characters gets 19 blanks. A card event continues its zone number on the second
    // line with " and 6".
    const QStringList expected{
        "", "", name + "Page 1" + QString(30 - loc.size(), ' ') + loc, "Console: North Mill", "",
        "Zone ID     Event Description                Date        Time         Sparks", QString(76, '_'), "",
        "Zone 3\t" + z3 + QString(35 - z3.size(), ' ') + "06/01/2011  08:00:00:07\t", "     \tAlarm", "",
        "Zone 5\t" + zoneName(5) + QString(35 - zoneName(5).size(), ' ') + "06/01/2011  08:01:01:12\t4", "     \tSensor Trouble", "",
        "Zone 5\t(Rack 0, Card 3)" + QString(35 - 16, ' ') + "06/01/2011  09:00:00:00\t", " and 6\tCard Disabled", "",
        "<SUM>\tSummation Controller" + QString(15, ' ') + "06/02/2011  08:00:00:00\t", "     \tConsole Powered Up", "",
        "Zone 3\t" + z3 + QString(35 - z3.size(), ' ') + "06/03/2011  08:00:00:00\t9", "     \tAlarm Cleared", ""};
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The text ends with a line break, so splitting leaves one empty piece after it that is no
    // line of the file. The empty string at the end of the expected list is a real line, the one
    // after the last event.
    lines.removeLast();
    EXPECT_EQ(lines, expected);

    // A folder that does not exist: the Part's box, and no file anywhere.
    saveFiles.answers.push_back(root.filePath(QStringLiteral("gone/report.txt")));
    click(v, "btnSave");
    ASSERT_EQ(prompt.shown.size(), 1);
    // Only the start of the text is compared, as the error number and description that follow
    // depend on the failure met while opening the file.
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QStringLiteral("There was an Error Saving the Report!\r\nError# ")))
        << prompt.shown[0].text.toStdString();
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("gone"))));
}

// Uses 46 events, one more than a page holds, so that the break between pages falls before the
// very last row.
TEST_F(ReportViewTest, PrintReportPaintsPagesOf45RowsOnTheChosenPrinter)
{
    begin({});
    QString sqlText = QStringLiteral("begin;");
    // Row i is i seconds and i hundredths after 8:00, which makes each row recognisable in the
    // printout: the last, i = 45, reads 08:00:45:45. One transaction around the inserts avoids a
    // separate commit for each row.
    for (int i = 0; i < 46; ++i)
        sqlText += QStringLiteral("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                                  " values (0, 1, '01', 1, '%1', %2, 0);")
                       .arg(t1.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .arg(i);
    // The rows have to be committed before the wizard opens the report, because the view counts
    // and loads them at that point.
    sql(sqlText + QStringLiteral("commit;"));
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(label(v->widget(), "txtTotalCount"), QStringLiteral("Total Events = 46\nNumber of Pages = 2"));

    // This button only opens the printer choice; printing starts with Command1 in that window.
    click(v, "btnPrintReport");
    frmSelectPrinter* chooser = v->selectPrinter();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    auto* printerList = chooser->findChild<QComboBox*>(QStringLiteral("Combo1"));
    printerList->setCurrentIndex(printerList->findText(QStringLiteral("Back Office")));
    // The handler is called directly so that the printer picked by index is taken over before the
    // copies are chosen.
    chooser->Combo1_Click();
    // Entry 1 is the second one and stands for two copies, as the recorded job shows below.
    chooser->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentIndex(1);
    click(chooser, "Command1");
    settle();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(printers.jobs[0].printer, QStringLiteral("Back Office"));
    EXPECT_EQ(printers.jobs[0].copies, 2);
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(pdfPages(pdfs[0]), 2);
    // The spacing of text read back from a PDF is not dependable, so blanks are taken out of the
    // printed lines and of the expected ones alike.
    const QStringList lines = squeezed(pdfLines(pdfs[0]));
    const QString head = squeeze(QStringLiteral("Ashgrove Timber Mill - Portland, Oregon     Console: North Mill"));
    // Found once on each of the two pages, so the heading is repeated and not just printed at the
    // start.
    EXPECT_EQ(lines.count(head), 2);
    EXPECT_TRUE(lines.contains(squeeze(QStringLiteral("Card Zone# - Description Event Description Date/Time Sparks"))))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Page:1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Page:2")));
    // 45 rows on the first page (above its footer), one on the second.
    const qsizetype footer1 = lines.indexOf(QStringLiteral("Page:1"));
    int firstPageRows = 0, rows = 0;
    // Rows are recognised by their date, which neither headings nor footers contain, and belong to
    // page 1 when they come before its footer in reading order.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(QStringLiteral("06/01/2011")))
            continue;
        ++rows;
        if (i < footer1)
            ++firstPageRows;
    }
    EXPECT_EQ(firstPageRows, 45);
    EXPECT_EQ(rows, 46);
    // The lines are joined without a separator, so the last row's date and time are found even if
    // the PDF text breaks between them.
    EXPECT_TRUE(lines.join(QString()).contains(QStringLiteral("06/01/201108:00:45:45")));
}

TEST_F(ReportViewTest, APrinterThatCannotPrintSaysSo)
{
    beginMixed();
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    printers.failing = true;
    printers.failNumber = 482;
    // The failure is met only when Command1 prints; opening the choice window with the printer
    // already failing brings up no box.
    click(v, "btnPrintReport");
    click(v->selectPrinter(), "Command1");
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("There was an Error Printing the Report!\r\nError# 482  Printer error"));
    // A cancelled print dialog (32755) is discarded silently.
    prompt.clear();
    printers.failNumber = 32755;
    click(v, "btnPrintReport");
    click(v->selectPrinter(), "Command1");
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// Without a default printer the first printer is chosen; without any
// printer Print says so and nothing is attempted.
TEST_F(ReportViewTest, WithoutADefaultPrinterTheFirstIsChosen)
{
    // Cleared before the main window starts, so the program never sees a default printer.
    printers.defaultPrinter.clear();
    beginMixed();
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    click(v, "btnPrintReport");
    frmSelectPrinter* chooser = v->selectPrinter();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText(), QStringLiteral("Office Laser"));
    // The first printer is already the current one when the window opens, before anything is
    // picked in it.
    EXPECT_EQ(printers.current(), QStringLiteral("Office Laser"));
    click(chooser, "Command1");
    settle();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(printers.jobs[0].printer, QStringLiteral("Office Laser"));
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(pdfPages(pdfs[0]), 1);

    // Removing the printers after a successful printout leaves one attempt on record, so a count
    // still at 1 below proves that the second try never reached the printer code.
    printers.installed.clear();
    click(v, "btnPrintReport");
    chooser = v->selectPrinter();
    ASSERT_NE(chooser, nullptr);
    click(chooser, "Command1");
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("No printer is installed on this computer. Add a printer in the "
                                                         "system's printer settings, then print again.")});
    // The window stays open, so the user can return to it after the message.
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(printers.attempts, 1);
}

// Cancel while the report prints discards the document: nothing of it
// reaches the printer, not even the pages painted before.
TEST_F(ReportViewTest, CancelWhilePrintingDiscardsTheDocument)
{
    // 270 events make six full pages, enough for the cancel on page 3 to have painted pages before
    // it and unpainted ones after it.
    begin({});
    QString sqlText = QStringLiteral("begin;");
    for (int i = 0; i < 45 * 6; ++i)
        sqlText += QStringLiteral("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                                  " values (0, 1, '20', 2, '%1', 0, 0);")
                       .arg(t1.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    sql(sqlText + QStringLiteral("commit;"));
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    click(v, "btnPrintReport");
    // Guarded, because the window may be deleted while the timer below still refers to it; the
    // pointer then turns null and the check in the timer skips it.
    QPointer<frmSelectPrinter> chooser = v->selectPrinter();
    ASSERT_NE(chooser, nullptr);
    int cancelledAt = 0;
    auto* timer = new QTimer(form.get());
    timer->setInterval(0);
    // A timer of interval 0 fires whenever events are processed. The click on Command1 does not
    // return until printing has ended, so the timer is the only way for the test to act in
    // between, and it depends on printing letting events through at each page.
    QObject::connect(timer, &QTimer::timeout, timer, [&] {
        if (chooser && chooser->findChild<QLabel*>(QStringLiteral("PageNumber"))->text() == QLatin1String("3")) {
            cancelledAt = 3;
            // Stopped before the click, so that Cancel is pressed once even if the click processes
            // events itself.
            timer->stop();
            click(chooser, "Command2");
        }
    });
    timer->start();
    click(chooser, "Command1");
    settle();
    EXPECT_EQ(cancelledAt, 3);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    // The job and its file name are recorded when the output is created, before any page is
    // painted. That is why both lists hold one entry although the file itself is gone.
    ASSERT_EQ(printers.jobs.size(), 1);
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(pdfs[0]));
    EXPECT_EQ(QDir(pdfFolder()).entryList(QDir::Files), QStringList());
    // The flag has to be down again after the cancelled run, or the next printout would stop at
    // its first page.
    EXPECT_FALSE(v->PrintCancel);

    // The next printout is whole.
    click(v, "btnPrintReport");
    click(v->selectPrinter(), "Command1");
    settle();
    // The cancelled job's name is still entry 0, so the new printout is entry 1.
    ASSERT_EQ(pdfs.size(), 2);
    EXPECT_EQ(pdfPages(pdfs[1]), 6);
}

// A report read on one profile keeps that installation's customer and
// console name in every output, also after the main window switched to
// another profile.
TEST_F(ReportViewTest, AReportKeepsTheInstallationItWasLoadedFrom)
{
    // Sets up the station by hand instead of through begin(), which registers one profile only;
    // here a second one must exist before the main window starts.
    dir = station(QStringLiteral("r"), emptyStation());
    for (const station::NewEvent& e : {at("01", 3, t1, 0, 7), at("20", 5, t1.addSecs(61), 4, 12)})
        station::appendEvent(dir, e);
    station::CreateOptions other = emptyStation();
    other.customer = QStringLiteral("Harbour Sawmill+Tacoma, Washington");
    addProfile(QStringLiteral("North Mill"), dir);
    addProfile(QStringLiteral("South Yard"), station(QStringLiteral("s"), other));
    useProfile(1);
    RecordingForm& f = start();
    prompt.clear();
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    const QString z3 = zoneName(3);

    // The toolbar's connection buttons follow the order of the profiles, so the one after the
    // first selects "South Yard". The two checks below make sure the switch really happened;
    // without them the rest would pass on an unchanged profile.
    f.Toolbar1_ButtonClick(BrandvaleForm::FirstConnectionButton + 1);
    ASSERT_EQ(f.database().ProfileName, QStringLiteral("South Yard"));
    ASSERT_EQ(f.state().CustomerName(), QStringLiteral("Harbour Sawmill"));
    prompt.clear();

    const QString file = programFolder() + QStringLiteral("/reports/north.txt");
    saveFiles.answers.push_back(file);
    click(v, "btnSave");
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(saved.readAll()).split(QStringLiteral("\r\n"));
    // Stops the test before lines[8] is read from a file that is too short.
    ASSERT_GE(lines.size(), 9);
    // This name fits its field: 20 characters and 17 blanks make 37. The location again ends its
    // 30 places, 14 blanks and 16 characters.
    EXPECT_EQ(lines[2], QStringLiteral("Ashgrove Timber Mill") + blanks(17) + QStringLiteral("Page 1") + blanks(14) + QStringLiteral("Portland, Oregon"));
    EXPECT_EQ(lines[3], QStringLiteral("Console: North Mill"));
    EXPECT_EQ(lines[8], QStringLiteral("Zone 3\t") + z3 + blanks(35 - int(z3.size())) + QStringLiteral("06/01/2011  08:00:00:07\t"));

    click(v, "btnPrintReport");
    click(v->selectPrinter(), "Command1");
    settle();
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_TRUE(squeezed(pdfLines(pdfs[0])).contains(squeeze(QStringLiteral("Ashgrove Timber Mill - Portland, Oregon     Console: North Mill"))));

    click(v, "btnExcel");
    // The workbook takes its name from the profile the report was loaded from, followed by the
    // moment of the export; only the start is compared, as the end may vary.
    EXPECT_TRUE(QFileInfo(v->lastWorkbook()).fileName().startsWith(QStringLiteral("North Mill_2011-06-14_10-08-03")))
        << v->lastWorkbook().toStdString();
    EXPECT_EQ(v->windowTitle(), QStringLiteral("View Report ->  North Mill"));
}

TEST_F(ReportViewTest, ExportWritesTheWorkbookAndOpensIt)
{
    beginMixed();
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    // Registers a program for workbooks with the fake desktop. Without this entry the export ends
    // in a message instead of opening the file.
    documents.programs << QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    click(v, "btnExcel");
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(documents.opened.size(), 1);
    const QString book = documents.opened[0];
    EXPECT_EQ(QFileInfo(book).absolutePath(), QDir(tmp).absolutePath());
    // The user's alone: the folder 0700, the workbook 0600.
    EXPECT_EQ(QFileInfo(tmp).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // Qt reports the owner's rights in a separate set of bits above 0x0777; the mask drops those
    // and keeps user, group and others, so rights for group or others would make the comparison
    // fail.
    EXPECT_EQ(QFileInfo(book).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_TRUE(QFileInfo(book).fileName().startsWith(QStringLiteral("North Mill_2011-06-14_10-08-03")));
    EXPECT_EQ(tmpFiles().size(), 1);
    settle();
    EXPECT_EQ(form->findChild<frmLoadingEvents*>(), nullptr);

    // The workbook is read by an independent library, so writer and reader cannot share a mistake.
    // Dates arrive as real date values and are turned back into the view's text, 70000
    // microseconds becoming "07". The output has ten lines: 0 to 2 from the first sheet, 3 the
    // bold flags, 4 to 8 from the second sheet, and 9 the number of charts.
    const QString out = python(QStringLiteral(R"PY(
import sys, datetime, zipfile, openpyxl
def text(v):
    if isinstance(v, datetime.datetime):
        return v.strftime("%m/%d/%Y  %H:%M:%S:") + str(round(v.microsecond / 10000)).zfill(2)
    return "" if v is None else str(v)
wb = openpyxl.load_workbook(sys.argv[1])
s1, s2 = wb["Sheet1"], wb["Sheet2"]
for row in s1.iter_rows(min_row=1, max_row=3):
    print("|".join(text(c.value) for c in row))
print("bold", s1["A1"].font.b, s1["A2"].font.b)
for row in s2.iter_rows(min_row=1, max_row=5, max_col=3):
    print("|".join("" if c.value is None else str(c.value) for c in row))
z = zipfile.ZipFile(sys.argv[1])
charts = sorted(n for n in z.namelist() if n.startswith("xl/charts/chart"))
print("charts", len(charts))
)PY"),
                               {book});
    const QStringList lines = out.split(QLatin1Char('\n'));
    // If the script failed, its error text is what this prints, and the indexed reads below are
    // not reached.
    ASSERT_GE(lines.size(), 10) << out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Card|Zone|Event Description|            Date/Time|Sparks"));
    EXPECT_EQ(lines[1], QStringLiteral("2|3 - ") + zoneName(3) + QStringLiteral("|Alarm|06/01/2011  08:00:00:07|"));
    EXPECT_EQ(lines[3], QStringLiteral("bold True False"));
    EXPECT_EQ(lines[4], QStringLiteral("|Zone 1|Zone 2"));
    // The second sheet counts events by zone, one column for each. The alarm of this station is on
    // zone 3, so zones 1 and 2 show 0 and not an empty cell.
    EXPECT_EQ(lines[5], QStringLiteral("Alarms|0|0"));
    EXPECT_EQ(lines[9], QStringLiteral("charts 2"));
}

// No program is registered with the fake desktop, so the export has nothing to open the workbook
// with. The file is kept all the same, and its full path in the message lets the user find it.
TEST_F(ReportViewTest, WithoutASpreadsheetProgramTheMessageNamesTheSavedFile)
{
    beginMixed();
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    click(v, "btnExcel");
    ASSERT_EQ(prompt.shown.size(), 1);
    ASSERT_EQ(tmpFiles().size(), 1);
    const QString book = QDir(tmp).filePath(tmpFiles()[0]);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("You do not have Microsoft Excel installed on this machine!\r\n"
                                                   "The workbook was saved as ")
                  + book);
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(documents.opened.isEmpty());
    // A second export is a new file beside the first.
    prompt.clear();
    click(v, "btnExcel");
    // The name is stamped to the second only, so two exports in quick succession need more than
    // the stamp to stay apart; the first file must not be overwritten.
    EXPECT_EQ(tmpFiles().size(), 2);
}

TEST_F(ReportViewTest, CancelledExportLeavesNoFileAndOpensNothing)
{
    begin({});
    QString sqlText = QStringLiteral("begin;");
    // The number of rows keeps the export running long enough for its progress window to show and
    // for Cancel to reach it.
    for (int i = 0; i < 30000; ++i)
        sqlText += QStringLiteral("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                                  " values (0, 1, '20', 2, '%1', 0, 0);")
                       .arg(t1.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    sql(sqlText + QStringLiteral("commit;"));
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->total(), 30000);
    documents.programs << QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    // Armed only after the report is open: loading shows a progress window of the same type, and a
    // timer started earlier would cancel the loading instead of the export.
    cancelProgressWhenShown();
    click(v, "btnExcel");
    settle();
    // A cancel is the user's own choice and brings up no message, neither an error nor the one
    // about a missing spreadsheet program.
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(tmpFiles().isEmpty()) << tmpFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(documents.opened.isEmpty());
    EXPECT_EQ(form->findChild<frmLoadingEvents*>(), nullptr);
    EXPECT_NE(view(), nullptr); // the report stays
}

// Cancel still works once every row is in and the bar stands at 100 %,
// while the workbook file is being finished: no file is left.
TEST_F(ReportViewTest, CancelAtOneHundredPercentLeavesNoFile)
{
    begin({});
    QString sqlText = QStringLiteral("begin;");
    for (int i = 0; i < 2000; ++i)
        sqlText += QStringLiteral("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                                  " values (0, 1, '20', 2, '%1', 0, 0);")
                       .arg(t1.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    sql(sqlText + QStringLiteral("commit;"));
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    documents.programs << QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    // Starts at -1, which no bar value matches, so a cancel that never took place is told apart
    // from one at any position.
    int cancelledAt = -1;
    auto* timer = new QTimer(form.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [&] {
        auto* progress = form->findChild<frmLoadingEvents*>();
        auto* bar = progress ? progress->findChild<QProgressBar*>(QStringLiteral("ProgressBar1")) : nullptr;
        // A maximum of 0 would equal a value of 0 before any row is written, so a bar without a
        // range is passed over. The bar counts rows, so full means 2000 here.
        if (bar && progress->isVisible() && bar->maximum() > 0 && bar->value() == bar->maximum()) {
            cancelledAt = bar->value();
            timer->stop();
            progress->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        }
    });
    timer->start();
    click(v, "btnExcel");
    settle();
    EXPECT_EQ(cancelledAt, 2000);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(tmpFiles().isEmpty()) << tmpFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(documents.opened.isEmpty());
}

TEST_F(ReportViewTest, RightClickMenuServesTheReportList)
{
    beginMixed();
    frmViewReport* v = openReport();
    ASSERT_NE(v, nullptr);
    v->list()->selectionModel()->select(v->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QWidget* viewport = v->list()->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, v->list()->visualRect(v->model()->index(3, 1)).center());
    EXPECT_EQ(form->state().PopupSource(), QStringLiteral("ViewReport"));
    form->rightClickMenu()->hide();
    form->Copy_Click();
    EXPECT_EQ(clipboard.text(), QStringLiteral("Sum\tN/A") + QString(33, ' ') + QStringLiteral("Console Powered Up") + QString(18, ' ') + QStringLiteral("06/02/2011  08:00:00:00\t\r\n"));
}

} // namespace
