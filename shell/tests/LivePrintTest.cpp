// Live printing: the line format, pages of 70 events printed to PDF files
// and read back, the parallel port as a device path, failures that keep
// the lines for the next attempt, and reloads that print nothing.
#include "shell/tests/PrintFixture.h"
#include "shell/LivePrinter.h"
#include "shell/LivePrinterPort.h"
#include "data/CBVDatabase.h"
#include "live/frmCurrentEvents.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include "live/tests/EventListAccess.h"

#include <QTreeView>

using namespace tarn;
using namespace tarn::testing;

namespace {

TEST(LivePrintLineTest, LinesFollowTheColumnsOfTheFormat)
{
    const QString long40 = QStringLiteral("Sensor Trouble On The Far Side Of Zone 4"); // 40 characters
    const QString exactly35 = QStringLiteral("Flow Switch 4 On After Long Testing");   // 35 characters
    ASSERT_EQ(long40.size(), 40);
    ASSERT_EQ(exactly35.size(), 35);
    const struct {
        const char* what;
        QString card, description, zone;
        qint64 sparks;
        QString line;
    } cases[] = {
        {"summation with a zone: the card test comes first", "Sum", "Restore", "5", 0,
         "    SumCon  Restore" + blanks(28) + When + "  \r\n"},
        {"seven-character identifier: one blank", "6", "Alarm", "12", 0,
         "    Zone 12 Alarm" + blanks(30) + When + "  \r\n"},
        {"six-character identifier: two blanks", "2", "Alarm", "3", 0,
         "    Zone 3  Alarm" + blanks(30) + When + "  \r\n"},
        {"card event", "4", "Card Disabled", "", 0,
         "    Card 4  Card Disabled" + blanks(22) + When + "  \r\n"},
        {"card 12 is seven characters", "12", "Card Enabled", "", 0,
         "    Card 12 Card Enabled" + blanks(23) + When + "  \r\n"},
        {"one spark", "2", "Spark Count Update", "3", 1,
         "    Zone 3  Spark Count Update" + blanks(17) + When + "  1 Spark\r\n"},
        {"fourteen sparks", "2", "Spark Count Update", "3", 14,
         "    Zone 3  Spark Count Update" + blanks(17) + When + "  14 Sparks\r\n"},
        {"a description of 35 characters has no padding", "1", exactly35, "1", 0,
         "    Zone 1  " + exactly35 + When + "  \r\n"},
        {"a longer description is printed whole", "1", long40, "1", 2,
         "    Zone 1  " + long40 + When + "  2 Sparks\r\n"},
        {"a spark count beyond 16 bits is printed as stored", "2", "Spark Count Update", "3", 40000,
         "    Zone 3  Spark Count Update" + blanks(17) + When + "  40000 Sparks\r\n"},
        {"wide characters take two columns each", "2", QString::fromUtf8("报警"), "3", 0,
         "    Zone 3  " + QString::fromUtf8("报警") + blanks(31) + When + "  \r\n"},
        {"a mixed description", "2", QString::fromUtf8("Zone 3 报警 (ok)"), "3", 0,
         "    Zone 3  " + QString::fromUtf8("Zone 3 报警 (ok)") + blanks(19) + When + "  \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LivePrinter::LivePrintLine(c.card, c.description, c.zone, When, c.sparks), c.line);
    }
    // The date-time starts in the same column for every description up to 35 characters.
    EXPECT_EQ(LivePrinter::LivePrintLine("2", "Alarm", "3", When, 0).indexOf(When), 47);
    EXPECT_EQ(LivePrinter::LivePrintLine("6", "Restore", "12", When, 0).indexOf(When), 47);
}

class LivePrintTest : public PrintFixture {
protected:
    // `count` zone events: alarms on zones 1..24 in turn, sparks 0..3.
    void events(int count, int firstZone = 1)
    {
        for (int i = 0; i < count; ++i)
            append(dir, "01", (firstZone - 1 + i) % 24 + 1, i % 4, i % 100);
    }
    QStringList printedLines() const
    {
        QStringList lines;
        for (const PrintedEvent& e : form->printed)
            lines << LivePrinter::LivePrintLine(e.card, e.description, e.zone, e.dateTime, e.sparks);
        return lines;
    }
    static QStringList withoutLineEnds(QStringList lines)
    {
        for (QString& l : lines)
            l.chop(2);
        return lines;
    }
    const QStringList header = {
        "", "Ashgrove Timber Mill     Portland, Oregon", "Console: Mill A", "",
        "    Zone ID   Event Description" + blanks(19) + "Date       Time        Sparks    ", ""};
};

TEST_F(LivePrintTest, TheSeventiethEventPrintsAPageOnTheNamedPrinterAndTheNextStartsANewBuffer)
{
    RecordingForm& f = beginPrinting();
    events(69);
    tick();
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 69);
    EXPECT_TRUE(printers.jobs.isEmpty());
    append(dir, "01", 22, 1, 69);
    tick();
    ASSERT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    ASSERT_EQ(f.printed.size(), 70);
    ASSERT_EQ(printers.jobs.size(), 1);

    const RecordedJob& job = printers.jobs[0];
    EXPECT_EQ(job.printer, "Back Office") << "the live-print printer by name, not the default";
    EXPECT_EQ(job.copies, 1);
    EXPECT_EQ(job.leftInches, 1.0);
    EXPECT_TRUE(job.ended);
    EXPECT_EQ(job.pages, 1);
    const QStringList expected = header + withoutLineEnds(printedLines());
    EXPECT_EQ(job.texts(), expected);
    // Header bold in the live-print font, the column titles underlined, the
    // events in the stored style.
    ASSERT_EQ(job.lines.size(), 76);
    EXPECT_EQ(job.lines[1].font, (PrintFont{"Courier", 8, true, false, false}));
    EXPECT_EQ(job.lines[4].font, (PrintFont{"Courier", 8, true, false, true}));
    EXPECT_EQ(job.lines[6].font, (PrintFont{"Courier", 8, false, false, false}));
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 0);
    EXPECT_EQ(f.printBuffer(), "");

