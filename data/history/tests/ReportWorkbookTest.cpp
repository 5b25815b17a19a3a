// The workbook read back: its cells and bold marks through openpyxl, its
// charts and their placement from the XML inside the .xlsx.
#include "data/history/ReportWorkbook.h"
#include "data/history/tests/HistoryFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

using namespace tarn;
using namespace tarn::history;
using namespace tarn::history::testing;

namespace {

// The script's own error output becomes the message when it exits with an error, so a missing
// module or file is explained in the test log.
QString python(const QString& script, const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + arguments);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Sheet name -> rows of [value, bold] cells, as openpyxl reads them (a date
// cell as the report's date text).
QJsonObject cells(const QString& file)
{
    // Hundredths are rounded, not cut, because a date cell is stored as a fraction of a day and
    // may read back slightly below its value: 69999 microseconds still give "07".
    const QString script = QStringLiteral(
        "import json, sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "out = {}\n"
        "for ws in wb.worksheets:\n"
        "    out[ws.title] = [[[c.value, bool(c.font and c.font.b)] for c in row] for row in ws.iter_rows()]\n"
        "def when(v):\n" // a date cell as the report's text shows it
        "    return v.strftime('%m/%d/%Y  %H:%M:%S:') + str(round(v.microsecond / 10000)).zfill(2)\n"
        "print(json.dumps(out, default=when))\n");
    return QJsonDocument::fromJson(python(script, {file}).toUtf8()).object();
}

// Returns one entry of the .xlsx, which is a zip archive, as text. A name that is not in it gives
// only the newline of the print, so callers testing for absence trim the result.
QString member(const QString& file, const QString& name)
{
    return python(QStringLiteral("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "print(z.read(sys.argv[2]).decode() if sys.argv[2] in z.namelist() else '')\n"),
                  {file, name});
}

// Numbers and texts both come back as text, so that one comparison serves either. An empty cell
// and one outside the sheet both give an empty string.
QString cellValue(const QJsonArray& rows, int r, int c)
{
    const QJsonValue v = rows.at(r).toArray().at(c).toArray().at(0);
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}

bool cellBold(const QJsonArray& rows, int r, int c) { return rows.at(r).toArray().at(c).toArray().at(1).toBool(); }

} // namespace

// Follows ten events through the entire workbook. Sheet1 holds one row for each event under a
// title row, so event n is at index n. Sheet2 holds the counters by zone, and the charts refer to
// Sheet2's cells.
TEST(ReportWorkbook, SheetsCountersChartsAndTheirPlace)
{
    Report r;
    r.station.exec("update EventCodes set Description = 'Zone Alarm' where EventCodeID = '01'");
    r.station.add("01", 2, t0, 7);                                // alarm, zone 2
    r.station.add("01", 2, t0.addSecs(1));                        // alarm, zone 2
    r.station.add("02", 5, t0.addSecs(2));                        // second alarm, zone 5
    r.station.add("44", 7, t0.addSecs(3));                        // trouble (0x44 = 68), zone 7
    r.station.add("60", 7, t0.addSecs(4));                        // 0x60 = 96: no trouble
    r.station.add("12", 5, t0.addSecs(5), 0, 4);                  // sparks counted
    r.station.add("14", 5, t0.addSecs(6), 0, 3);                  // sparks counted
    r.station.add("01", 5, t0.addSecs(7), 0, 9);                  // sparks of another code: not counted
    r.station.add("04", std::nullopt, t0.addSecs(8), 0, 0, 0, 1); // card-level: index 0, no column
    r.station.add("05", std::nullopt, t0.addSecs(9), 0, 0, 0, 0); // summation controller
    r.load();
    ASSERT_EQ(r.rs.RecordCount(), 10);

    QTemporaryDir out;
    const QString file = out.filePath("North Mill 2026-03-09 101500.xlsx");
    // The zone filter, the number of zones in it and the date for the chart titles. The -1 stands
    // for events without a zone and gets no column, hence 3 zones from four entries.
    const JobOutcome o = writeReportWorkbook(file, *r.rows, {"-1,2,5,7", 3, "3/9/26"});
    ASSERT_TRUE(o.completed()) << (o.failure ? o.failure->description().toStdString() : "");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1);

    const QJsonObject sheets = cells(file);
    EXPECT_EQ(sheets.keys(), (QStringList{"Sheet1", "Sheet2"}));
    const QJsonArray s1 = sheets["Sheet1"].toArray();
    ASSERT_EQ(s1.size(), 11);
    const QStringList titles{"Card", "Zone", "Event Description", "            Date/Time", "Sparks"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(cellValue(s1, 0, c), titles[c]);
        EXPECT_TRUE(cellBold(s1, 0, c));
        EXPECT_FALSE(cellBold(s1, 1, c));
    }
    EXPECT_EQ(cellValue(s1, 1, 0), "1");
    EXPECT_EQ(cellValue(s1, 1, 1), "2 - Dryer 2");
    EXPECT_EQ(cellValue(s1, 1, 2), "Zone Alarm");
    EXPECT_EQ(cellValue(s1, 1, 3), "07/04/2005  09:05:03:07");
    EXPECT_EQ(cellValue(s1, 1, 4), "");
    // Index 6 is the sixth event, the "12" with 4 sparks.
    EXPECT_EQ(cellValue(s1, 6, 4), "4");
    // The card-level event names both zones of its card: card 1 has zones 1 and 2.
    EXPECT_EQ(cellValue(s1, 9, 1), "1 & 2");
    EXPECT_EQ(cellValue(s1, 10, 0), "Sum");
    EXPECT_EQ(cellValue(s1, 10, 1), "N/A");

    const QJsonArray s2 = sheets["Sheet2"].toArray();
    ASSERT_EQ(s2.size(), 5);
    // Zones run across and counters down. Zone 5 has 4 + 3 = 7 sparks from codes "12" and "14";
    // the 9 on its "01" raise only its alarm count.
    const QStringList expected[5] = {{"", "Zone 2", "Zone 5", "Zone 7"},
                                     {"Alarms", "2", "1", "0"},
                                     {"2nd Alarms", "0", "1", "0"},
                                     {"Troubles", "0", "0", "1"},
                                     {"Sparks", "0", "7", "0"}};
    for (int row = 0; row < 5; ++row)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(cellValue(s2, row, c), expected[row][c]) << row << "," << c;
            // Titles are bold along the top row and the first column, but the empty corner cell is
            // not.
            EXPECT_EQ(cellBold(s2, row, c), (row == 0 || c == 0) && !expected[row][c].isEmpty()) << row << "," << c;
        }

