// History loads read in short transactions: the same rows as one read, the
// station's writes going through meanwhile, a held lock waited for, Cancel,
// and the poll going on during a load.
#include "DataFixture.h"
#include "data/CBVDatabase.h"
#include "data/SqliteStationStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <thread>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Every cell of a set as text, row by row.
QList<QStringList> cells(const RecordSet& rs)
{
    QList<QStringList> out;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < rs.columnCount(); ++c)
            row << (rs.isNullAt(r, c) ? QStringLiteral("<null>") : rs.valueAt(r, c).toString());
        out << row;
    }
    return out;
}

// The rows of one statement, read straight from the file in one go.
QList<QStringList> oneRead(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    QList<QStringList> out;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row << (sqlite3_column_type(st, c) == SQLITE_NULL
                        ? QStringLiteral("<null>")
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        out << row;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Dates as the set gives them back, so both sides read alike.
QList<QStringList> normalised(QList<QStringList> rows, int dateColumn)
{
    for (QStringList& row : rows)
        if (row[dateColumn] != QLatin1String("<null>"))
            row[dateColumn] = parseSqliteDate(row[dateColumn]).toString(Qt::ISODate);
    return rows;
}

QList<QStringList> normalisedSet(const RecordSet& rs, int dateColumn)
{
    QList<QStringList> rows = cells(rs);
    for (int r = 0; r < rows.size(); ++r)
        if (!rs.isNullAt(r, dateColumn))
            rows[r][dateColumn] = rs.valueAt(r, dateColumn).toDateTime().toString(Qt::ISODate);
    return rows;
}

const QString kListSql = QStringLiteral(
    "select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, bve.HundredthSecond, "
    "bve.SparkCount, ec.EventCodeGroupID from BVEvent bve inner join EventCodes ec on bve.EventCode = ec.EventCodeID "
    "collate nocase %1 order by bve.BVEventID asc");
const QString kMask = QStringLiteral("EventMask0123456789AB");

class ShortReadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        station::CreateOptions o;
        o.events = 400;
        dir = f.station("a", o);
        file = station::databaseFile(dir);
        SqliteStationStore setup;
        setup.open(file, QString(), 5);
        // Gaps: a run of numbers missing, one far above the rest, a code
        // the station does not know (left out by the list), and a crowd of
        // events of one moment written out of their hundredths' order.
        setup.execute("delete from BVEvent where BVEventID between 40 and 130 or BVEventID = 7");
        setup.execute("update BVEvent set EventCode = 'ZZ' where BVEventID = 200");
        setup.execute("insert into BVEvent (BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                      " select BVEventID + 5000000, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount"
                      " from BVEvent where BVEventID between 300 and 310");
        setup.execute("update BVEvent set EventDate = (select EventDate from BVEvent where BVEventID = 250),"
                      " HundredthSecond = (BVEventID * 37) % 100 where BVEventID between 240 and 262");
        setup.copyMaskTemplate(kMask);
        setup.execute(QStringLiteral("update %1 set included = 0 where EventCodeID in ('1C', '18', '01')").arg(kMask));
        setup.close();
    }
    std::unique_ptr<SqliteStationStore> open(int chunk, std::function<void()> between = {},
                                             std::shared_ptr<std::atomic<bool>> cancel = {})
    {
        auto store = std::make_unique<SqliteStationStore>();
        store->open(file, QString(), 5);
        store->setCommandTimeout(5);
        store->setHistoryReading(HistoryReading{cancel, chunk, std::move(between)});
        return store;
    }
    ReportFilter wholeReport() const
    {
        ReportFilter r;
        r.start = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        r.end = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
        for (int z = -1; z <= 24; ++z) {
            r.zones << z;
            r.cards << (z % 2 ? z + 1 : z) / 2;
        }
        r.codes = QStringList{"01", "04", "05", "10", "11", "18", "1C", "20", "21", "30", "31", "50", "51"};
        return r;
    }
    QList<QStringList> reportOneRead(const ReportFilter& r) const
    {
        QStringList zones, cards, codes;
        for (int z : r.zones)
            zones << QString::number(z);
        for (int c : r.cards)
            cards << QString::number(c);
        for (const QString& c : r.codes)
            codes << "'" + c + "'";
        return oneRead(file, QStringLiteral("select BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount"
                                            " from BVEvent where EventDate >= '%1' and EventDate <= '%2' and ((CardID in (%3) and ZoneNumber is null)"
                                            " or ZoneNumber in (%4)) and EventCode collate nocase in (%5) order by EventDate, HundredthSecond, BVEventID")
                                 .arg(sqliteDateText(r.start), sqliteDateText(r.end), cards.join(','), zones.join(','), codes.join(',')));
    }
    DataFixture f;
    QString dir, file;
};

