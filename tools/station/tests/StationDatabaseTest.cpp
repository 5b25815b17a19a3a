/*
 * Checks the station databases that the station library and its command line tool write. A test
 * creates a station in a fresh temporary directory, may change it through the append, lock or
 * settings calls, and reads the result back with plain SQL. The reading goes through a separate
 * read-only SQLite connection, so the checks see what really reached the file and not what the
 * writer remembers. SQLite failures surface as thrown int result codes, which the lock tests use
 * to tell a blocked read from an empty one. The last test repeats the main steps through the built
 * program and checks its output and exit codes.
 */
#include "tools/station/EventCatalog.h"
#include "tools/station/Station.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <set>

using namespace tarn::station;

namespace {

// A read connection on a station database for checking what was written.
class Reader {
public:
    // busyMs is how long a query waits for another connection's lock before it fails with
    // SQLITE_BUSY. The lock tests pass 50 so that the expected failure comes quickly.
    explicit Reader(const QString& dir, int busyMs = 1000)
    {
        // Without SQLITE_OPEN_CREATE a missing database is an error here; otherwise SQLite would
        // make an empty one and the failure would show up later as a missing table.
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(databaseFile(dir)).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(m_db, busyMs);
    }
    // sqlite3_close refuses to close a connection that still has open statements, so rows() has to
    // finalize its statement on the failure path too.
    ~Reader() { sqlite3_close(m_db); }

    // All rows of a query, each cell as text ("NULL" for null); throws the
    // SQLite result code when the query fails.
    std::vector<QStringList> rows(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        // A failed prepare leaves st null, so there is nothing to finalize before the throw. A
        // locked database may already fail here, because preparing can need to read the schema.
        if (rc != SQLITE_OK)
            throw rc;
        std::vector<QStringList> out;
        // The loop ends on the first code that is not a row. SQLITE_DONE means the result is
        // complete; anything else is an error that came up part way.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_NULL)
                    row << QStringLiteral("NULL");
                else
                    row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            }
            out.push_back(row);
        }
        // Finalized before rc is looked at, so that the throw below does not leave the statement
        // open.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw rc;
        return out;
    }
    // For queries that give one cell. With no rows at all, the vector's at(0) throws
    // std::out_of_range and the test fails.
    QString value(const char* sql) { return rows(sql).at(0).at(0); }
    QStringList column(const char* sql)
    {
        QStringList out;
        for (const QStringList& r : rows(sql))
            out << r.at(0);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// GoogleTest builds a new fixture object for each test, so tests share no database and can run in
// any order. The temporary directory is deleted together with its contents when the fixture goes.
class StationTest : public ::testing::Test {
protected:
    QString make(CreateOptions o)
    {
        createStation(dir(), o);
        return dir();
    }
    QString dir() const { return tmp.path(); }
    QTemporaryDir tmp;
};

} // namespace