    // Charts: series names and references, titles, data tables with keys.
    const QString chart1 = member(file, "xl/charts/chart1.xml");
    const QString chart2 = member(file, "xl/charts/chart2.xml");
    // Row and column are 1-based and column 1 holds the counter titles, so three zones span
    // columns 2 to 4.
    EXPECT_EQ(seriesReferenceR1C1(1, 3), "=Sheet2!R1C2:R1C4");
    // Each name goes with its sheet row: the zone names fill row 1, so the alarms are in row 2.
    // All series take their categories from row 1.
    for (const auto& [name, row] : std::vector<std::pair<QString, int>>{{"Alarms", 2}, {"2nd Alarms", 3}, {"Troubles", 4}}) {
        EXPECT_TRUE(chart1.contains(QRegularExpression(
            QStringLiteral("<c:ser>.*?<c:v>%1</c:v>.*?<c:cat>.*?Sheet2!\\$B\\$1:\\$D\\$1.*?<c:val>.*?Sheet2!\\$B\\$%2:\\$D\\$%2.*?</c:ser>")
                .arg(name)
                .arg(row),
            QRegularExpression::DotMatchesEverythingOption)))
            << name.toStdString();
    }
    // The patterns above could match across neighbouring series, so the count pins that there are
    // exactly three.
    EXPECT_EQ(chart1.count("<c:ser>"), 3);
    EXPECT_EQ(chart2.count("<c:ser>"), 1);
    EXPECT_TRUE(chart2.contains(QRegularExpression("<c:v>Sparks</c:v>.*Sheet2!\\$B\\$5:\\$D\\$5",
                                                   QRegularExpression::DotMatchesEverythingOption)));
    for (const QString& chart : {chart1, chart2}) {
        EXPECT_TRUE(chart.contains(QRegularExpression("<c:dTable>.*<c:showKeys val=\"1\"/>.*</c:dTable>",
                                                      QRegularExpression::DotMatchesEverythingOption)));
        EXPECT_TRUE(chart.contains("<c:barChart>"));
    }
    EXPECT_TRUE(chart1.contains("<a:t>Alarm/Troubles Report Data 3/9/26</a:t>"));
    EXPECT_TRUE(chart2.contains(QRegularExpression("<a:rPr[^>]* b=\"1\"[^>]*/?>.*<a:t>Sparks Report Data 3/9/26</a:t>",
                                                   QRegularExpression::DotMatchesEverythingOption)));