TEST_F(ShortReadsTest, SameRowsInTheSameOrderAsOneReadWhateverTheRanges)
{
    const auto list = normalised(oneRead(file, kListSql.arg(QString())), 5);
    const auto masked = normalised(oneRead(file, kListSql.arg(QStringLiteral(" where EventCode collate nocase in (select EventCodeId from %1 where included <> 0)").arg(kMask))), 5);
    ReportFilter r = wholeReport();
    const auto report = normalised(reportOneRead(r), 5);
    ASSERT_GT(report.size(), 40);
    ReportFilter narrow = r;
    narrow.start = QDateTime::fromString(report[report.size() / 4][5], Qt::ISODate);
    narrow.end = QDateTime::fromString(report[report.size() / 2][5], Qt::ISODate);
    narrow.zones = {-1, 1, 2, 3};
    narrow.cards = {0, 1, 1, 2};
    const auto narrowReport = normalised(reportOneRead(narrow), 5);
    ASSERT_GT(list.size(), 250);
    ASSERT_GT(masked.size(), 50);
    ASSERT_LT(masked.size(), list.size());
    ASSERT_GT(narrowReport.size(), 3);

    for (int chunk : {1, 3, 7, 64, 100000, 0}) {
        SCOPED_TRACE(chunk);
        auto store = open(chunk);
        EXPECT_EQ(normalisedSet(store->eventList(QString()), 5), list);
        if (chunk == 7) {
            EXPECT_GT(store->lastLoadTransactions(), 40) << "read range by range";
        }
        EXPECT_EQ(normalisedSet(store->eventList(kMask), 5), masked);
        EXPECT_EQ(normalisedSet(store->eventReport(r), 5), report);
        EXPECT_EQ(normalisedSet(store->eventReport(narrow), 5), narrowReport);
    }
}

// Event numbers at the ends of 64 bits (a station's table can hold any):
// the ranges never overflow and the rows are those of one read.
TEST_F(ShortReadsTest, EventNumbersAtTheEndsOfTheRange)
{
    SqliteStationStore setup;
    setup.open(file, QString(), 5);
    setup.execute("insert into BVEvent (BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                  " select -2, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount from BVEvent where BVEventID = 1"
                  " union all select 9223372036854775807, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount"
                  " from BVEvent where BVEventID = 2");
    setup.close();
    const auto list = normalised(oneRead(file, kListSql.arg(QString())), 5);
    for (int chunk : {1, 64, 0}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(normalisedSet(open(chunk)->eventList(QString()), 5), list);
    }
}

