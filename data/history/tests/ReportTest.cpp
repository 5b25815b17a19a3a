// The report's row formatter, its text file (exact lines and pagination)
// and its printed pages (painted into a PDF and read back with pdftotext).
#include "data/history/ReportPrint.h"
#include "data/history/ReportText.h"
#include "data/history/tests/HistoryFixture.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>

using namespace tarn;
using namespace tarn::history;
using namespace tarn::history::testing;

namespace {

const ReportHeader header{QStringLiteral("Ashgrove Timber Mill"), QStringLiteral("Portland, Oregon"),
                          QStringLiteral("North Mill")};

// Waits up to 60 seconds and returns standard output only. A program that cannot start yields an
// empty string, which shows up later as a wrong page count.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportRow, HexToDecimal)
{
    const std::vector<std::pair<QString, int>> good{{"00", 0}, {"01", 1}, {"1C", 28}, {"1c", 28}, {"2A", 42}, {"5F", 95}, {"ff", 255}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(HexToDecimal(text), value) << text.toStdString();
    // Exactly two hex digits are accepted. The list covers wrong lengths, a letter past F, blanks
    // on either side, a sign, and "0x", which has the right length but no digit in second place.
    for (const QString bad : {"", "1", "123", "G1", " 1", "1 ", "-1", "0x"}) {
        try {
            HexToDecimal(bad);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), err::TypeMismatch);
        }
    }
}

TEST(ReportRow, FormatsZoneCardAndSummationRows)
{
    Report r;
    r.station.exec("update EventCodes set Description = 'Zone Alarm' where EventCodeID = '01'");
    r.station.add("01", 7, t0, 7, 12);                             // zone 7 on card 4
    r.station.add("04", std::nullopt, t0.addSecs(1), 0, 0, 0, 3);  // card 3 of rack 0: zones 5 & 6
    r.station.add("04", std::nullopt, t0.addSecs(2), 99, 0, 1, 2); // card 8 of rack 1
    r.station.add("05", std::nullopt, t0.addSecs(3), 0, 0, 0, 0);  // summation controller
    r.load();
    ASSERT_EQ(r.rs.RecordCount(), 4);
    struct Expect {
        const char *card, *zoneText, *dateText, *sparks;
        int zone;
    };
    // A card serves two zones, so zone 7 is on card (7 + 1) / 2 = 4, and card 3 covers 5 and 6.
    // Rack 1, card 2 is numbered 8 and covers 15 and 16. Rows without a zone of their own carry
    // zone number 0, and a spark count of 0 prints as empty text.
    const Expect expect[] = {{"4", "7 - Dryer 7", "07/04/2005  09:05:03:07", "12", 7},
                             {"3", "5 & 6", "07/04/2005  09:05:04:00", "", 0},
                             {"8", "15 & 16", "07/04/2005  09:05:05:99", "", 0},
                             {"Sum", "N/A", "07/04/2005  09:05:06:00", "", 0}};
    for (int i = 0; i < 4; ++i) {
        const ReportRow row = r.rows->format(i);
        EXPECT_EQ(row.card, expect[i].card);
        EXPECT_EQ(row.zoneText, expect[i].zoneText);
        EXPECT_EQ(row.dateText, expect[i].dateText);
        EXPECT_EQ(row.sparks, expect[i].sparks);
        EXPECT_EQ(row.zoneNumber, expect[i].zone);
    }
    EXPECT_EQ(r.rows->format(0).description, "Zone Alarm");
    EXPECT_EQ(r.rows->format(0).hundredths, "07");
}

// Compares the whole file line by line, tabs and trailing tabs included, so a change to the column
// padding or to the blank line after a block fails here.
TEST(ReportText, WritesTheExactLinesOfEachBlockKind)
{
    Report r;
    r.station.exec("update EventCodes set Description = 'Zone Alarm' where EventCodeID = '01';"
                   "update EventCodes set Description = 'Card Disable' where EventCodeID = '04';"
                   "update EventCodes set Description = 'Restore' where EventCodeID = '05'");
    r.station.add("01", 7, t0, 7, 12);
    r.station.add("04", std::nullopt, t0.addSecs(1), 0, 0, 0, 3);
    r.station.add("05", std::nullopt, t0.addSecs(3), 0, 0, 0, 0);
    r.load();
    QTemporaryDir out;
    const QString path = out.filePath("EventReport_742005_9512.txt");
    ASSERT_TRUE(writeReportText(path, *r.rows, header).completed());
    // The page head takes the first eight lines; each event then takes three, two of text and one
    // blank, giving 8 + 3 * 3 = 17. The tab after the time stays even when no sparks follow.
    const QStringList expected{
        "",
        "",
        "Ashgrove Timber Mill                 Page 1              Portland, Oregon",
        "Console: North Mill",
        "",
        "Zone ID     Event Description                Date        Time         Sparks",
        QString(76, '_'),
        "",
        "Zone 7\tDryer 7                            07/04/2005  09:05:03:07\t12",
        "     \tZone Alarm",
        "",
        "Zone 5\t(Rack 0, Card 3)                   07/04/2005  09:05:04:00\t",
        " and 6\tCard Disable",
        "",
        "<SUM>\tSummation Controller               07/04/2005  09:05:06:00\t",
        "     \tRestore",
        ""};
    EXPECT_EQ(crlfLines(path), expected);
    // Ties the column heading to the 76 underscores below it, so the two cannot drift apart in
    // this list.
    EXPECT_EQ(expected[5].size(), 76);
}

