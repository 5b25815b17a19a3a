// What a station connection keeps between calls: its statements, prepared
// once; its code table, read again only when the database changed; one read
// transaction for what the poll reads of it in a tick. And dates written as
// stored, without the time zone's say.
#include "data/EventRecord.h"
#include "data/SqliteStationStore.h"
#include "tools/station/Station.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>

using namespace tarn;

namespace {

class ConnectionCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        station::CreateOptions o;
        o.events = 20;
        o.zones = 8;
        station::createStation(dir.path(), o);
        file = dir.filePath(QStringLiteral("brandvale.mdb"));
        store.open(file, QString(), 1);
    }
    // A statement of another program (the station, an administrator).
    void other(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // What the poll reads of a station with new events in a tick.
    void pollTick()
    {
        store.beginRead();
        store.communication();
        const qint64 m = store.maxEventId().value_or(0);
        RecordSet rs = store.currentEvents(m - 5, m);
        for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext())
            store.eventDescription(rs.text(QStringLiteral("EventCode")), false);
        store.remoteEvents(m - 5, m);
        store.endRead();
    }

    QTemporaryDir dir;
    QString file;
    SqliteStationStore store;
};

TEST_F(ConnectionCache, StatementsArePreparedOncePerConnection)
{
    pollTick();
    const int prepared = store.preparedStatements();
    EXPECT_GT(prepared, 0);
    for (int i = 0; i < 50; ++i)
        pollTick();
    EXPECT_EQ(store.preparedStatements(), prepared) << "the same statements serve every tick";
    store.close();
    EXPECT_EQ(store.preparedStatements(), 0);
}

TEST_F(ConnectionCache, TheCodeTableIsReadAgainOnlyWhenTheDatabaseChanged)
{
    EXPECT_EQ(store.eventDescription(QStringLiteral("01"), false), "Alarm");
    EXPECT_EQ(store.eventCodeGroup(QStringLiteral("01")), "1");
    for (int i = 0; i < 20; ++i)
        pollTick();
    EXPECT_EQ(store.codeTableReads(), 1) << "nothing changed: the table is read once";
    // New events change the database, not its codes.
    for (int i = 0; i < 3; ++i) {
        other("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
              " values (0, 1, '01', 1, '2011-06-14 10:08:03', 0, 0)");
        pollTick();
    }
    EXPECT_EQ(store.codeTableReads(), 1) << "new events: the codes are not read again";
    // A Chinese description changes alone.
    other("update EventCodesCH set Description = 'x' where EventCodeID = '01'");
    pollTick();
    EXPECT_EQ(store.codeTableReads(), 2);
    store.beginRead();
    EXPECT_EQ(store.eventDescription(QStringLiteral("01"), true), "x");
    store.endRead();

    // The station renames a code: the next tick's read transaction sees it.
    other("update EventCodes set Description = 'Fire Alarm', EventCodeGroupID = 4 where EventCodeID = '01'");
    pollTick();
    EXPECT_EQ(store.codeTableReads(), 3);
    store.beginRead();
    EXPECT_EQ(store.eventDescription(QStringLiteral("01"), false), "Fire Alarm");
    EXPECT_EQ(store.eventCodeGroup(QStringLiteral("01")), "4");
    store.endRead();

    // The group of a fetched row is the group of the same moment.
    other("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
          " values (0, 1, '01', 1, '2011-06-14 10:08:03', 0, 0)");
    other("update EventCodes set EventCodeGroupID = 2 where EventCodeID = '01'");
    const qint64 m = store.maxEventId().value_or(0);
    RecordSet rs = store.currentEvents(m - 1, m);
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.intValue(QStringLiteral("EventCodeGroupID")), 2);
}