TEST_F(ShortReadsTest, EventsWrittenDuringALoadGoThroughAndAreLeftOut)
{
    const auto list = normalised(oneRead(file, kListSql.arg(QString())), 5);
    ReportFilter r = wholeReport();
    int between = 0;
    QList<qint64> written;
    // Between two ranges the load holds no lock: the station's write goes
    // through at once (it would wait for the lock and fail otherwise).
    auto store = open(5, [&] {
        if (++between % 10 == 0)
            written << station::appendEvent(dir, ev("01", 3));
    });
    EXPECT_EQ(normalisedSet(store->eventList(QString()), 5), list);
    const auto report = normalised(reportOneRead(r), 5);
    const int writtenBefore = int(written.size());
    EXPECT_EQ(normalisedSet(store->eventReport(r), 5), report) << "the report ends at the maximum of its start too";
    EXPECT_GT(written.size(), writtenBefore);
    EXPECT_GT(written.size(), 10);

    // A write that begins while ranges are read commits while the load goes
    // on: the load stands still (holding no lock) until it has, which
    // would make the station's wait for the lock run out if the load held
    // one across its ranges.
    SqliteStationStore writer;
    writer.open(file, QString(), 5);
    writer.setCommandTimeout(5);
    std::promise<void> inserted;
    std::future<void> committed;
    std::atomic<int> ranges{0};
    int committedBefore = -1;
    std::atomic<bool> committedFlag{false};
    auto loader = open(5, [&] {
        const int n = ++ranges;
        if (n == 3) {
            committed = std::async(std::launch::async, [&] {
                writer.execute("begin immediate");
                writer.execute("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                               " values (0, 2, '01', 3, '2030-01-01 00:00:00', 0, 0)");
                inserted.set_value();
                writer.execute("commit");
                committedFlag = true;
            });
            inserted.get_future().wait(); // the station holds its reserved lock now
        }
        if (n > 3 && committedFlag && committedBefore < 0)
            committedBefore = n;
        if (n == 5)
            committed.wait(); // the load has read two ranges meanwhile, holding no lock here
    });
    const RecordSet rows = loader->eventList(QString());
    ASSERT_NO_THROW(committed.get()) << "the station's commit went through during the load";
    EXPECT_GT(committedBefore, 3) << "committed while the load went on";
    EXPECT_EQ(rows.RecordCount(), list.size() + written.size());
}

TEST_F(ShortReadsTest, ALoadThatMeetsAHeldLockWaitsAndGoesOn)
{
    const auto list = normalised(oneRead(file, kListSql.arg(QString())), 5);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<station::DatabaseLock> lock;
    std::promise<void> locked;
    int between = 0;
    SqliteStationStore* loading = nullptr;
    auto store = open(
        9, [&] {
            if (++between == 2) {
                lock = std::make_unique<station::DatabaseLock>(dir); // the station locks its file exclusively
                locked.set_value();
            }
        },
        cancel);
    loading = store.get();
    std::future<QList<QStringList>> load = std::async(std::launch::async, [&] { return normalisedSet(loading->eventList(QString()), 5); });
    locked.get_future().wait();
    while (loading->lastLoadLockWaits() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.reset(); // released: the load goes on where it stood
    EXPECT_EQ(load.get(), list);
    EXPECT_GE(store->lastLoadLockWaits(), 3);
}

TEST_F(ShortReadsTest, CancelEndsTheLoadBetweenRangesAndInALockWait)
{
    for (const bool inLockWait : {false, true}) {
        SCOPED_TRACE(inLockWait);
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        std::unique_ptr<station::DatabaseLock> lock;
        int between = 0;
        SqliteStationStore* loading = nullptr;
        auto store = open(
            9, [&] {
                if (++between != 3)
                    return;
                if (inLockWait)
                    lock = std::make_unique<station::DatabaseLock>(dir);
                else
                    *cancel = true;
            },
            cancel);
        loading = store.get();
        std::future<void> load = std::async(std::launch::async, [&] { loading->eventList(QString()); });
        if (inLockWait) {
            while (loading->lastLoadLockWaits() < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            *cancel = true;
        }
        EXPECT_THROW(load.get(), LoadCancelled);
        lock.reset();
        // The connection is usable again, its waits as they were.
        store->setHistoryReading(HistoryReading{});
        EXPECT_EQ(normalisedSet(store->eventList(QString()), 5).size(), oneRead(file, kListSql.arg(QString())).size());
    }
}

class ShortReadsProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        station::CreateOptions o;
        o.events = 300;
        a = f.station("a", o);
        f.addProfile("A", a);
        f.useProfile(1);
        f.start();
        f.tick(); // the station has been read
    }
    DataFixture f;
    QString a;
};

TEST_F(ShortReadsProgramTest, AnAlarmWrittenDuringAHistoryLoadReachesTheCurrentEvents)
{
    std::atomic<bool> handedOver{false};
    f.shell.onAdvance = [&] { handedOver = true; };
    f.server->CheckBufferTimer->start(20); // the poll runs by itself during the wait
    int between = 0;
    qint64 alarm = 0;
    bool waited = false;
    f.db().setHistoryReading(10, [&] {
        if (++between != 2)
            return;
        alarm = station::appendEvent(a, ev("01", 5, 12));
        // The load stands still (holding no lock) until the poll has handed
        // the alarm to the current events window.
        for (int i = 0; i < 60000 && !handedOver; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waited = handedOver;
    });
    const std::optional<RecordSet> list = f.db().GetEventList();
    f.server->CheckBufferTimer->stop();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(waited) << "the alarm was handed over while the load was under way";
    const RecordSet seen = f.db().seenEvents(1, 1);
    ASSERT_EQ(seen.RecordCount(), 1);
    EXPECT_EQ(seen.intAt(0, 0), alarm);
    EXPECT_EQ(list->RecordCount(), 300);
    EXPECT_EQ(list->intAt(list->RecordCount() - 1, 0), 300) << "the alarm came after the load began";
    EXPECT_GT(alarm, 300);
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

// A main window whose wait is cancelled once `cancelWhen` says so.
class CancellingShell final : public ShellHooks {
public:
    void ClearStatusBar() override {}
    bool chineseDescriptions() const override { return false; }
    void setStatusLabel(const QString&) override {}
    void setStatusLabelBold(bool) override {}
    void restoreCursor() override {}
    void reportNetwork(bool, const QString&) override {}
    void reportProfileStatus(int, ProfileStatus) override {}
    void setNewEventCount(int) override {}
    void advanceEvent() override {}
    bool waitForStation(const QString&, const std::function<bool()>& done) override
    {
        while (!done()) {
            if (cancelWhen && cancelWhen())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::function<bool()> cancelWhen;
};

TEST(ShortReadsCancel, ACancelledLoadSaysNothingAndStopsAtItsNextStep)
{
    ProgramFixture f;
    station::CreateOptions o;
    o.events = 300;
    const QString a = f.station("a", o);
    f.addProfile("A", a);
    f.useProfile(1);
    CancellingShell shell;
    auto server = std::make_unique<CBrandvaleServer>(shell, f.platform);
    server->CheckBufferTimer->stop();
    runEventsWhile([&] { return server->tickInProgress(); }, 10000);
    CBVDatabase& db = *server->Database;

    // The user cancels while the load stands between its second and third
    // range (holding no lock); it goes no further.
    std::atomic<bool> standing{false}, release{false};
    std::atomic<int> ranges{0};
    db.setHistoryReading(10, [&] {
        if (++ranges == 2) {
            standing = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    shell.cancelWhen = [&] { return standing.load(); };
    EXPECT_FALSE(db.GetEventList().has_value());
    EXPECT_TRUE(db.requestCancelled());
    release = true;
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << "a cancelled load says nothing";

    // Once it has ended, the station is asked again and answers in full.
    shell.cancelWhen = {};
    db.setHistoryReading(0, {});
    std::optional<RecordSet> list;
    runEventsWhile([&] {
        f.prompt.clear();
        list = db.GetEventList();
        return !list.has_value();
    },
                   20000);
    ASSERT_TRUE(list.has_value());
    EXPECT_FALSE(db.requestCancelled());
    EXPECT_EQ(list->RecordCount(), 300);
    EXPECT_EQ(ranges, 2) << "the cancelled load read no range after the cancel";
}

} // namespace