TEST(ReportText, PagesOf25BlocksWithAFormFeedAfterEachFullPage)
{
    // One exactly full page, one event over, and one event over two full pages.
    for (const int events : {25, 26, 51}) {
        SCOPED_TRACE(events);
        Report r;
        r.addZoneEvents(events);
        r.load();
        QTemporaryDir out;
        const QString path = out.filePath("r.txt");
        ASSERT_TRUE(writeReportText(path, *r.rows, header).completed());
        const QStringList lines = crlfLines(path);
        // Counts list entries equal to a form feed, so each must stand on a line of its own.
        const qsizetype formFeeds = lines.count("\f");
        QStringList pageLines;
        for (const QString& l : lines)
            if (l.contains(QRegularExpression("^Ashgrove Timber Mill +Page \\d+ ")))
                pageLines << l.section("Page ", 1).section(' ', 0, 0);
        // Rounds up: 25 events give 49 / 25 = 1 page, 26 give 2 and 51 give 3. Form feeds round
        // down instead, to 1, 1 and 2, because only full pages are followed by one.
        const int pages = (events + 24) / 25;
        EXPECT_EQ(formFeeds, events / 25);
        EXPECT_EQ(pageLines, QStringList({"1", "2", "3"}).mid(0, pages));
        // Eight head lines a page, three lines an event and the form feeds: 51 events give 24 +
        // 153 + 2 = 179 lines.
        EXPECT_EQ(lines.size(), pages * 8 + events * 3 + formFeeds);
        EXPECT_EQ(lines.last() == "\f", events % 25 == 0) << "a short last page has no form feed";
    }
}

TEST(ReportText, OverlongTextsAreWrittenWholeAndFailuresLeaveNoFile)
{
    Report r;
    r.station.add("01", 3, t0);
    r.load();
    const ReportHeader wide{QString(40, 'N'), QString(33, 'L'), "P"};
    const auto longName = [](int) { return QString(38, 'z'); };
    // Built directly on the loaded records rather than taken from the fixture, so that every zone
    // gets the 38-character name.
    ReportRowFormatter rows(r.rs, longName, [&](const QString& c) { return r.station.describe(c); });
    QTemporaryDir out;
    const QString path = out.filePath("wide.txt");
    ASSERT_TRUE(writeReportText(path, rows, wide).completed());
    const QStringList lines = crlfLines(path);
    // Neither text is cut, and the padding between the parts shrinks to nothing instead of going
    // negative.
    EXPECT_EQ(lines[2], QString(40, 'N') + "Page 1" + QString(33, 'L'));
    EXPECT_EQ(lines[8], "Zone 3\t" + QString(38, 'z') + "07/04/2005  09:05:03:00\t");

    // A folder that is not there, and a file the user may not replace.
    const JobOutcome missing = writeReportText(out.filePath("gone/r.txt"), rows, header);
    ASSERT_TRUE(missing.failed());
    // The system's error number is passed through as the failure number.
    EXPECT_EQ(missing.failure->number(), ENOENT);
    // The superuser is not bound by folder permissions, so the write would succeed and the check
    // would mean nothing.
    if (geteuid() != 0) {
        // Write permission is taken from the folder, not from wide.txt itself, so what must fail
        // is making or replacing an entry in it.
        QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_TRUE(writeReportText(path, rows, header).failed());
        // Given back so that the temporary folder can be removed at the end of the test.
        QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"wide.txt"});
}

