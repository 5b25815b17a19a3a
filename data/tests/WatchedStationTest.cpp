// One object per watched station: a poll tick asks each station once and
// gets its result, whatever the others do, and a station whose folder is on
// this computer is never echoed.
#include "DataFixture.h"
#include "platform/NetworkProbe.h"
#include "platform/testing/Fakes.h"
#include "tests/share/HungShare.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace tarn;
using namespace tarn::testing;
using Health = ShellHooks::StationHealth;

namespace {

void serveFrom(DataFixture& f, const QString& folder, const QString& host, const QString& address)
{
    ShareInfo share;
    share.network = true;
    share.host = host;
    share.uncName = QStringLiteral("//%1/station").arg(host);
    f.network.shares[folder] = share;
    f.network.hosts[host] = address;
}

Health healthOf(const DataFixture& f, int slot)
{
    auto it = f.shell.health.find(slot);
    return it == f.shell.health.end() ? Health::Working : it->second;
}

} // namespace

// Six stations: 1 (in use) and 6 on this computer, 2 on a share that hangs,
// 3 with a damaged database, 4 on a share that answers, 5 on a computer
// that does not answer its echo. Every tick the working ones deliver, in the
// same tick, while 2 is stuck and 3 and 5 fail.
TEST(WatchedStationTest, SixStationsOneStuckOneDamagedOneSilentTheOthersDeliverEveryTick)
{
    DataFixture f;
    QStringList folders;
    for (const char* name : {"one", "two", "three", "four", "five", "six"})
        folders << f.station(QString::fromLatin1(name), withEvents(10));
    for (int k = 0; k < 6; ++k)
        f.addProfile(QStringLiteral("Mill %1").arg(k + 1), folders[k]);
    f.useProfile(1);
    serveFrom(f, folders[1], "mill2", "10.9.9.2");
    serveFrom(f, folders[2], "mill3", "10.9.9.3");
    serveFrom(f, folders[3], "mill4", "10.9.9.4");
    serveFrom(f, folders[4], "mill5", "10.9.9.5");
    {
        QFile damaged(folders[2] + "/brandvale.mdb");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(4096, '\x9c'));
    }
    auto share = std::make_unique<HungShare>(folders[1]);
    f.start();
    QList<qint64> delivered;
    f.shell.onAdvance = [&] {
        auto rs = f.db().GetCurrentEvents(f.shell.newEventCount);
        ASSERT_TRUE(rs.has_value());
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
            delivered << rs->intValue("BVEventID");
    };
    f.tick();
    f.network.silent << "10.9.9.5";
    share->hang();
    f.tickPast(2);
    ASSERT_TRUE(share->waitUntilHeld()) << "station 2's worker did not reach its share";

    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        f.clock.current = f.clock.current.addMSecs(1000);
        const qint64 e = station::appendEvent(folders[0], ev("01", 1 + i));
        const qsizetype alarms4 = f.shell.eventStatuses(4).size();
        const qsizetype alarms6 = f.shell.eventStatuses(6).size();
        {
            HungShare::StationSide side;
            for (int k : {1, 3, 4, 5}) // not the damaged one
                station::appendEvent(folders[k], ev("01", 2));
        }
        f.tickPast(2);
        ASSERT_FALSE(delivered.isEmpty());
        EXPECT_EQ(delivered.last(), e);
        EXPECT_EQ(f.shell.eventStatuses(4).size(), alarms4 + 1);
        EXPECT_EQ(f.shell.eventStatuses(6).size(), alarms6 + 1);
        EXPECT_EQ(f.shell.lastStatus(5), ProfileStatus::Unreachable);
        EXPECT_EQ(healthOf(f, 3), Health::Fault);
    }
    EXPECT_EQ(healthOf(f, 2), Health::NotAnswering);
    for (int k : {1, 4, 5, 6})
        EXPECT_EQ(healthOf(f, k), Health::Working) << k;
    // One box for the damaged database, one for the stuck station.
    const QStringList texts = f.prompt.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join("|").toStdString();
    EXPECT_EQ(texts.filter("cannot be used").size(), 1);
    EXPECT_EQ(texts.filter("The station of Mill 2 (" + folders[1] + ") is not answering").size(), 1);

    // Answering again, station 2's events since it hung arrive once.
    const qsizetype alarms2 = f.shell.eventStatuses(2).size();
    share->release();
    f.settle();
    f.tick();
    f.tick();
    EXPECT_EQ(f.shell.eventStatuses(2).size(), alarms2 + 5);
    EXPECT_EQ(healthOf(f, 2), Health::Working);
    EXPECT_EQ(share->windowThreadRequests(), 0) << "the window thread touched station 2's folder";
    f.server.reset();
}

// A folder on a disk of this computer is served by this computer: nothing
// is echoed for it, whatever this computer's own address does, and its
// events arrive at every tick. The station on a share is echoed each tick.
TEST(WatchedStationTest, AStationOnThisComputerIsNeverEchoed)
{
    struct Case {
        const char* name;
        QString ownAddress; // what the name service gives for this computer
        bool ownAddressSilent;
        bool deferredEchoes;
    };
    const Case cases[] = {
        {"own address answers", "127.0.0.1", false, false},
        {"own address silent", "127.0.0.1", true, false},
        {"no own address", "", false, false},
        {"echoes answered later", "127.0.0.1", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFixture f;
        const QString local = f.station("local", withEvents(5));
        const QString remote = f.station("remote", withEvents(5));
        f.addProfile("Here", local);
        f.addProfile("There", remote);
        f.useProfile(1);
        serveFrom(f, remote, "there", "10.9.9.9");
        f.network.ownAddress = c.ownAddress;
        f.network.deferred = c.deferredEchoes;
        if (c.ownAddressSilent)
            f.network.silent << c.ownAddress;
        f.start();
        QList<int> counts;
        f.shell.onAdvance = [&] { counts << f.shell.newEventCount; };
        f.tick();
        f.network.pings.clear();
        for (int i = 0; i < 3; ++i) {
            station::appendEvent(local, ev("01", 1));
            f.tick();
        }
        EXPECT_EQ(f.network.pings, (QStringList{"10.9.9.9", "10.9.9.9", "10.9.9.9"}));
        EXPECT_EQ(counts, (QList<int>{1, 1, 1}));
        EXPECT_TRUE(f.server->GetNetShareConnection(1));
        EXPECT_EQ(f.shell.lastStatus(1), ProfileStatus::Reachable);
        EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
    }
}