    // The PDF read back: the header first, then the 70 events in order.
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(pdfPages(pdfs[0]), 1);
    const QStringList text = squeezed(pdfLines(pdfs[0]));
    ASSERT_EQ(text.size(), 73) << pdfLines(pdfs[0]).join("\n").toStdString();
    EXPECT_EQ(text[0], "AshgroveTimberMillPortland,Oregon");
    EXPECT_EQ(text[1], "Console:MillA");
    EXPECT_EQ(text[2], "ZoneIDEventDescriptionDateTimeSparks");
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(text[3 + i], squeeze(printedLines()[i])) << "event " << i + 1;
    EXPECT_EQ(text[3], squeeze("    Zone 1  Alarm" + blanks(30) + When + "  "));
    EXPECT_EQ(text[72], squeeze("    Zone 22 Alarm" + blanks(30) + "06/14/2011 10:08:03:69  1 Spark"));

    events(1, 5);
    tick();
    EXPECT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 1);
    EXPECT_EQ(f.printBuffer(), "    Zone 5  Alarm" + blanks(30) + When + "  \r\n") << "the 71st starts the next page";
}

TEST_F(LivePrintTest, RowsReloadedAtOpeningResizeAndSwitchAreNotPrintedAgain)
{
    dir = station(QStringLiteral("a"));
    append(dir, "01", 3);
    append(dir, "05", 3); // "a" holds two events when the window opens
    addProfile(QStringLiteral("Mill A"), dir);
    addProfile(QStringLiteral("Mill B"), station(QStringLiteral("b")));
    useProfile(1);
    setSetting(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), QStringLiteral("True"));
    RecordingForm& f = start();
    f.printForReal = true;
    ASSERT_EQ(rowCount(*f.currentEvents()->list()), 2);
    EXPECT_EQ(f.printBuffer(), "") << "opening";

    f.currentEvents()->resize(f.currentEvents()->width() + 80, f.currentEvents()->height() + 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.printBuffer(), "") << "resize";

    append(dir, "02", 4);
    tick();
    const QString line = "    Zone 4  Second Alarm" + blanks(23) + When + "  \r\n";
    EXPECT_EQ(f.printBuffer(), line) << "a new event is printed once";

    f.Toolbar1_ButtonClick(BrandvaleForm::FirstConnectionButton + 1);
    ASSERT_EQ(f.database().CurrentIndex, 2);
    EXPECT_EQ(f.printBuffer(), line) << "a switch keeps the lines collected";
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 1);
    f.connectionEntry(1)->trigger();
    ASSERT_EQ(f.database().CurrentIndex, 1);
    EXPECT_EQ(f.printBuffer(), line) << "the reload after a switch prints nothing";
    EXPECT_TRUE(printers.jobs.isEmpty());
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
}