    // Placement: 70 and 80 / 425 points from the sheet's corner, 300 x 300
    // points for three zones (400 x 400 pixels; 9525 EMU a pixel, default
    // columns of 64 and rows of 20 pixels).
    const QString drawing = member(file, "xl/drawings/drawing1.xml");
    // Captures column, offset, row and offset for the top left corner as groups 1 to 4, and for
    // the bottom right corner as groups 5 to 8.
    const QRegularExpression anchor(
        "<xdr:from><xdr:col>(\\d+)</xdr:col><xdr:colOff>(\\d+)</xdr:colOff><xdr:row>(\\d+)</xdr:row><xdr:rowOff>(\\d+)</xdr:rowOff></xdr:from>"
        "<xdr:to><xdr:col>(\\d+)</xdr:col><xdr:colOff>(\\d+)</xdr:colOff><xdr:row>(\\d+)</xdr:row><xdr:rowOff>(\\d+)</xdr:rowOff></xdr:to>",
        QRegularExpression::DotMatchesEverythingOption);
    QList<QList<long>> anchors;
    for (auto it = anchor.globalMatch(drawing); it.hasNext();) {
        const auto m = it.next();
        // Turns a cell index and an offset into pixels from the sheet's edge. A left edge of 93 is
        // one column of 64 plus 29 pixels, and a top of 107 is five rows of 20 plus 7.
        auto px = [&](int col, int off, int unit) { return m.captured(col).toLong() * unit + m.captured(off).toLong() / 9525; };
        const long left = px(1, 2, 64), top = px(3, 4, 20);
        anchors << QList<long>{left, top, px(5, 6, 64) - left, px(7, 8, 20) - top};
    }
    // At 96 pixels to 72 points, 70 points are 93 pixels, 80 are 107, 425 are 567 and 300 are 400.
    // The first chart ends at 107 + 400 = 507, so 60 pixels separate it from the second.
    EXPECT_EQ(anchors, (QList<QList<long>>{{93, 107, 400, 400}, {93, 567, 400, 400}}))
        << drawing.toStdString();
}

// With no zone selected there is nothing to plot. Sheet2 keeps its five title rows at a width of
// one cell, and the archive has no chart entry.
TEST(ReportWorkbook, OnlyTheSummationControllerGivesNoChart)
{
    Report r;
    r.station.add("05", std::nullopt, t0, 0, 0, 0, 0);
    r.load();
    QTemporaryDir out;
    const QString file = out.filePath("sum.xlsx");
    ASSERT_TRUE(writeReportWorkbook(file, *r.rows, {"-1", 0, "3/9/26"}).completed());
    const QJsonArray s2 = cells(file)["Sheet2"].toArray();
    ASSERT_EQ(s2.size(), 5);
    EXPECT_EQ(cellValue(s2, 4, 0), "Sparks");
    EXPECT_EQ(s2.at(0).toArray().size(), 1);
    EXPECT_EQ(member(file, "xl/charts/chart1.xml").trimmed(), "");
    // Checked here without a workbook: 26 zones after the title column end at column 27, which is
    // past Z and so needs two letters, AA.
    EXPECT_EQ(seriesReferenceA1(5, 26), "=Sheet2!$B$5:$AA$5");
}

// Tries three ways of ending early in one folder, so the single listing at the end covers them
// all.
TEST(ReportWorkbook, CancelAndFailuresLeaveNoFile)
{
    Report r;
    r.station.addZoneEvents(150, t0);
    r.load();
    QTemporaryDir out;
    bool cancel = false;
    JobControl control;
    control.intervalMs = 0;
    control.cancel = &cancel;
    // Raises the flag at the first report of 60 or more rows, well short of the 150.
    control.progress = [&](qint64 done, qint64) { cancel = done >= 60; };
    const JobOutcome cancelled = writeReportWorkbook(out.filePath("c.xlsx"), *r.rows, {"1,2", 2, "d"}, control);
    EXPECT_TRUE(cancelled.cancelledByUser());

    // A zone above 96, a folder that is not there.
    const JobOutcome zone = writeReportWorkbook(out.filePath("z.xlsx"), *r.rows, {"1,97", 2, "d"});
    ASSERT_TRUE(zone.failed());
    EXPECT_EQ(zone.failure->number(), err::SubscriptRange);
    EXPECT_TRUE(writeReportWorkbook(out.filePath("gone/w.xlsx"), *r.rows, {"1", 1, "d"}).failed());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{});
}