TEST_F(StationTest, SchemaIsTheOneTheProgramReads)
{
    make({.events = 10});
    QFile file(databaseFile(dir()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The header is 15 characters and a zero byte. The length is given because a QByteArray built
    // from the bare literal would stop at that zero and hold 15 bytes.
    EXPECT_EQ(file.read(16), QByteArray("SQLite format 3\0", 16));
    Reader db(dir());
    const struct {
        const char* table;
        const char* columns;
    } tables[] = {
        {"BVEvent", "BVEventID RackID CardID EventCode ZoneNumber EventDate HundredthSecond SparkCount"},
        {"EventCodes", "EventCodeID Description EventCodeGroupID"},
        {"EventCodesCH", "EventCodeID Description"},
        {"EventCodeGroups", "EventCodeGroupID Description"},
        {"EventMask", "EventCodeID included"},
        {"Settings", "Communication MaskingEnabled"},
    };
    for (const auto& t : tables) {
        // Ordering by cid gives the columns as they were declared, so a renamed, missing, extra or
        // moved column changes the joined string and fails the comparison.
        const QString sql = QStringLiteral("select name from pragma_table_info('%1') order by cid").arg(QLatin1String(t.table));
        EXPECT_EQ(db.column(sql.toUtf8().constData()).join(QLatin1Char(' ')), QLatin1String(t.columns)) << t.table;
    }
    // Indexes that SQLite makes by itself for constraints have a null sql column and are not
    // matched, so this counts explicitly created indexes only.
    EXPECT_EQ(db.value("select count(*) from sqlite_master where type='index' and tbl_name='BVEvent' and sql like '%EventDate%'"), QStringLiteral("1"));
    // Write-ahead logging is recorded in the database file, so a new connection would report "wal"
    // here. "delete" means the file uses the ordinary rollback journal.
    EXPECT_EQ(db.value("pragma journal_mode"), QStringLiteral("delete"));
    // Comparing the whole result also proves that Settings has exactly one row.
    EXPECT_EQ(db.rows("select Communication, MaskingEnabled from Settings"), (std::vector<QStringList>{{QStringLiteral("1"), QStringLiteral("0")}}));
}

TEST_F(StationTest, CodeTablesCoverEveryClass)
{
    // An empty station has no events, but its code, group and mask tables are still filled.
    make({.empty = true});
    Reader db(dir());
    EXPECT_EQ(db.value("select count(*) from BVEvent"), QStringLiteral("0"));
    const QStringList codes = db.column("select EventCodeID from EventCodes");
    for (const char* needed : {"01", "02", "04", "05", "10", "11", "12", "14", "15", "18", "19", "1A", "1B",
                               "1C", "1D", "1E", "1F", "44", "45", "46", "47"})
        EXPECT_TRUE(codes.contains(QLatin1String(needed))) << needed;
    // The range queries below compare codes as text. That agrees with their numeric order only for
    // two upper-case hex digits: '0' to '9' sort before 'A' to 'F', so '5F' < '60' < '7E' < '80'
    // holds either way.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{2}$"));
    for (const QString& c : codes)
        EXPECT_TRUE(hex.match(c).hasMatch()) << qPrintable(c);
    // Troubles (groups 3 and 4) inside the trouble ranges, and some outside.
    EXPECT_GE(db.value("select count(*) from EventCodes where EventCodeGroupID in (3,4) and EventCodeID between '20' and '5F'").toInt(), 10);
    EXPECT_GE(db.value("select count(*) from EventCodes where EventCodeGroupID in (3,4) and EventCodeID between '60' and '7E'").toInt(), 1);
    EXPECT_GE(db.value("select count(*) from EventCodes where EventCodeGroupID in (3,4) and EventCodeID > '7E'").toInt(), 1);
    EXPECT_GE(db.value("select count(*) from EventCodes where EventCodeGroupID not in (3,4) and EventCodeID between '20' and '5F'").toInt(), 1);
    EXPECT_EQ(db.value("select count(*) from EventCodes where length(Description) > 35 or length(Description) = 0"), QStringLiteral("0"));
    // The left join keeps codes whose group does not exist, with a null description, so this finds
    // dangling group numbers as well as groups without a text.
    EXPECT_EQ(db.value("select count(*) from EventCodes e left join EventCodeGroups g on g.EventCodeGroupID = e.EventCodeGroupID where g.Description is null"), QStringLiteral("0"));
    EXPECT_GE(db.value("select count(distinct EventCodeGroupID) from EventCodeGroups").toInt(), 5);
    // The mask template names every code and includes most of them.
    EXPECT_EQ(db.value("select count(*) from EventMask"), QString::number(codes.size()));
    const int included = db.value("select count(*) from EventMask where included = 1").toInt();
    EXPECT_GT(included, codes.size() / 2);
    EXPECT_LT(included, codes.size());
    // An English station lacks a few Chinese descriptions.
    EXPECT_LT(db.value("select count(*) from EventCodesCH").toInt(), codes.size());
}

TEST_F(StationTest, HistoryIsARealisticMix)
{
    // Taken before the station is made, because no first event is given and the history is
    // expected to end near the present.
    const QDateTime before = QDateTime::currentDateTime();
    make({.events = 6000, .zones = 24, .seed = 7});
    Reader db(dir());
    // With unique ids, a count of 6000 between 1 and 6000 leaves no room for a gap. The join on
    // BVEventID + 1 below needs that, since it would skip over missing numbers.
    EXPECT_EQ(db.value("select count(*) || ' ' || min(BVEventID) || ' ' || max(BVEventID) from BVEvent"), QStringLiteral("6000 1 6000"));
    // Zero-padded dates with the year first sort as text in time order, which min, max and the
    // comparison below rely on. The hundredths are padded there for the same reason: '09' sorts
    // before '10', but '9' would not.
    EXPECT_EQ(db.value("select count(*) from BVEvent where EventDate not glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"), QStringLiteral("0"));
    // Time goes on with the event number, and the history ends about now.
    EXPECT_EQ(db.value("select count(*) from BVEvent a join BVEvent b on b.BVEventID = a.BVEventID + 1"
                       " where b.EventDate || printf('%02d', b.HundredthSecond) < a.EventDate || printf('%02d', a.HundredthSecond)"),
              QStringLiteral("0"));
    const QDateTime last = QDateTime::fromString(db.value("select max(EventDate) from BVEvent"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // qAbs allows the last event to lie up to two minutes on either side of the noted time.
    EXPECT_LE(qAbs(last.secsTo(before)), 120);
    const QDateTime first = QDateTime::fromString(db.value("select min(EventDate) from BVEvent"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // daysTo counts midnights passed and not full 24 hours, so 23:00 to 01:00 the next day is
    // already 1.
    EXPECT_GE(first.daysTo(last), 1);
    EXPECT_EQ(db.value("select count(*) from BVEvent where HundredthSecond not between 0 and 99"), QStringLiteral("0"));
    // Finds events whose code is not in EventCodes, which would have no description to show.
    EXPECT_EQ(db.value("select count(*) from BVEvent e left join EventCodes c on c.EventCodeID = e.EventCode where c.EventCodeID is null"), QStringLiteral("0"));
    // Zone events carry their zone's rack and card.
    EXPECT_EQ(db.value("select count(*) from BVEvent where ZoneNumber is not null and (ZoneNumber not between 1 and 24"
                       " or RackID <> (ZoneNumber - 1) / 12 or CardID <> ((ZoneNumber - 1) / 2) % 6 + 1)"),
              QStringLiteral("0"));
    const int total = 6000;
    auto count = [&](const char* sql) { return db.value(sql).toInt(); };
    EXPECT_GT(count("select count(*) from BVEvent where EventCode = '01'"), 0);
    // Alarms have to occur but stay rare: fewer than 300 of the 6000 events.
    EXPECT_LT(count("select count(*) from BVEvent where EventCode = '01'"), total / 20);
    EXPECT_GT(count("select count(*) from BVEvent where EventCode in ('05','18','19','1A','1B','1C','1D','1E','1F') or EventCode in (select EventCodeID from EventCodes where EventCodeGroupID in (3,4))"), total / 2);
    EXPECT_GT(count("select count(*) from BVEvent where EventCode = '01' and SparkCount = 1"), 0);
    EXPECT_GT(count("select count(*) from BVEvent where EventCode = '01' and SparkCount > 20"), 0);
    EXPECT_GT(count("select count(*) from BVEvent where SparkCount = 0"), total / 2);
    // Events without a zone come in two kinds: those that still name a card, and those with rack 0
    // and card 0 that belong to no card. Both must turn up.
    EXPECT_GT(count("select count(*) from BVEvent where ZoneNumber is null and CardID between 1 and 6"), 0);
    EXPECT_GT(count("select count(*) from BVEvent where RackID = 0 and CardID = 0 and ZoneNumber is null"), 0);
    EXPECT_GT(count("select count(*) from BVEvent where EventCode = '04' and ZoneNumber is null"), 0);
    for (const char* code : {"02", "04", "10", "11", "12", "14", "15", "1C", "18", "44"})
        EXPECT_GT(count(QStringLiteral("select count(*) from BVEvent where EventCode = '%1'").arg(QLatin1String(code)).toUtf8().constData()), 0) << code;
    // Every alarm is cleared and restored later in the same zone (but those
    // at the very end of the history).
    EXPECT_LE(count("select count(*) from BVEvent a where a.EventCode = '01' and not exists (select 1 from BVEvent c"
                    " where c.ZoneNumber = a.ZoneNumber and c.BVEventID > a.BVEventID and c.EventCode in ('12','14','15'))"),
              2);
    // Any later '05' in the zone will do, so one restore can serve several alarms before it. Up to
    // two alarms may remain open, because the history can stop before their restore.
    EXPECT_LE(count("select count(*) from BVEvent a where a.EventCode = '01' and not exists (select 1 from BVEvent c"
                    " where c.ZoneNumber = a.ZoneNumber and c.BVEventID > a.BVEventID and c.EventCode = '05')"),
              2);
    // An alarm's clear carries the sparks counted during the alarm: at
    // least the alarm's own count (but for those at the very end), and no
    // clear without any.
    EXPECT_LE(count("select count(*) from BVEvent a where a.EventCode = '01' and not exists (select 1 from BVEvent c"
                    " where c.ZoneNumber = a.ZoneNumber and c.BVEventID > a.BVEventID and c.EventCode in ('12','14','15')"
                    " and c.SparkCount >= a.SparkCount)"),
              2);
    EXPECT_EQ(count("select count(*) from BVEvent where EventCode in ('12','14','15') and SparkCount < 1"), 0);
}

TEST_F(StationTest, SameSeedAndStartMakeTheSameHistory)
{
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    // Each call creates the station again in the same directory. The Reader is local, so its
    // connection is closed before the next call replaces the file.
    auto dump = [&](quint32 seed) {
        createStation(dir(), {.events = 300, .seed = seed, .firstEvent = start});
        Reader db(dir());
        return db.rows("select * from BVEvent order by BVEventID");
    };
    // Columns follow the table's order, so index 5 is EventDate and index 6 is HundredthSecond.
    // The first event falls exactly on the given start.
    const auto a = dump(3);
    EXPECT_EQ(a.front().at(5), QStringLiteral("2024-03-01 08:00:00"));
    EXPECT_EQ(a.front().at(6), QStringLiteral("0"));
    EXPECT_EQ(dump(3), a); // re-creating replaces the old database
    EXPECT_NE(dump(4), a);
}

TEST_F(StationTest, AppendedEventsGetAscendingIds)
{
    make({.events = 20});
    // Rack 5 and card 5 contradict zone 13. The zone wins, as the row read back below shows: rack
    // (13 - 1) / 12 = 1 and card ((13 - 1) / 2) % 6 + 1 = 1.
    NewEvent alarm{.code = QStringLiteral("01"), .zone = 13, .rack = 5, .card = 5, .sparks = 42, .when = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), .hundredths = 67};
    const qint64 id1 = appendEvent(dir(), alarm);
    // Without a zone the given rack and card are kept and ZoneNumber is null. The lower-case code
    // is stored as "4A".
    const qint64 id2 = appendEvent(dir(), {.code = QStringLiteral("4a"), .rack = 2, .card = 3});
    EXPECT_EQ(id1, 21);
    EXPECT_EQ(id2, 22);
    // The random events continue the same numbering, so these 40 get the ids 23 to 62.
    const std::vector<qint64> more = appendRandom(dir(), 40, 9);
    ASSERT_EQ(more.size(), 40u);
    for (size_t i = 0; i < more.size(); ++i)
        EXPECT_EQ(more[i], id2 + 1 + qint64(i));
    Reader db(dir());
    EXPECT_EQ(db.rows("select RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount from BVEvent where BVEventID = 21"),
              (std::vector<QStringList>{{"1", "1", "01", "13", "2025-01-02 03:04:05", "67", "42"}}));
    const QStringList second = db.rows("select RackID, CardID, EventCode, ZoneNumber from BVEvent where BVEventID = 22").at(0);
    EXPECT_EQ(second, (QStringList{"2", "3", "4A", "NULL"}));
    EXPECT_EQ(db.value("select max(BVEventID) from BVEvent"), QString::number(more.back()));

    // Input that cannot be stored is refused by an exception: a code that is not hex, a zone
    // number that is too high, and a directory that holds no station.
    EXPECT_THROW(appendEvent(dir(), {.code = QStringLiteral("1G")}), std::runtime_error);
    EXPECT_THROW(appendEvent(dir(), {.code = QStringLiteral("01"), .zone = 97}), std::runtime_error);
    QTemporaryDir elsewhere;
    EXPECT_THROW(appendEvent(elsewhere.path(), {.code = QStringLiteral("01")}), std::runtime_error);
}

TEST_F(StationTest, LockBlocksEveryOtherConnection)
{
    make({.events = 5});
    {
        // The lock is held until the end of this block; the Reader after the block must get
        // through again.
        const DatabaseLock lock(dir());
        // Opening succeeds in spite of the lock, because SQLite does not touch the file's locks
        // until the first query.
        Reader db(dir(), 50);
        try {
            db.value("select count(*) from BVEvent");
            ADD_FAILURE() << "read through the lock";
        } catch (int rc) {
            EXPECT_EQ(rc, SQLITE_BUSY);
        }
    }
    Reader db(dir(), 50);
    EXPECT_EQ(db.value("select count(*) from BVEvent"), QStringLiteral("5"));
}

TEST_F(StationTest, CommunicationFlag)
{
    make({.empty = true});
    setCommunication(dir(), false);
    // The temporary Reader lives only to the end of the statement, so its connection is closed
    // before the next write.
    EXPECT_EQ(Reader(dir()).value("select Communication from Settings"), QStringLiteral("0"));
    setCommunication(dir(), true);
    EXPECT_EQ(Reader(dir()).value("select Communication from Settings"), QStringLiteral("1"));
}

TEST_F(StationTest, ChineseStationHasEveryChineseDescription)
{
    make({.chinese = true, .empty = true});
    Reader db(dir());
    // A missing translation appears as null through the left join, so zero means full coverage.
    // CodeTablesCoverEveryClass expects gaps in a station made without the chinese option.
    EXPECT_EQ(db.value("select count(*) from EventCodes c left join EventCodesCH h on h.EventCodeID = c.EventCodeID where h.Description is null"), QStringLiteral("0"));
    EXPECT_EQ(db.value("select Description from EventCodesCH where EventCodeID = '01'"), QStringLiteral("报警"));
}

TEST_F(StationTest, RejectsImpossibleStations)
{
    EXPECT_THROW(createStation(dir(), {.zones = 97}), std::runtime_error);
    EXPECT_THROW(createStation(dir(), {.events = -1}), std::runtime_error);
    EXPECT_THROW(createStation(dir(), {.customer = QStringLiteral("Bad -- Name+Somewhere")}), std::runtime_error);
}

// The command line other tools drive.
TEST_F(StationTest, CommandLine)
{
    const QString tool = QStringLiteral(TARN_STATION_TOOL);
    // An assertion, so that a tool that was not built gives one clear failure here and not one for
    // every call below.
    ASSERT_TRUE(QFile::exists(tool)) << qPrintable(tool);
    // Runs the tool to its end, checks the exit code and returns what it printed. Its error output
    // appears only in the message of a failed check.
    auto run = [&](const QStringList& args, int expectedExit = 0) {
        QProcess p;
        p.start(tool, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), expectedExit) << qPrintable(args.join(' ')) << p.readAllStandardError().constData();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // A subdirectory that does not exist yet, so create has to make it.
    const QString station = dir() + QStringLiteral("/site");
    EXPECT_TRUE(run({"create", station, "--events", "30", "--zones", "6", "--customer", "Birch Ply+Tacoma, Washington"})
                    .startsWith(QStringLiteral("created station")));
    EXPECT_TRUE(run({"append", station, "--count", "3", "--code", "01", "--zone", "2", "--sparks", "5"})
                    .contains(QStringLiteral("appended 3 events")));
    run({"append", station, "--count", "4"});
    {
        Reader db(station);
        // 30 created, 3 appended with a fixed code and 4 random ones make 37.
        EXPECT_EQ(db.value("select count(*) from BVEvent"), QStringLiteral("37"));
        EXPECT_EQ(db.value("select count(*) from BVEvent where EventCode = '01' and ZoneNumber = 2 and SparkCount = 5"), QStringLiteral("3"));
    }
    EXPECT_TRUE(run({"--help"}).contains(QStringLiteral("tarnwick-station create DIR")));
    // An unknown option exits with 2, a bad value with 1. Both calls name the existing station,
    // and the count of 37 at the end shows that neither changed it.
    run({"create", station, "--bogus"}, 2);
    run({"append", station, "--count", "1", "--code", "XYZ"}, 1);

    // Started directly and not through run(), which would wait for an end that comes only with the
    // signal.
    QProcess lock;
    lock.start(tool, {"lock", station});
    // The first output is the sign that the lock is held. A query sent before it could still
    // succeed.
    ASSERT_TRUE(lock.waitForReadyRead(10000));
    EXPECT_TRUE(lock.readAllStandardOutput().startsWith("locked "));
    {
        Reader db(station, 50);
        EXPECT_THROW(db.value("select count(*) from BVEvent"), int);
    }
    ::kill(pid_t(lock.processId()), SIGINT);
    // On SIGINT the tool is expected to release the lock, say so and exit normally with 0.
    ASSERT_TRUE(lock.waitForFinished(10000));
    EXPECT_EQ(lock.exitCode(), 0);
    EXPECT_TRUE(lock.readAllStandardOutput().startsWith("released "));
    EXPECT_EQ(Reader(station, 50).value("select count(*) from BVEvent"), QStringLiteral("37"));
}