TEST_F(LivePrintTest, DotMatrixWritesEachLineToTheParallelPortDevice)
{
    const QString port = root.filePath(QStringLiteral("lp0"));
    QFile(port).open(QIODevice::WriteOnly);
    setSetting(QStringLiteral("Printer"), QStringLiteral("ParallelPort"), port);
    RecordingForm& f = beginPrinting(true);
    append(dir, "01", 12, 14);
    appendCardEvent(dir, "04", 0, 2);
    append(dir, "05", 3, 1, 7);
    tick();
    ASSERT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    QFile written(port);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray expected = ("    Zone 12 Alarm" + blanks(30) + When + "  14 Sparks\r\n"
                                                                           "    Card 2  Card Disabled"
                                 + blanks(22) + When + "  \r\n"
                                                       "    Zone 3  Restore"
                                 + blanks(28) + "06/14/2011 10:08:03:07  1 Spark\r\n")
                                    .toLatin1();
    EXPECT_EQ(written.readAll(), expected);
    EXPECT_TRUE(printers.jobs.isEmpty()) << "no page in this mode";
    EXPECT_EQ(f.printBuffer(), "");
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 0);
    EXPECT_FALSE(f.findChild<QAction*>("mnuPrintBuffer")->isEnabled());
}

TEST_F(LivePrintTest, APortThatFailsKeepsItsLinesUntilItWorksAgain)
{
    const QString port = root.filePath(QStringLiteral("lp0"));
    setSetting(QStringLiteral("Printer"), QStringLiteral("ParallelPort"), port); // not there yet
    RecordingForm& f = beginPrinting(true);
    append(dir, "01", 3);
    tick();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text,
              "There was an Error with Main Live Print!\r\nError# 2 Procedure# 7  No such file or directory");
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick Remote");
    EXPECT_FALSE(QFile::exists(port)) << "a port is never created";
    EXPECT_EQ(f.portQueue().size(), 1);

    QFile(port).open(QIODevice::WriteOnly);
    append(dir, "05", 3);
    tick();
    EXPECT_EQ(prompt.shown.size(), 1);
    QFile written(port);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), ("    Zone 3  Alarm" + blanks(30) + When + "  \r\n"
                                                                            "    Zone 3  Restore"
                                  + blanks(28) + When + "  \r\n")
                                     .toLatin1())
        << "the waiting line first, then the new one";
    EXPECT_TRUE(f.portQueue().isEmpty());
}

TEST_F(LivePrintTest, APageThatFailsIsSaidOnceWithoutHoldingThePollAndPrintsWhenThePrinterWorksAgain)
{
    RecordingForm& f = beginPrinting();
    f.livePrinter().setPageRetryInterval(20);
    const auto line = [](int i) { return "    Zone " + QString::number(i % 24 + 1).leftJustified(2) + " Alarm" + blanks(30) + When + "  " + QString::number(i) + " Sparks"; };
    printers.failing = true;
    for (int i = 2; i < 72; ++i)
        f.PrintEvent("1", "Alarm", QString::number(i % 24 + 1), When, i);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "There was an Error with Main Live Print!\r\nError# 482 Procedure# 7  Printer error");
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick Remote");
    EXPECT_FALSE(prompt.shown[0].modal) << "the box does not hold the poll";
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 70);
    EXPECT_EQ(f.printBuffer().count("\r\n"), 70);

    // The outage goes on: more events, a second full page, retries; no
    // second box.
    const int attempts = printers.attempts;
    for (int i = 72; i < 147; ++i)
        f.PrintEvent("1", "Alarm", QString::number(i % 24 + 1), When, i);
    QElapsedTimer waited;
    waited.start();
    while (printers.attempts < attempts + 3 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(printers.attempts, attempts + 3) << "the page is tried again without a new event";
    EXPECT_EQ(prompt.shown.size(), 1) << "a persisting failure is said once";
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 145);

    // The printer works again: both pages print, in order, once, without a
    // new event; the five lines of the next page wait.
    printers.failing = false;
    waited.restart();
    while (printers.jobs.size() < 2 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(printers.jobs.size(), 2);
    QStringList printed;
    for (const RecordedJob& job : printers.jobs) {
        EXPECT_EQ(job.texts().mid(0, header.size()), header);
        printed += job.texts().mid(header.size());
    }
    QStringList expected;
    for (int i = 2; i < 142; ++i)
        expected << line(i);
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 5);
    EXPECT_EQ(f.printBuffer().count("\r\n"), 5);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(printers.jobs.size(), 2) << "nothing is printed twice";

    // A new outage is said again.
    printers.failing = true;
    for (int i = 147; i < 212; ++i)
        f.PrintEvent("1", "Alarm", QString::number(i % 24 + 1), When, i);
    EXPECT_EQ(prompt.shown.size(), 2);
}

