// The backup file: its exact bytes on a real station, the line's fields,
// cancel keeping complete lines, and failures leaving no partial file.
#include "data/history/BackupWriter.h"
#include "data/history/tests/HistoryFixture.h"

#include <QDir>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>

using namespace tarn;
using namespace tarn::history;
using namespace tarn::history::testing;

namespace {

// Month and day of one digit show that the header date is written without zeros, 3/9/2026, while
// the event lines pad theirs, 07/04/2005.
const BackupHeader backupHeader{QStringLiteral("Ashgrove Timber Mill"), QStringLiteral("Portland, Oregon"), QDate(2026, 3, 9)};

JobOutcome backup(TestStation& s, const QString& path, const JobControl& control = {})
{
    return writeBackup(
        path, s.store.eventList(QString()), backupHeader,
        [&](const QString& code) { return s.describe(code); }, control);
}

} // namespace

TEST(BackupWriter, WritesTheExactFileOfAStation)
{
    TestStation s;
    s.exec(QStringLiteral("update EventCodes set Description = 'Zone Alarm' where EventCodeID = '01';"
                          "update EventCodes set Description = 'Card Disable' where EventCodeID = '04';"
                          "update EventCodes set Description = 'Restore' where EventCodeID = '05';"
                          "update EventCodes set Description = 'Spark Count Abnormally High In Zone Area' where EventCodeID = '12';"
                          "update EventCodes set Description = '火花报警' where EventCodeID = '14';"));
    s.add("01", 7, t0, 7, 12);                               // 12 sparks, hundredths below 10
    s.add("14", 7, t0.addSecs(3600 * 14), 99, 1);            // 1 spark, afternoon hour, a non-Latin description
    s.add("04", std::nullopt, t0.addDays(200), 0, 0, 1, 2);  // card-level: card 1 x 6 + 2
    s.add("05", std::nullopt, t0.addDays(200), 50, 0, 0, 0); // summation controller
    s.add("12", 96, t0, 0, 3);                               // description longer than 35 characters
    s.add("FE", 3, t0);                                      // a code EventCodes does not know: not listed

    QTemporaryDir out;
    const QString path = out.filePath("EventBackup_392026_93012.txt");
    QFile::remove(path);
    const JobOutcome o = backup(s, path);
    ASSERT_TRUE(o.completed()) << (o.failure ? o.failure->description().toStdString() : "");
    EXPECT_EQ(o.rows, 5);

    // Lines follow the order of the add() calls, not the dates: the Zone 96 event of 2005 comes
    // after the two of 2006. Descriptions are padded to 35 by character count, so the four
    // characters of code 14 get 31 blanks, and the 40 of code 12 run straight into the date. The
    // third head line holds a CR of its own before its CR LF.
    const QString expected = QStringLiteral(
        "Ashgrove Timber Mill Portland, Oregon\r\n"
        "Backup of Brandvale System Events.         Backup Date: 3/9/2026\r\n"
        "\r\r\n"
        "Zone 7\tZone Alarm                         07/04/2005  09:05:03:07  12 Sparks\r\n"
        "Zone 7\t火花报警                               07/04/2005  23:05:03:99  1 Spark\r\n"
        "Card 8\tCard Disable                       01/20/2006  09:05:03:00  \r\n"
        "SumCon\tRestore                            01/20/2006  09:05:03:50  \r\n"
        "Zone 96\tSpark Count Abnormally High In Zone Area07/04/2005  09:05:03:00  3 Sparks\r\n");
    EXPECT_EQ(QString::fromUtf8(readAll(path)), expected);

    // A second run over the same name replaces the file.
    s.exec(QStringLiteral("delete from BVEvent where EventCode <> '01'"));
    ASSERT_TRUE(backup(s, path).completed());
    // Three head lines and the one event of code 01 that the delete left.
    EXPECT_EQ(crlfLines(path).size(), 4);
}

