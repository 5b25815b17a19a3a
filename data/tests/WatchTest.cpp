// The watch never stops: faults of one station (boxes, outages, replaced,
// locked or damaged databases) never silence the others, are reported once,
// and the station is watched again as soon as it works.
#include "DataFixture.h"
#include "platform/NetworkProbe.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace tarn;
using namespace tarn::testing;
using Health = ShellHooks::StationHealth;

namespace {

void runSql(const QString& folder, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/brandvale.mdb").toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Station A in use, station B watched; what the current events window would
// be handed is collected in `delivered`.
class WatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = f.station("a", withEvents(20));
        b = f.station("b", withEvents(20));
        f.addProfile("Mill A", a);
        f.addProfile("Mill B", b);
        f.useProfile(1);
    }
    void start()
    {
        f.start();
        f.shell.onAdvance = [this] {
            auto rs = f.db().GetCurrentEvents(f.shell.newEventCount);
            ASSERT_TRUE(rs.has_value());
            for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
                delivered << rs->intValue("BVEventID");
        };
    }
    // Ticks while station A keeps raising alarms: each must be delivered at
    // the tick after it was raised, whatever station B does.
    void ticksWithAlarmsOnA(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            const qint64 e = station::appendEvent(a, ev("01", 1 + i % 20));
            f.tick();
            ASSERT_FALSE(delivered.isEmpty());
            EXPECT_EQ(delivered.last(), e) << "tick " << i;
        }
    }
    Health healthOf(int slot) const
    {
        auto it = f.shell.health.find(slot);
        return it == f.shell.health.end() ? Health::Working : it->second;
    }

    DataFixture f;
    QString a, b;
    QList<qint64> delivered;
};

TEST_F(WatchTest, APollBoxNeitherWaitsNorRepeatsUntilTheStationWorkedAgain)
{
    start();
    f.tick();
    // B's event table goes away under its open connection.
    runSql(b, "ALTER TABLE BVEvent RENAME TO BVEventGone");
    ticksWithAlarmsOnA(4);
    ASSERT_EQ(f.prompt.shown.size(), 1) << f.prompt.texts().join("|").toStdString();
    EXPECT_FALSE(f.prompt.shown[0].modal);
    EXPECT_TRUE(f.prompt.shown[0].text.startsWith("There was an Error with Tarnwick DataBase!\r\nError# 1 Procedure# 15  no such table: BVEvent"))
        << f.prompt.shown[0].text.toStdString();
    EXPECT_EQ(f.prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Unreachable);
    EXPECT_EQ(healthOf(2), Health::Fault);
    EXPECT_EQ(healthOf(1), Health::Working);

    // Back: watched again, its alarm marked. The outage ends only once the
    // station has worked for 30 s in a row: a fault that comes back sooner
    // shows on the button and in the title but gives no new box.
    runSql(b, "ALTER TABLE BVEventGone RENAME TO BVEvent");
    station::appendEvent(b, ev("01", 4));
    f.tick();
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Alarm);
    EXPECT_EQ(healthOf(2), Health::Working);
    f.clock.current = f.clock.current.addMSecs(29000);
    f.tick();
    runSql(b, "ALTER TABLE BVEvent RENAME TO BVEventGone");
    ticksWithAlarmsOnA(2);
    EXPECT_EQ(healthOf(2), Health::Fault);
    EXPECT_EQ(f.prompt.shown.size(), 1);
    // Working for 30 s in a row ends it; the next fault is said again.
    runSql(b, "ALTER TABLE BVEventGone RENAME TO BVEvent");
    for (int s = 0; s <= 30; s += 10) {
        f.tick();
        f.clock.current = f.clock.current.addMSecs(10000);
    }
    EXPECT_EQ(healthOf(2), Health::Working);
    runSql(b, "ALTER TABLE BVEvent RENAME TO BVEventGone");
    ticksWithAlarmsOnA(2);
    EXPECT_EQ(f.prompt.shown.size(), 2);
}

TEST_F(WatchTest, EveryProfileIsRetriedAtEveryTickUntilItOpens)
{
    // B's folder does not exist at start, A's database neither: A stays the
    // profile in use, said once, and both are opened when they appear.
    const QString later = f.root.filePath("stations/later");
    f.settings->write("Profiles", "Mill B", later);
    ASSERT_TRUE(QFile::rename(a + "/brandvale.mdb", a + "/away.mdb"));
    start();
    ASSERT_EQ(f.prompt.texts(), QStringList{"Unable to connect to Database at location: \r" + a + "/brandvale.mdb"});
    EXPECT_EQ(f.db().CurrentIndex, 1);
    EXPECT_EQ(f.db().ProfileName, "Mill A");
    EXPECT_EQ(f.db().hostAddress(2), "127.0.0.1") << "a missing folder still has its host";
    for (int i = 0; i < 3; ++i)
        f.tick();
    EXPECT_EQ(f.prompt.shown.size(), 1) << "a persisting fault is not reported again";
    EXPECT_EQ(f.shell.shownStatus(1), ProfileStatus::Unreachable);
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Unreachable);

    ASSERT_TRUE(QFile::rename(a + "/away.mdb", a + "/brandvale.mdb"));
    f.station("later", withEvents(5));
    f.tick();
    EXPECT_EQ(f.shell.shownStatus(1), ProfileStatus::Normal);
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Normal);
    const qint64 e = station::appendEvent(a, ev("01", 2));
    station::appendEvent(later, ev("2A", 3));
    f.tick();
    EXPECT_EQ(delivered, QList<qint64>{e});
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Trouble);
    EXPECT_EQ(f.prompt.shown.size(), 1);
}