// A page holds the events of one console: lines collected before a switch of
// the profile in use, whichever way it is switched, are neither dropped nor
// printed under the other profile's head.
TEST_F(LivePrintTest, LinesCollectedBeforeASwitchArePrintedUnderTheirOwnConsole)
{
    const QString a = station(QStringLiteral("a"));
    const QString b = station(QStringLiteral("b"), customerOptions(QStringLiteral("Birchfield Panels+Tacoma, Washington")));
    addProfile(QStringLiteral("Mill A"), a);
    addProfile(QStringLiteral("Mill B"), b);
    useProfile(1);
    setSetting(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), QStringLiteral("True"));
    setSetting(QStringLiteral("Printer"), QStringLiteral("Printer"), QStringLiteral("Back Office"));
    RecordingForm& f = start();
    f.printForReal = true;
    const QStringList headB = {"", "Birchfield Panels     Tacoma, Washington", "Console: Mill B", "", header[4], ""};
    const auto zoneLine = [](int zone, int sparks) {
        return "    Zone " + QString::number(zone).leftJustified(2) + " Alarm" + blanks(30) + When + "  "
            + QString::number(sparks) + " Sparks";
    };

    const struct {
        const char* way;
        std::function<void(int)> switchTo;
    } ways[] = {
        {"toolbar button", [&](int k) { f.Toolbar1_ButtonClick(BrandvaleForm::FirstConnectionButton + k - 1); }},
        {"Connections menu", [&](int k) { f.connectionEntry(k)->trigger(); }},
    };
    int sparks = 10;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        printers.jobs.clear();
        ASSERT_EQ(f.database().CurrentIndex, 1);
        append(a, "01", 3, sparks);
        append(a, "01", 4, sparks + 1);
        tick();
        ASSERT_EQ(f.livePrinter().LiveLineCount(), 2);

        way.switchTo(2);
        ASSERT_EQ(f.database().CurrentIndex, 2);
        EXPECT_EQ(f.livePrinter().LiveLineCount(), 2) << "the count follows the buffer";
        EXPECT_EQ(f.printBuffer().count("\r\n"), 2) << "nothing collected is dropped";
        EXPECT_TRUE(printers.jobs.isEmpty());

        // B's first event closes A's page: it prints under A's head, B's line waits.
        append(b, "01", 5, sparks + 2);
        tick();
        ASSERT_EQ(printers.jobs.size(), 1);
        EXPECT_EQ(printers.jobs[0].texts(), (header + QStringList{zoneLine(3, sparks), zoneLine(4, sparks + 1)}));
        EXPECT_EQ(f.livePrinter().LiveLineCount(), 1);
        EXPECT_EQ(f.printBuffer(), zoneLine(5, sparks + 2) + "\r\n");

        // Print Buffer prints it under B's head.
        f.findChild<QAction*>("mnuPrintBuffer")->trigger();
        ASSERT_EQ(printers.jobs.size(), 2);
        EXPECT_EQ(printers.jobs[1].texts(), headB + QStringList{zoneLine(5, sparks + 2)});
        EXPECT_EQ(f.livePrinter().LiveLineCount(), 0);
        way.switchTo(1);
        sparks += 10;
    }
    // Print Buffer with the lines of two consoles: a page each.
    printers.jobs.clear();
    append(a, "01", 6, 100);
    tick();
    f.connectionEntry(2)->trigger();
    append(b, "01", 7, 101);
    tick();
    EXPECT_EQ(printers.jobs.size(), 1) << "A's page printed when B's first line came";
    printers.jobs.clear();
    f.Toolbar1_ButtonClick(BrandvaleForm::FirstConnectionButton);
    append(a, "01", 8, 102);
    tick();
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(printers.jobs[0].texts(), headB + QStringList{zoneLine(7, 101)});
    f.findChild<QAction*>("mnuPrintBuffer")->trigger();
    ASSERT_EQ(printers.jobs.size(), 2);
    EXPECT_EQ(printers.jobs[1].texts(), header + QStringList{zoneLine(8, 102)});
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
}