TEST_F(ConnectionCache, CodeLookupsAnswerAsTheTableDoes)
{
    other("delete from EventCodesCH where EventCodeID in ('01', '02', '03')");
    other("insert into EventCodesCH (EventCodeID, Description) values ('01', '火警'), ('02', '')");
    other("insert into EventCodes (EventCodeID, Description, EventCodeGroupID) values ('zq', 'Lower Case Code', null)");
    const QString ordinary03 = store.eventDescription(QStringLiteral("03"), false);
    ASSERT_FALSE(ordinary03.isEmpty());
    const struct {
        const char* code;
        bool chinese;
        QString description; // null: no such code
    } cases[] = {
        {"01", true, QStringLiteral("火警")},
        {"01", false, QStringLiteral("Alarm")},
        {"02", true, QStringLiteral("Second Alarm")},     // an empty Chinese text falls back
        {"03", true, ordinary03},                         // as does a missing one
        {"ZQ", false, QStringLiteral("Lower Case Code")}, // codes compare without regard to case
        {"EE", false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            EXPECT_EQ(store.eventDescription(QString::fromLatin1(c.code), c.chinese), c.description);
            EXPECT_FALSE(c.description.isNull()) << "no failure for an unknown code";
        } catch (const Failure& f) {
            EXPECT_TRUE(c.description.isNull());
            EXPECT_EQ(f.number(), err::NoCurrentRecord);
        }
    }
    try {
        store.eventCodeGroup(QStringLiteral("Zq"));
        ADD_FAILURE() << "a null group is no group";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), err::InvalidUse);
    }
}

TEST_F(ConnectionCache, APollTickIsOneReadTransaction)
{
    store.beginRead();
    const qint64 before = store.maxEventId().value_or(0);
    // The station cannot commit while the tick reads (a rollback journal):
    // its rows come in the next tick, never half in this one.
    sqlite3* station = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &station), SQLITE_OK);
    const int rc = sqlite3_exec(station,
                                "insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond,"
                                " SparkCount) values (0, 1, '01', 1, '2011-06-14 10:08:03', 0, 0)",
                                nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, SQLITE_BUSY);
    EXPECT_EQ(store.maxEventId().value_or(0), before);
    store.endRead();
    EXPECT_EQ(sqlite3_exec(station,
                           "insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond,"
                           " SparkCount) values (0, 1, '01', 1, '2011-06-14 10:08:03', 0, 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << "the lock goes with the tick";
    sqlite3_close(station);
    EXPECT_EQ(store.maxEventId().value_or(0), before + 1);
    store.endRead(); // without a transaction: nothing
}

TEST(EventDateText, StoredWallClockTimesAreWrittenAsStored)
{
    // A time the local clock skipped (a daylight-saving gap) is still the
    // time the station wrote.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    const struct {
        const char* stored;
        int hundredths;
        const char* text;
    } cases[] = {
        {"2011-06-14 10:08:03", 7, "06/14/2011 10:08:03:07"},
        {"2011-03-13 02:30:00", 0, "03/13/2011 02:30:00:00"},
        {"1969-12-31 23:59:59", 99, "12/31/1969 23:59:59:99"},
        {"2038-01-19 03:14:08", 5, "01/19/2038 03:14:08:05"},
        // The day just written again, then the days around it and odd hundredths.
        {"2038-01-19 23:00:00", 42, "01/19/2038 23:00:00:42"},
        {"2038-01-20 00:00:00", 0, "01/20/2038 00:00:00:00"},
        {"2038-01-20 00:00:01", 100, "01/20/2038 00:00:01:100"},
        {"2038-01-20 00:00:02", -1, "01/20/2038 00:00:02:-1"},
        {"0001-01-01 00:00:00", 1, "01/01/0001 00:00:00:01"},
        {"9999-12-31 23:59:59", 99, "12/31/9999 23:59:59:99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString stored = QString::fromLatin1(c.stored);
        const QDateTime utc(QDate::fromString(stored.left(10), Qt::ISODate), QTime::fromString(stored.mid(11), Qt::ISODate), Qt::UTC);
        EXPECT_EQ(event::dateTimeTextFromNaive(naiveSeconds(utc), c.hundredths), QString::fromLatin1(c.text));
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
