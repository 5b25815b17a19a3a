#include "DataFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <tuple>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Two stations, A in use and B watched; the main window's hand-over fetches
// what the poll counted, as the current events window does.
class PollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = f.station("a", withEvents(20));
        b = f.station("b", withEvents(20));
        f.addProfile("Mill A", a);
        f.addProfile("Mill B", b);
        f.useProfile(1);
        // Each lives on another computer: A's folder is a share of "milla",
        // B's of "millb".
        for (const auto& [folder, host, address] : {std::tuple{a, "milla", "10.9.9.8"}, std::tuple{b, "millb", "10.9.9.9"}}) {
            ShareInfo share;
            share.network = true;
            share.host = host;
            share.uncName = QStringLiteral("//%1/station").arg(host);
            f.network.shares[folder] = share;
            f.network.hosts[host] = address;
        }
        f.start();
        ASSERT_EQ(f.db().hostAddress(1), "10.9.9.8");
        ASSERT_EQ(f.db().hostAddress(2), "10.9.9.9");
        ASSERT_EQ(f.db().sharePath(2), "//millb/station");
        ASSERT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
        f.shell.onAdvance = [this] {
            auto rs = f.db().GetCurrentEvents(f.shell.newEventCount);
            ASSERT_TRUE(rs.has_value());
            for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
                delivered << rs->intValue("BVEventID");
        };
    }

    DataFixture f;
    QString a, b;
    QList<qint64> delivered;
};

TEST_F(PollTest, NewEventsOfTheProfileInUseAreHandedOverOnceInOrder)
{
    // The twenty events already in the table only set the starting point.
    f.tick();
    EXPECT_TRUE(delivered.isEmpty()) << "existing events are not new";
    const qint64 e1 = station::appendEvent(a, ev("01", 3));
    const qint64 e2 = station::appendEvent(a, ev("05"));
    const qint64 e3 = station::appendEvent(a, ev("1C", 5));
    f.tick();
    EXPECT_EQ(delivered, (QList<qint64>{e1, e2, e3}));
    // Three rows found in one tick make one hand-over with a count of 3, not three hand-overs of
    // one.
    EXPECT_EQ(f.shell.countsSeen, QList<int>{3});
    EXPECT_EQ(f.shell.newEventCount, 0);
    // NumberofEvents() gives the id of the last event seen, which the next poll goes on from.
    EXPECT_EQ(f.db().NumberofEvents(1), e3);
    f.tick();
    EXPECT_EQ(delivered.size(), 3) << "nothing is handed over twice";
}

TEST_F(PollTest, RowsAppendedDuringTheTickAreNeitherDroppedNorRepeated)
{
    f.tick();
    const qint64 e1 = station::appendEvent(a, ev("01", 1));
    const qint64 e2 = station::appendEvent(a, ev("01", 2));
    qint64 late = 0;
    // This replaces the hand-over from SetUp(). The extra row is written after the poll has
    // counted 2 but before the fetch; `late` keeps it from being written again at the next tick.
    f.shell.onAdvance = [&] {
        // The station writes while the window fetches.
        if (!late)
            late = station::appendEvent(a, ev("01", 7));
        auto rs = f.db().GetCurrentEvents(f.shell.newEventCount);
        ASSERT_TRUE(rs.has_value());
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
            delivered << rs->intValue("BVEventID");
    };
    f.tick();
    // Taking the newest two rows would give e2 and the late one and lose e1. The fetch has to stop
    // at the last id the poll counted, which leaves the late row for the next tick.
    EXPECT_EQ(delivered, (QList<qint64>{e1, e2}));
    f.tick();
    EXPECT_EQ(delivered, (QList<qint64>{e1, e2, late}));
    f.tick();
    EXPECT_EQ(delivered.size(), 3);
}