TEST_F(LivePrintTest, PrintBufferPrintsWhatWasCollectedOnTheCurrentPrinter)
{
    RecordingForm& f = beginPrinting();
    QAction* printBuffer = f.findChild<QAction*>("mnuPrintBuffer");
    ASSERT_TRUE(printBuffer->isEnabled());
    ASSERT_TRUE(printers.choose("Office Laser"));
    f.PrintEvent("2", "Alarm", "3", When, 0);
    f.PrintEvent("Sum", "Restore", "", When, 2);

    printers.failing = true;
    printBuffer->trigger();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "There was an Error with Tarnwick Main!\nError# 482 Procedure# 2  Printer error");
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 2) << "nothing is lost";

    printers.failing = false;
    printBuffer->trigger();
    EXPECT_EQ(prompt.shown.size(), 1);
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(printers.jobs[0].printer, "Office Laser") << "the current printer, not the one named";
    const QStringList lines = {"    Zone 3  Alarm" + blanks(30) + When + "  ",
                               "    SumCon  Restore" + blanks(28) + When + "  2 Sparks"};
    EXPECT_EQ(printers.jobs[0].texts(), header + lines);
    EXPECT_EQ(f.livePrinter().LiveLineCount(), 0);
    EXPECT_EQ(f.printBuffer(), "");
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_EQ(squeezed(pdfLines(pdfs[0])).mid(2),
              (QStringList{"ZoneIDEventDescriptionDateTimeSparks", squeeze("Zone 3 Alarm" + When),
                           squeeze("SumCon Restore" + When + "2 Sparks")}));

    // An empty buffer still prints the header.
    printBuffer->trigger();
    ASSERT_EQ(printers.jobs.size(), 2);
    EXPECT_EQ(printers.jobs[1].texts(), header);
}

} // namespace

namespace {

// Reads what a pipe holds now, without waiting.
QByteArray drain(int fd)
{
    QByteArray all;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        all.append(buf, n);
    }
    return all;
}

} // namespace

TEST_F(LivePrintTest, APipeWithoutAReaderKeepsTheLinesAndTheyGoOutWhenItIsRead)
{
    // The port exists from the start but nobody takes its data yet.
    const QString port = root.filePath(QStringLiteral("lp0"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(port).constData(), 0600), 0);
    setSetting(QStringLiteral("Printer"), QStringLiteral("ParallelPort"), port);
    RecordingForm& f = beginPrinting(true);
    f.livePrinter().port().setRetryInterval(20);
    append(dir, "01", 3);
    append(dir, "05", 3);
    tick();
    ASSERT_EQ(prompt.shown.size(), 1) << prompt.texts().join("|").toStdString();
    EXPECT_TRUE(prompt.shown[0].text.startsWith("There was an Error with Main Live Print!\r\nError# 6 Procedure# 7  "));
    EXPECT_FALSE(prompt.shown[0].modal) << "the box does not hold the poll";
    EXPECT_EQ(f.portQueue().size(), 2);
    append(dir, "01", 4);
    tick();
    EXPECT_EQ(prompt.shown.size(), 1) << "said once while the port stays away";

    // A reader comes: the retry delivers everything, in order, without a
    // new event.
    const int reader = ::open(QFile::encodeName(port).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QByteArray got;
    QElapsedTimer waited;
    waited.start();
    while (!f.portQueue().isEmpty() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        got += drain(reader);
    }
    got += drain(reader);
    ::close(reader);
    EXPECT_TRUE(f.portQueue().isEmpty());
    EXPECT_EQ(got, ("    Zone 3  Alarm" + blanks(30) + When + "  \r\n"
                                                              "    Zone 3  Restore"
                    + blanks(28) + When + "  \r\n"
                                          "    Zone 4  Alarm"
                    + blanks(30) + When + "  \r\n")
                       .toLatin1());
}

TEST_F(LivePrintTest, APortThatTakesNoDataNeverHoldsTheWindowAndLosesNothing)
{
    const QString port = root.filePath(QStringLiteral("lp0"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(port).constData(), 0600), 0);
    // A reader that takes nothing until the end: the pipe fills up.
    const int reader = ::open(QFile::encodeName(port).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    setSetting(QStringLiteral("Printer"), QStringLiteral("ParallelPort"), port);
    RecordingForm& f = beginPrinting(true);
    f.livePrinter().port().setRetryInterval(20);
    // Far more than a pipe holds (64 KiB): 1,500 lines of 71 bytes.
    sqlite3* station = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dir + QStringLiteral("/brandvale.mdb")).constData(), &station), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(station,
                           "INSERT INTO BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                           " WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 1501)"
                           " SELECT 0, 1, '03', 1, '2011-06-14 10:08:03', 0, i FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(station);
    tick(); // returns although the port takes no more: it never blocks
    EXPECT_TRUE(prompt.shown.isEmpty()) << "a busy port is no fault: " << prompt.texts().join("|").toStdString();
    ASSERT_FALSE(f.portQueue().isEmpty());
    EXPECT_GT(f.livePrinter().port().partlyWritten() + f.portQueue().size(), 0);

    QByteArray got;
    QElapsedTimer waited;
    waited.start();
    while (!f.portQueue().isEmpty() && waited.elapsed() < 20000) {
        got += drain(reader);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    got += drain(reader);
    ::close(reader);
    ASSERT_TRUE(f.portQueue().isEmpty());
    const QList<QByteArray> lines = got.split('\n');
    ASSERT_EQ(lines.size(), 1501) << "every line once, none cut";
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE(lines[i].endsWith(QByteArray::number(i + 2) + " Sparks\r")) << i << ": " << lines[i].toStdString();
}

namespace {

// Descriptors of this process open on `path`.
int descriptorsOn(const QString& path)
{
    int count = 0;
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target)
            ++count;
    return count;
}

struct PortRig {
    QString path;
    QStringList reports;
    LivePrinterPort port{[this] { return path; }, [this](int n, const QString&) { reports << QString::number(n); }};
};

} // namespace