// Month, day, year and then hour, minute, second are joined without leading zeros: 7, 4, 2005 and
// 9, 5, 12 become 742005_9512. The report name has no extension, while the backup name already
// carries ".txt".
TEST(ReportText, ProposedFileNames)
{
    const QDateTime now(QDate(2005, 7, 4), QTime(9, 5, 12));
    EXPECT_EQ(reportFileName(now), "EventReport_742005_9512");
    EXPECT_EQ(backupFileName(QDateTime(QDate(2005, 7, 4), QTime(9, 30, 12))), "EventBackup_742005_93012.txt");
}

namespace {

struct Printout {
    QString file;
    JobOutcome outcome;
};

// Paints the report into a Letter-size PDF at 600 dots an inch with no margins, so the renderer is
// given the whole sheet. The outcome is handed back with the file name, so a cancelled run can be
// examined too.
Printout print(const QString& dir, ReportRowFormatter& rows, const JobControl& control = {})
{
    Printout p{dir + "/report.pdf", {}};
    QPdfWriter pdf(p.file);
    pdf.setPageSize(QPageSize(QPageSize::Letter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(600);
    QPainter painter(&pdf);
    p.outcome = renderReport(painter, pdf, rows, header, control);
    // Ending the painter completes the PDF, which must be done before pdftotext reads it.
    painter.end();
    return p;
}

// Splits the text at the form feed that pdftotext writes after each page. The last one leaves an
// empty tail, which is dropped; an empty page further up would still be counted.
QStringList pdfPages(const QString& file)
{
    QStringList pages = run("pdftotext", {"-layout", file, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

TEST(ReportPrint, PagesOf45RowsUnderTheHeadWithThePageNumberAtTheFoot)
{
    for (const int events : {45, 46}) {
        SCOPED_TRACE(events);
        Report r;
        r.addZoneEvents(events);
        r.load();
        QTemporaryDir out;
        const Printout p = print(out.path(), *r.rows);
        ASSERT_TRUE(p.outcome.completed());
        const QStringList pages = pdfPages(p.file);
        ASSERT_EQ(pages.size(), printedPages(events));
        EXPECT_EQ(p.outcome.pages, pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            const QString& page = pages[i];
            EXPECT_TRUE(page.contains(QRegularExpression("Ashgrove Timber Mill - Portland, Oregon +Console: North Mill")))
                << page.toStdString();
            EXPECT_TRUE(page.contains(QRegularExpression("Card +Zone# - Description +Event Description +Date/Time +Sparks")));
            // Anchored to the end of the page's text, so nothing but white space may follow the
            // page number.
            EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Page: %1\\s*$").arg(i + 1))));
            // Counts rows by their date and time, which each row has once. One or two blanks are
            // accepted because pdftotext may change the spacing.
            const qsizetype rows = page.count(QRegularExpression("\\d\\d/\\d\\d/\\d{4}  ?\\d\\d:\\d\\d:\\d\\d:\\d\\d"));
            EXPECT_EQ(rows, i == 0 ? 45 : 1);
        }
        // Works out the last event from its number, with zones cycling through 24 and one second
        // between events. For 46 events: 45 % 24 = 21, so zone 22 on card 21 / 2 + 1 = 11, at
        // second 48 and hundredth 45.
        EXPECT_TRUE(pages.last().contains(QRegularExpression(
            QStringLiteral("\\b%1 +%2 - Dryer %2 .* 07/04/2005 +09:05:%3:%4")
                .arg((events - 1) % 24 / 2 + 1)
                .arg((events - 1) % 24 + 1)
                .arg((events + 2) % 60, 2, 10, QChar('0'))
                .arg((events - 1) % 100, 2, 10, QChar('0')))))
            << pages.last().toStdString();
    }
}

// 100 rows make three pages of up to 45. The flag goes up when page 2 is announced, so page 2 is
// shown as progress but neither painted nor counted.
TEST(ReportPrint, CancelStopsBeforeTheNextPage)
{
    Report r;
    r.addZoneEvents(100);
    r.load();
    QTemporaryDir out;
    bool cancel = false;
    QList<int> shown;
    JobControl control;
    control.cancel = &cancel;
    control.progress = [&](qint64 page, qint64 pages) {
        shown << int(page);
        EXPECT_EQ(pages, 3);
        cancel = page == 2;
    };
    const Printout p = print(out.path(), *r.rows, control);
    EXPECT_TRUE(p.outcome.cancelledByUser());
    EXPECT_EQ(shown, (QList<int>{1, 2}));
    EXPECT_EQ(p.outcome.pages, 1);
    EXPECT_EQ(pdfPages(p.file).size(), 1);
}