TEST_F(PollTest, AReloadShowsOnlyWhatThePollHasSeen)
{
    f.tick();
    const qint64 seen = f.db().NumberofEvents(1);
    // No tick follows this row before the reload, so the five rows asked for must end at the last
    // event seen and not at this one.
    const qint64 unseen = station::appendEvent(a, ev("01", 4));
    auto rs = f.db().GetCurrentEvents(5);
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 5);
    rs->MoveLast();
    EXPECT_EQ(rs->intValue("BVEventID"), seen);
    // The reload must not move the poll's own mark, or this event would never be handed over.
    f.tick();
    EXPECT_EQ(delivered, QList<qint64>{unseen});
}

TEST_F(PollTest, OtherProfileEventsAreReportedInOrder)
{
    using S = ProfileStatus;
    struct Case {
        std::vector<const char*> codes;
        QList<S> found;
    };
    // Both events of a pair are found in a single tick. The first two cases hold the same codes in
    // opposite order and must end differently, in normal and in alarm, so sorting or merging the
    // reports would fail here.
    const Case cases[] = {
        {{"01", "05"}, {S::Alarm, S::Normal}},
        {{"05", "01"}, {S::Normal, S::Alarm}},
        {{"1C"}, {}},
        {{"2A"}, {S::Trouble}},
        {{"01", "44"}, {S::Alarm, S::Trouble}},
        {{"7E"}, {S::Trouble}},
        {{"7F"}, {}},
    };
    for (const Case& c : cases) {
        // Statuses pile up in the fake window, so they are emptied to let each case see only its
        // own.
        f.shell.statuses.clear();
        for (const char* code : c.codes)
            station::appendEvent(b, ev(code, 2));
        f.tick();
        EXPECT_EQ(f.shell.eventStatuses(2), c.found) << c.codes.front();
        EXPECT_TRUE(f.shell.eventStatuses(1).isEmpty());
    }
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

TEST_F(PollTest, EventsRaisedDuringAnOutageAreReportedWhenTheShareReturns)
{
    f.tick();
    // Silencing the addresses stops the echoes only; the database files stay writable, so the
    // stations can go on recording below.
    f.network.silent << f.db().hostAddress(1) << f.db().hostAddress(2);
    f.tick();
    EXPECT_EQ(f.shell.lastStatus(1), ProfileStatus::Unreachable);
    EXPECT_EQ(f.shell.lastStatus(2), ProfileStatus::Unreachable);
    EXPECT_FALSE(f.server->GetNetShareConnection(1));

    // Both rows arrive while their profiles count as unreachable. They are found later because an
    // outage leaves the last id seen where it was.
    const qint64 alarm = station::appendEvent(a, ev("01", 9));
    station::appendEvent(b, ev("01", 3));
    f.network.silent.clear();
    // Unreachable profiles are re-tested on every sixth status call, the
    // counter shared by both.
    for (int i = 0; i < 12 && delivered.isEmpty(); ++i)
        f.tick();
    EXPECT_EQ(delivered, QList<qint64>{alarm});
    EXPECT_EQ(f.shell.lastStatus(1), ProfileStatus::Reachable);
    // The loop above ends as soon as A has delivered, so B gets more ticks to catch up. They also
    // show that nothing is repeated: the statuses were never cleared, and the whole test must hold
    // exactly one alarm for B.
    for (int i = 0; i < 6; ++i)
        f.tick();
    EXPECT_EQ(f.shell.eventStatuses(2), QList<ProfileStatus>{ProfileStatus::Alarm});
    EXPECT_EQ(delivered, QList<qint64>{alarm});
}

TEST_F(PollTest, AReplacedDatabaseStartsAgainFromItsMaximum)
{
    f.tick();
    // The station's database is replaced by a fresh one with fewer events.
    station::CreateOptions fewer;
    fewer.events = 3;
    const QString fresh = f.station("fresh", fewer);
    // QFile::copy() does not overwrite an existing file, so the old database has to go first.
    QFile::remove(a + "/brandvale.mdb");
    ASSERT_TRUE(QFile::copy(fresh + "/brandvale.mdb", a + "/brandvale.mdb"));
    f.db().ConnectDatabase();
    // The workers answer after ConnectDatabase() has returned, so the new maximum can be read only
    // once they have settled.
    f.settle();
    // The mark drops from the old table's twenty events to 3. Were the old one kept, the next row,
    // with its lower id, would pass for one already seen.
    EXPECT_EQ(f.db().NumberofEvents(1), 3);
    const qint64 next = station::appendEvent(a, ev("01", 1));
    f.tick();
    EXPECT_EQ(delivered, QList<qint64>{next});
}

TEST_F(PollTest, NoProfileInUseTouchesNoDatabase)
{
    // Index 0 means that no profile is in use. Both profiles are still in the list, yet the tick
    // must send no echo to either of them.
    f.db().CurrentIndex = 0;
    f.db().ProfileName = "No Profiles Selected";
    // Starting the fixture may have sent echoes of its own; only those of the tick below count.
    f.network.pings.clear();
    station::appendEvent(a, ev("01", 1));
    f.tick();
    EXPECT_EQ(f.shell.networkProfileName, "No Profiles Selected");
    EXPECT_TRUE(f.network.pings.isEmpty());
    EXPECT_TRUE(f.shell.countsSeen.isEmpty());
}

TEST_F(PollTest, NetworkDownAndBack)
{
    // This takes down the network as a whole rather than single hosts, and both profiles must turn
    // unreachable with it.
    f.network.alive = false;
    f.tick();
    EXPECT_FALSE(f.server->NetworkAlive);
    EXPECT_FALSE(f.shell.networkAlive);
    EXPECT_EQ(f.shell.lastStatus(1), ProfileStatus::Unreachable);
    EXPECT_EQ(f.shell.lastStatus(2), ProfileStatus::Unreachable);
    f.network.alive = true;
    f.network.pings.clear();
    // Several ticks are allowed for recovery; the test fixes the final state, not the tick at
    // which it is reached.
    for (int i = 0; i < 12; ++i)
        f.tick();
    EXPECT_TRUE(f.shell.networkAlive);
    EXPECT_EQ(f.shell.networkProfileName, "Mill A");
    EXPECT_TRUE(f.server->GetNetShareConnection(1));
    EXPECT_TRUE(f.server->GetNetShareConnection(2));
    EXPECT_EQ(f.shell.lastStatus(1), ProfileStatus::Reachable);
}

TEST_F(PollTest, UnreachableProfilesAreEchoedAtEveryTick)
{
    f.tick();
    f.network.silent << "10.9.9.8"
                     << "10.9.9.9";
    f.tick();
    ASSERT_FALSE(f.server->GetNetShareConnection(1));
    ASSERT_FALSE(f.server->GetNetShareConnection(2));
    f.network.pings.clear();
    for (int i = 0; i < 3; ++i)
        f.tick();
    EXPECT_EQ(f.network.pings.count("10.9.9.8"), 3);
    EXPECT_EQ(f.network.pings.count("10.9.9.9"), 3);
    f.network.silent.clear();
    f.tick();
    EXPECT_TRUE(f.server->GetNetShareConnection(1));
    EXPECT_TRUE(f.server->GetNetShareConnection(2));
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Normal);
}