TEST(ReportWorkbook, ZoneCounters)
{
    ZoneCounters z;
    // Fills only the fields needed for counting. The spark text is left empty for 0, matching what
    // the formatter gives for such a row.
    auto row = [](const char* code, int zone, qint64 sparks) {
        ReportRow r;
        r.code = QString::fromLatin1(code);
        r.zoneNumber = zone;
        r.sparkCount = sparks;
        r.sparks = sparks ? QString::number(sparks) : QString();
        return r;
    };
    // Troubles are recognised by the code's numeric value: "20" and "5F" (32 and 95) count, "7E"
    // (126) does not, and "5f" shows that case is ignored. Sparks on "13" are left out, so zone 3
    // has 5 + 2 = 7.
    for (const ReportRow& r : {row("01", 3, 0), row("01", -1, 0), row("02", 3, 0), row("20", 3, 0), row("5F", 3, 0),
                               row("5f", 0, 0), row("7E", 3, 0), row("12", 3, 5), row("15", 3, 2), row("13", 3, 8),
                               row("14", 96, 1)})
        z.count(r);
    EXPECT_EQ(z.alarms[3], 1);
    EXPECT_EQ(z.alarms[0], 1) << "zone -1 counts under 0";
    EXPECT_EQ(z.secondAlarms[3], 1);
    EXPECT_EQ(z.troubles[3], 2);
    EXPECT_EQ(z.troubles[0], 1);
    EXPECT_EQ(z.sparks[3], 7);
    // Zone 96 is the highest that has a counter; 97 is refused below.
    EXPECT_EQ(z.sparks[96], 1);
    // A zone past either end, or a code that is not two digits long, raises a failure instead of
    // being skipped.
    for (const ReportRow& bad : {row("01", 97, 0), row("01", -2, 0), row("1", 3, 0)})
        EXPECT_THROW(z.count(bad), Failure);
    // The -1 is dropped and the rest keep their order. The second argument is the number of zones
    // that remain.
    EXPECT_EQ(selectedZones("-1,4,9,12", 3), (QList<int>{4, 9, 12}));
    EXPECT_EQ(selectedZones("4", 1), QList<int>{4});
    EXPECT_EQ(selectedZones("-1", 0), QList<int>{});
}

// Sheet1 as a spreadsheet program sorts and filters it: dates are date
// cells in the report's own layout, card numbers are centred (so that a
// card number never reads as one with the zone text beside it), and every
// column is wider than its longest text. The file is the user's alone.
TEST(ReportWorkbook, DatesAreDatesAndColumnsHoldTheirTexts)
{
    Report r;
    r.station.add("01", 2, t0, 7);
    r.station.add("05", std::nullopt, t0.addSecs(9), 0, 0, 0, 0);
    // 400 days and an hour after the first event is 08/08/2006 10:05:03. It has two-digit
    // hundredths and zone 17, which is on card (17 + 1) / 2 = 9.
    r.station.add("20", 17, t0.addDays(400).addSecs(3600), 99, 12);
    r.load();
    QTemporaryDir out;
    const QString file = out.filePath("dates.xlsx");
    ASSERT_TRUE(writeReportWorkbook(file, *r.rows, {"-1,2,17", 2, "d"}).completed());
    // Masks out the owner's bits and requires that no group or other read or write permission
    // remains.
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());

    // Prints one line for each of the three events, then the column widths, then the longest text
    // in each column. A value that is not a date is printed in its raw form, so a mismatch shows
    // what the cell held.
    const QString out1 = python(QStringLiteral(R"PY(
import sys, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Sheet1"]
for row in ws.iter_rows(min_row=2, max_row=4, min_col=1, max_col=4):
    a, b, c, d = row
    when = d.value
    text = when.strftime("%m/%d/%Y %H:%M:%S") + "." + str(round(when.microsecond / 10000)).zfill(2) if isinstance(when, datetime.datetime) else repr(when)
    print(a.value, d.is_date, d.number_format, text, a.alignment.horizontal, sep="|")
print(*[ws.column_dimensions[c].width for c in "ABCDE"], sep="|")
shown = lambda v: v.strftime("%m/%d/%Y %H:%M:%S.00") if isinstance(v, datetime.datetime) else str(v)
longest = [max(len(shown(c.value)) for c in col if c.value is not None) for col in ws.iter_cols(min_col=1, max_col=5)]
print(*longest, sep="|")
)PY"),
                                {file});
    const QStringList lines = out1.trimmed().split(QLatin1Char('\n'));
    // Stops here if the script printed anything else, since the checks below index the five lines
    // directly.
    ASSERT_EQ(lines.size(), 5) << out1.toStdString();
    EXPECT_EQ(lines[0], "1|True|mm/dd/yyyy hh:mm:ss.00|07/04/2005 09:05:03.07|center");
    EXPECT_EQ(lines[1], "Sum|True|mm/dd/yyyy hh:mm:ss.00|07/04/2005 09:05:12.00|center");
    EXPECT_EQ(lines[2], "9|True|mm/dd/yyyy hh:mm:ss.00|08/08/2006 10:05:03.99|center");
    const QStringList widths = lines[3].split(QLatin1Char('|'));
    const QStringList longest = lines[4].split(QLatin1Char('|'));
    ASSERT_EQ(widths.size(), 5);
    // Leaves two characters beyond the longest text, the title included.
    for (int c = 0; c < 5; ++c)
        EXPECT_GE(widths[c].toDouble(), longest[c].toDouble() + 2) << "column " << c;
    // The date column shows "mm/dd/yyyy hh:mm:ss.00", 22 characters.
    EXPECT_GE(widths[3].toDouble(), 23);
}