TEST(LivePrinterPortTest, StaysOpenBetweenLinesAndOpensAgainWhenTheDeviceIsGoneOrAnother)
{
    QTemporaryDir root;
    PortRig rig;
    rig.path = root.filePath(QStringLiteral("lp0"));
    QFile(rig.path).open(QIODevice::WriteOnly);
    rig.port.add(QStringLiteral("one\n"));
    rig.port.add(QStringLiteral("two\n"));
    EXPECT_EQ(descriptorsOn(rig.path), 1) << "one open for a run of lines";

    // The stand-in file removed: the next line waits for it instead of
    // going into the removed file.
    QFile::remove(rig.path);
    rig.port.add(QStringLiteral("three\n"));
    EXPECT_EQ(rig.reports, QStringList{QString::number(ENOENT)});
    EXPECT_EQ(rig.port.pending(), QStringList{QStringLiteral("three\n")});
    QFile(rig.path).open(QIODevice::WriteOnly);
    EXPECT_TRUE(rig.port.flush());

    // Another device named in the settings.
    const QString other = root.filePath(QStringLiteral("lp1"));
    QFile(other).open(QIODevice::WriteOnly);
    rig.path = other;
    rig.port.add(QStringLiteral("four\n"));
    EXPECT_EQ(descriptorsOn(root.filePath(QStringLiteral("lp0"))), 0);
    QFile first(root.filePath(QStringLiteral("lp0"))), second(other);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "three\n");
    EXPECT_EQ(second.readAll(), "four\n");
}

TEST(LivePrinterPortTest, APipeWhoseReaderLeavesKeepsTheLineAndTheProgramRuns)
{
    QTemporaryDir root;
    PortRig rig;
    rig.path = root.filePath(QStringLiteral("lp0"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(rig.path).constData(), 0600), 0);
    int reader = ::open(QFile::encodeName(rig.path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    rig.port.add(QStringLiteral("one\n"));
    EXPECT_EQ(drain(reader), "one\n");
    ::close(reader); // the write below meets no reader: EPIPE, not a signal

    rig.port.add(QStringLiteral("two\n"));
    EXPECT_EQ(rig.reports, QStringList{QString::number(EPIPE)});
    EXPECT_EQ(rig.port.pending(), QStringList{QStringLiteral("two\n")});
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no signal left waiting";

    reader = ::open(QFile::encodeName(rig.path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(rig.port.flush());
    EXPECT_EQ(drain(reader), "two\n");
    ::close(reader);
}