TEST_F(PollTest, StationReportingNoCommunicationKeepsItsEvents)
{
    f.tick();
    // The host still answers its echo here. It is the station's own record that says communication
    // is lost, and that alone must make the profile unreachable and hold back its events.
    station::setCommunication(a, false);
    const qint64 e = station::appendEvent(a, ev("01", 2));
    f.tick();
    EXPECT_EQ(f.shell.lastStatus(1), ProfileStatus::Unreachable);
    EXPECT_TRUE(delivered.isEmpty());
    station::setCommunication(a, true);
    // The loop stops at the first delivery, so the comparison shows that the held event came once
    // and was not dropped.
    for (int i = 0; i < 6 && delivered.isEmpty(); ++i)
        f.tick();
    EXPECT_EQ(delivered, QList<qint64>{e});
}

TEST(PollEmpty, FirstEventOfAnEmptyTableIsFetched)
{
    DataFixture f;
    station::CreateOptions empty;
    empty.empty = true;
    const QString a = f.station("a", empty);
    f.addProfile("A", a);
    f.useProfile(1);
    f.start();
    // An empty table has no highest id, so the mark starts at 0 and the first row must count as
    // newer than that.
    EXPECT_EQ(f.db().NumberofEvents(1), 0);
    QList<qint64> got;
    f.shell.onAdvance = [&] {
        auto rs = f.db().GetCurrentEvents(f.shell.newEventCount);
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
            got << rs->intValue(0);
    };
    // A tick over the empty table must hand over nothing and leave the mark usable for the row
    // that follows.
    f.tick();
    EXPECT_TRUE(got.isEmpty());
    const qint64 first = station::appendEvent(a, ev("01", 1));
    f.tick();
    EXPECT_EQ(got, QList<qint64>{first});
}

} // namespace