TEST_F(WatchTest, AnOutageOfTheProfileInUseEndsWithItStillInUseAndItsEventsReported)
{
    // Both on one other computer, whose share goes out of reach.
    for (const QString& folder : {a, b}) {
        ShareInfo share;
        share.network = true;
        share.host = "mills";
        share.uncName = "//mills/station";
        f.network.shares[folder] = share;
    }
    f.network.hosts["mills"] = "10.9.9.7";
    start();
    f.tick();
    f.network.silent << "10.9.9.7";
    f.network.pings.clear();
    for (int i = 0; i < 3; ++i)
        f.tick();
    // Every profile is echoed at every tick, reachable or not.
    EXPECT_EQ(f.network.pings.count("10.9.9.7"), 6);
    const qint64 e1 = station::appendEvent(a, ev("01", 5));
    const qint64 e2 = station::appendEvent(a, ev("05"));
    f.network.silent.clear();
    f.tick();
    EXPECT_EQ(delivered, (QList<qint64>{e1, e2}));
    EXPECT_EQ(f.db().CurrentIndex, 1);
    EXPECT_EQ(f.db().ProfileName, "Mill A");
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
}

TEST_F(WatchTest, AReplacedMovedOrOverwrittenDatabaseIsNoticed)
{
    start();
    f.tick();
    station::CreateOptions fewer;
    fewer.events = 3;
    const QString fresh = f.station("fresh", fewer);
    const QString file = a + "/brandvale.mdb";
    QFile src(fresh + "/brandvale.mdb");
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray freshBytes = src.readAll();

    // Replaced by a new file under the same name: read at the next tick,
    // from its maximum at once.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(fresh + "/brandvale.mdb", file));
    f.tick();
    EXPECT_EQ(f.db().NumberofEvents(1), 3);
    qint64 e = station::appendEvent(a, ev("01", 1));
    f.tick();
    EXPECT_EQ(delivered, QList<qint64>{e});

    // Gone (its folder renamed): unreachable, said once; back: watched again.
    ASSERT_TRUE(QFile::rename(a, a + "-moved"));
    f.tick();
    f.tick();
    EXPECT_EQ(f.shell.shownStatus(1), ProfileStatus::Unreachable);
    EXPECT_EQ(f.prompt.texts(), QStringList{"Unable to connect to Database at location: \r" + file});
    ASSERT_TRUE(QFile::rename(a + "-moved", a));
    f.tick();
    EXPECT_EQ(f.shell.shownStatus(1), ProfileStatus::Normal);

    // Overwritten in place (same file) by a database with lower numbers.
    for (int i = 0; i < 5; ++i)
        station::appendEvent(a, ev("05"));
    f.tick();
    delivered.clear();
    writeFile(file, freshBytes);
    f.tick();
    EXPECT_EQ(f.db().NumberofEvents(1), 3);
    e = station::appendEvent(a, ev("01", 2));
    f.tick();
    EXPECT_EQ(delivered, QList<qint64>{e});
}

TEST_F(WatchTest, ALockedDatabaseNeverHoldsThePollAndShowsAsBusyWhenItLasts)
{
    // A time-out longer than any test: a poll that waited for the lock to
    // go would still be waiting when the lock is given up below.
    f.platform.databaseTimeoutSeconds = 3600;
    start();
    f.tick();
    {
        // B is locked by another thread, which lets go when told (or, so
        // that a poll that waits cannot hang the test, after a minute).
        std::promise<void> locked, letGo;
        std::atomic<bool> released{false};
        std::thread holder([&, letGoSignal = letGo.get_future()] {
            {
                station::DatabaseLock lock(b);
                locked.set_value();
                letGoSignal.wait_for(std::chrono::minutes(1));
            }
            released = true;
        });
        locked.get_future().wait();
        ticksWithAlarmsOnA(2);
        EXPECT_FALSE(released) << "A's events were delivered while B was still locked: B's lock is not waited out";
        EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Normal) << "a short lock changes nothing";
        EXPECT_EQ(healthOf(2), Health::Working);
        f.clock.current = f.clock.current.addSecs(11);
        ticksWithAlarmsOnA(1);
        EXPECT_EQ(healthOf(2), Health::Busy);
        EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
        EXPECT_FALSE(released);
        letGo.set_value();
        holder.join();
    }
    station::appendEvent(b, ev("01", 3));
    f.tick();
    EXPECT_EQ(healthOf(2), Health::Working);
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Alarm);

    // Locked just while the rows are handed over: they were read in the
    // tick's read transaction, so the window gets them all the same, once.
    delivered.clear();
    const qint64 e = station::appendEvent(a, ev("01", 6));
    const auto deliver = f.shell.onAdvance;
    f.shell.onAdvance = [this, deliver] {
        station::DatabaseLock lock(a);
        deliver();
    };
    f.tick();
    f.shell.onAdvance = deliver;
    f.tick();
    EXPECT_EQ(delivered, QList<qint64>{e});
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
}