TEST(BackupWriter, CancelKeepsTheLinesWrittenSoFarEachComplete)
{
    station::CreateOptions o;
    o.events = 3000;
    TestStation s(o);
    QTemporaryDir out;
    const QString path = out.filePath("cancelled.txt");
    bool cancel = false;
    qint64 lastDone = -1;
    JobControl control;
    // No wait between progress calls, so the callback sees the count soon after it reaches 1000;
    // the upper bound of 1100 below depends on that.
    control.intervalMs = 0;
    control.cancel = &cancel;
    control.progress = [&](qint64 done, qint64 total) {
        EXPECT_GT(total, 2000);
        lastDone = done;
        if (done >= 1000)
            cancel = true;
    };
    const JobOutcome r = backup(s, path, control);
    EXPECT_TRUE(r.cancelledByUser());
    EXPECT_GE(r.rows, 1000);
    EXPECT_LT(r.rows, 1100) << "stops at the next row once the flag is set";
    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QStringList lines = crlfLines(path);
    // crlfLines() drops the final CR LF before splitting, so the count is the three head lines
    // plus one for each row reported, without an empty last entry.
    EXPECT_EQ(lines.size(), 3 + r.rows);
    EXPECT_TRUE(lines.last().contains(QRegularExpression("^(Zone \\d+|Card \\d+|SumCon)\t.*\\d\\d:\\d\\d:\\d\\d:\\d\\d  ")))
        << lines.last().toStdString();
}

TEST(BackupWriter, ProgressIsPacedNotCalledPerRow)
{
    station::CreateOptions o;
    o.events = 5000;
    TestStation s(o);
    QTemporaryDir out;
    QList<std::pair<qint64, qint64>> calls;
    JobControl control;
    // An interval far longer than the run: a call per row would fill the list with thousands of
    // entries instead of the one whose done equals its total.
    control.intervalMs = 60000;
    control.progress = [&](qint64 done, qint64 total) { calls.append({done, total}); };
    ASSERT_TRUE(backup(s, out.filePath("paced.txt"), control).completed());
    ASSERT_EQ(calls.size(), 1) << "only the closing call within a minute";
    EXPECT_EQ(calls.last().first, calls.last().second);
}

TEST(BackupWriter, AFailurePartWayLeavesNoPartialFileAndKeepsAnOlderOne)
{
    station::CreateOptions o;
    o.events = 4000;
    TestStation s(o);
    QTemporaryDir out;

    // A folder that does not exist: nothing is created.
    const JobOutcome missing = backup(s, out.filePath("gone/backup.txt"));
    ASSERT_TRUE(missing.failed());
    EXPECT_EQ(missing.failure->number(), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(out.filePath("gone")));

    // A file size limit stands in for a full disk: the writes fail part-way.
    const QString path = out.filePath("backup.txt");
    {
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older backup\r\n");
    }
    // By default SIGXFSZ ends the process; ignored, it lets a write over the limit fail with
    // EFBIG, which the job can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, as a process without privileges can raise that again up to
    // the hard one. A line takes at least 69 bytes here, so 4000 lines come to some 276000, well
    // past 65536.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const JobOutcome full = backup(s, path);
    // Restored ahead of the assertions that follow, since a failing ASSERT returns at once and
    // would leave the limit on for later tests in this process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_TRUE(full.failed());
    EXPECT_EQ(full.failure->number(), EFBIG);
    EXPECT_FALSE(full.failure->description().isEmpty());
    EXPECT_EQ(readAll(path), "an older backup\r\n");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"backup.txt"}) << "no temporary file is left";
}

TEST(BackupWriter, LineFields)
{
    struct Case {
        int zone, rack, card;
        QString description;
        int hundredths;
        qint64 sparks;
        QString expected;
    };
    const QDateTime when(QDate(2011, 6, 14), QTime(10, 8, 3));
    const QString d35(35, QLatin1Char('d'));
    // A zone other than 0 names the line, whatever the card; with zone 0, the number is rack x 6 +
    // card (7 x 6 + 5 = 47), and rack and card both 0 give SumCon. The 35-character description
    // gets no blanks. No sparks leaves the two blanks after the time at the line's end, and 1
    // takes the singular.
    const std::vector<Case> cases{
        {5, 0, 3, "Alarm", 7, 0, "Zone 5\tAlarm" + QString(30, ' ') + "06/14/2011  10:08:03:07  "},
        {0, 1, 2, "Card", 10, 1, "Card 8\tCard" + QString(31, ' ') + "06/14/2011  10:08:03:10  1 Spark"},
        {0, 0, 0, "Sum", 0, 2, "SumCon\tSum" + QString(32, ' ') + "06/14/2011  10:08:03:00  2 Sparks"},
        {0, 7, 5, d35, 0, 0, "Card 47\t" + d35 + "06/14/2011  10:08:03:00  "},
        {-1, 0, 0, "", 0, 0, "Zone -1\t" + QString(35, ' ') + "06/14/2011  10:08:03:00  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backupLine(c.zone, c.rack, c.card, c.description, when, c.hundredths, c.sparks), c.expected);
    // Hundredths get two digits, so 5 ends as 05, and a moment before 1970 keeps its date and
    // time.
    EXPECT_EQ(historyDateText(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59)), 5), "12/31/1969  23:59:59:05");
}