namespace {

// Runs the event loop until `done` holds (`limitMs` only keeps a fault from
// hanging the test).
void runUntil(const std::function<bool()>& done, int limitMs)
{
    // The caller is not told whether the condition or the time limit ended the loop, so each use
    // checks the state afterwards. With a condition that never holds this is a plain wait that
    // keeps events running.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

TEST_F(PollTest, EchoesAreAwaitedOnTheEventLoopAndEachStationStepsWhenItsAnswerIsKnown)
{
    f.tick();
    f.network.deferred = true;
    f.db().MaxPing = 1000;
    // A (in use) has gone silent; B raises an alarm.
    f.network.silent << "10.9.9.8";
    station::appendEvent(b, ev("01", 4));
    f.network.pings.clear();

    // A mark set just before the tick, a little short of A's time-out: it
    // falls due before A's echo ends, whatever the tick takes.
    bool markPassed = false, aPendingAtMark = false;
    QTimer::singleShot(900, [&] {
        markPassed = true;
        aPendingAtMark = f.server->tickInProgress() && f.server->GetNetShareConnection(1) && f.shell.shownStatus(1) != ProfileStatus::Unreachable;
    });
    f.tickNoWait();
    EXPECT_EQ(f.network.echoesOut, 2) << "the tick does not wait for echoes";
    EXPECT_EQ(f.network.pings, (QStringList{"10.9.9.8", "10.9.9.9"})) << "both echoes go out at once";
    EXPECT_TRUE(f.server->tickInProgress());
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Normal) << "B steps when its answer arrives";

    // B's alarm shows as soon as B answers, while A's echo is still out.
    runUntil([&] { return f.shell.shownStatus(2) == ProfileStatus::Alarm; }, 3000);
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Alarm);
    EXPECT_TRUE(f.server->tickInProgress());
    EXPECT_EQ(f.network.echoesOut, 1);
    EXPECT_TRUE(f.server->GetNetShareConnection(1)) << "A's state is unchanged until its time-out";
    EXPECT_NE(f.shell.shownStatus(1), ProfileStatus::Unreachable);

    // A tick that falls due while A's echo is out leaves A alone; B, which
    // answered, is echoed again.
    f.tickNoWait();
    EXPECT_EQ(f.network.pings, (QStringList{"10.9.9.8", "10.9.9.9", "10.9.9.9"}));

    runUntil([&] { return !f.server->tickInProgress(); }, 3000);
    EXPECT_TRUE(markPassed);
    EXPECT_TRUE(aPendingAtMark) << "A's step waits for its whole time-out";
    EXPECT_FALSE(f.server->tickInProgress());
    EXPECT_FALSE(f.server->GetNetShareConnection(1));
    EXPECT_EQ(f.shell.shownStatus(1), ProfileStatus::Unreachable);
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();

    // The next tick echoes both again; A comes back and is watched again.
    f.network.silent.clear();
    const qint64 e = station::appendEvent(a, ev("05"));
    f.tickNoWait();
    EXPECT_EQ(f.network.pings.size(), 5);
    runUntil([&] { return !f.server->tickInProgress(); }, 3000);
    EXPECT_TRUE(f.server->GetNetShareConnection(1));
    EXPECT_EQ(f.shell.shownStatus(1), ProfileStatus::Normal);
    f.tickNoWait();
    runUntil([&] { return !f.server->tickInProgress(); }, 3000);
    EXPECT_FALSE(delivered.isEmpty());
    EXPECT_EQ(f.db().NumberofEvents(1), e);
}