TEST_F(WatchTest, AnUnusableDatabaseIsReportedOnceAndRetriedQuietly)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        QString fault;
    };
    const Case cases[] = {
        {"empty", [](const QString& d) { writeFile(d + "/brandvale.mdb", {}); }, "Unrecognized database format"},
        {"random bytes", [](const QString& d) { writeFile(d + "/brandvale.mdb", QByteArray(4096, '\x9c')); }, "Unrecognized database format"},
        {"no event table", [](const QString& d) { runSql(d, "DROP TABLE BVEvent"); }, "no such table: BVEvent"},
        {"no spark count", [](const QString& d) { runSql(d, "ALTER TABLE BVEvent DROP COLUMN SparkCount"); }, "no such column: BVEvent.SparkCount"},
        {"no settings", [](const QString& d) { runSql(d, "DROP TABLE Settings"); }, "no such table: Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFixture g;
        const QString good = g.station("good", withEvents(5));
        const QString bad = g.station("bad", withEvents(5));
        c.damage(bad);
        g.addProfile("Good", good);
        g.addProfile("Bad", bad);
        g.useProfile(1);
        g.start();
        EXPECT_TRUE(g.prompt.shown.isEmpty()) << "opening at start is quiet";
        QList<int> counts;
        g.shell.onAdvance = [&] { counts << g.shell.newEventCount; };
        for (int i = 0; i < 3; ++i) {
            station::appendEvent(good, ev("01", 1));
            g.tick();
        }
        EXPECT_EQ(counts, (QList<int>{1, 1, 1})) << "the other station is polled throughout";
        ASSERT_EQ(g.prompt.shown.size(), 1);
        const QString text = g.prompt.shown[0].text;
        EXPECT_TRUE(text.startsWith("The station database " + bad + "/brandvale.mdb cannot be used: ")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.fault)) << text.toStdString();
        EXPECT_FALSE(g.prompt.shown[0].modal);
        EXPECT_EQ(g.shell.shownStatus(2), ProfileStatus::Unreachable);
        EXPECT_EQ(g.shell.health[2], Health::Fault);

        // Mended: opened at the next tick, nothing more said.
        g.station("bad", withEvents(5));
        g.tick();
        EXPECT_TRUE(g.db().connected(2));
        EXPECT_EQ(g.shell.health[2], Health::Working);
        EXPECT_EQ(g.prompt.shown.size(), 1);
    }
}

TEST_F(WatchTest, UnknownCodesAndMissingChineseDescriptionsReachTheWindow)
{
    start();
    f.tick();
    station::appendEvent(a, ev("EE", 4));
    QList<QPair<QString, bool>> rows;
    f.shell.onAdvance = [&] {
        auto rs = f.db().GetCurrentEvents(f.shell.newEventCount);
        ASSERT_TRUE(rs.has_value());
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
            rows << qMakePair(rs->text("EventCode"), rs->isNull("EventCodeGroupID"));
    };
    const qint64 known = station::appendEvent(a, ev("01", 4));
    f.tick();
    EXPECT_EQ(rows, (QList<QPair<QString, bool>>{{"EE", true}, {"01", false}}));
    EXPECT_EQ(f.db().NumberofEvents(1), known);
    EXPECT_EQ(f.server->GetEventDescription("EE"), "Unknown event code EE");

    // A Chinese installation whose database has no Chinese descriptions:
    // the next events are described as the tables are then.
    const QString ordinary = f.server->GetEventDescription("01");
    f.shell.chinese = true;
    runSql(a, "DELETE FROM EventCodesCH WHERE EventCodeID = '01'");
    station::appendEvent(a, ev("01", 4));
    f.tick();
    EXPECT_EQ(f.server->GetEventDescription("01"), ordinary);
    runSql(a, "DROP TABLE EventCodesCH");
    station::appendEvent(a, ev("01", 4));
    f.tick();
    EXPECT_EQ(f.server->GetEventDescription("01"), ordinary);
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
}

} // namespace