// The station tool records an alarm's sparks on its clear ("12", "14",
// "15") as a station does; the workbook's spark totals of such a station
// are those of its database, zone by zone.
TEST(ReportWorkbook, SparksOfAStationToolHistoryAreCounted)
{
    station::CreateOptions o;
    o.events = 3000;
    o.zones = 24;
    // A fixed seed gives the same history on each run.
    o.seed = 11;
    TestStation s(o);
    const RecordSet rs = s.store.eventReport(everyEvent(s.store));
    ReportRowFormatter rows(rs, zoneName, [&s](const QString& c) { return s.describe(c); });
    // Builds "-1,1,2" and so on up to 24, so that column z of Sheet2 belongs to zone z.
    QString filter = QStringLiteral("-1");
    for (int z = 1; z <= 24; ++z)
        filter += QStringLiteral(",%1").arg(z);
    QTemporaryDir out;
    const QString file = out.filePath("sparks.xlsx");
    ASSERT_TRUE(writeReportWorkbook(file, rows, {filter, 24, "d"}).completed());

    // The expected totals are summed by SQLite straight from the event table, so a mistake in the
    // store, the formatter or the counters cannot hide in both sides.
    QMap<int, qint64> expected;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(station::databaseFile(s.dir.path()).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select ZoneNumber, sum(SparkCount) from BVEvent where EventCode in ('12','14','15') group by ZoneNumber",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        expected[sqlite3_column_int(st, 0)] = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);

    const QJsonArray s2 = cells(file)["Sheet2"].toArray();
    ASSERT_EQ(s2.size(), 5);
    qint64 total = 0;
    for (int z = 1; z <= 24; ++z) {
        EXPECT_EQ(cellValue(s2, 0, z), QStringLiteral("Zone %1").arg(z));
        // A zone without such events has no entry in the map and is compared as 0.
        EXPECT_EQ(cellValue(s2, 4, z), QString::number(expected.value(z))) << "zone " << z;
        total += cellValue(s2, 4, z).toLongLong();
    }
    // Without this, a history with no sparks at all would pass with zeros on both sides.
    EXPECT_GT(total, 0);
}

// Cancel holds until the workbook is complete: pressed when every row is
// in (the window at 100 %), it still leaves no file.
TEST(ReportWorkbook, CancelAtTheEndLeavesNoFile)
{
    Report r;
    r.station.addZoneEvents(40, t0);
    r.load();
    QTemporaryDir out;
    bool cancel = false;
    qint64 lastDone = 0;
    JobControl control;
    control.cancel = &cancel;
    control.progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        // True only at the report in which all 40 rows are done, so the writer must look at the
        // flag again after its last row.
        cancel = done == total;
    };
    const JobOutcome o = writeReportWorkbook(out.filePath("end.xlsx"), *r.rows, {"1,2", 2, "d"}, control);
    EXPECT_TRUE(o.cancelledByUser());
    EXPECT_EQ(lastDone, 40);
    // Hidden files are listed too, so a temporary file with a leading dot would also be found.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}