TEST_F(PollTest, APollReleasedWithEchoesOutGetsNoAnswers)
{
    f.network.deferred = true;
    f.network.silent << "10.9.9.8"
                     << "10.9.9.9";
    f.db().MaxPing = 50;
    f.tickNoWait();
    ASSERT_TRUE(f.server->tickInProgress());
    f.server.reset();
    runUntil([] { return false; }, 150);
    // The time-outs passed without anything reaching the released poll.
    EXPECT_EQ(f.shell.shownStatus(1), ProfileStatus::Normal);
    EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Normal);
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

TEST(PollLateAnswers, AnAnswerThatComesBackAfterItsProfileLeftTheListChangesNothing)
{
    // A (in use, this computer: never echoed), B (silent) and C (answers); B is removed
    // while the echoes are out, in the program (as Manage Profiles does) or
    // by another program changing the settings file.
    enum class Removed { InTheProgram,
                         ByAnotherProgram };
    for (Removed how : {Removed::InTheProgram, Removed::ByAnotherProgram}) {
        SCOPED_TRACE(int(how));
        DataFixture f;
        const QString a = f.station("a", withEvents(5));
        const QString b = f.station("b", withEvents(5));
        const QString c = f.station("c", withEvents(5));
        f.addProfile("Mill A", a);
        f.addProfile("Mill B", b);
        f.addProfile("Mill C", c);
        f.useProfile(1);
        for (const auto& [folder, host, address] : {std::tuple{b, "millb", "10.9.9.9"}, std::tuple{c, "millc", "10.9.9.10"}}) {
            ShareInfo share;
            share.network = true;
            share.host = host;
            share.uncName = QStringLiteral("//%1/station").arg(host);
            f.network.shares[folder] = share;
            f.network.hosts[host] = address;
        }
        f.network.silent << "10.9.9.9";
        f.start();
        f.tick();
        ASSERT_EQ(f.shell.lastStatus(2), ProfileStatus::Unreachable);
        f.network.silent.clear(); // B's next answer: a time-out, held back
        f.network.silent << "10.9.9.9";
        f.network.holdAnswers = true;
        f.tickNoWait();
        ASSERT_EQ(f.network.held.size(), 2u);
        ASSERT_TRUE(f.server->tickInProgress());

        f.platform.settings->deleteKey(QStringLiteral("Profiles"), QStringLiteral("Mill B"));
        if (how == Removed::InTheProgram)
            f.db().ConnectDatabase();
        f.shell.statuses.clear();
        const bool cShare = f.server->GetNetShareConnection(2);
        f.network.silent.clear(); // C, now second, answers
        station::appendEvent(c, ev("01", 2));
        f.network.releaseHeld();
        f.settle();

        // A steps; B's time-out does not reach C in slot 2, and C's answer
        // does not reach slot 3, past the list.
        EXPECT_EQ(f.shell.statuses.count(1), 1u);
        EXPECT_EQ(f.shell.statuses.count(2), 0u) << "slot 2 got a late answer";
        EXPECT_EQ(f.shell.statuses.count(3), 0u) << "slot 3 got a late answer";
        EXPECT_EQ(f.server->GetNetShareConnection(2), cShare);
        EXPECT_FALSE(f.server->tickInProgress()) << "the poll goes on";
        EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();

        if (how == Removed::InTheProgram) {
            // The next tick watches C in slot 2: its alarm shows there.
            f.network.holdAnswers = false;
            f.tick();
            EXPECT_FALSE(f.server->tickInProgress());
            EXPECT_EQ(f.shell.shownStatus(2), ProfileStatus::Alarm);
            EXPECT_EQ(f.shell.statuses.count(3), 0u);
        }
    }
}
