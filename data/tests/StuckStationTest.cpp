// A station whose share hangs: its worker is stuck inside a read of the
// station's own driver (tests/share/HungShare.h). The station shows as not
// answering after 3 s, said once per outage; the other stations are polled
// and deliver as usual; once the share answers, every event recorded
// meanwhile arrives once, in order; nobody waits for the stuck worker and no
// second reader is started on its folder.
#include "DataFixture.h"
#include "data/StationWorker.h"
#include "platform/NetworkProbe.h"
#include "platform/testing/Fakes.h"
#include "tests/share/HungShare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarn;
using namespace tarn::testing;
using Health = ShellHooks::StationHealth;

namespace {

QString notAnsweringText(const QString& name, const QString& folder)
{
    return QStringLiteral("The station of %1 (%2) is not answering: its folder does not respond.\r\n"
                          "The other stations are watched as usual; its events are shown as soon as it answers again.")
        .arg(name, folder);
}

// A in use, B and C watched, each station on a computer of its own; the
// share of `hungFolder` can be made to hang.
class StuckStationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = f.station("a", withEvents(20));
        b = f.station("b", withEvents(20));
        c = f.station("c", withEvents(20));
        f.addProfile("Mill A", a);
        f.addProfile("Mill B", b);
        f.addProfile("Mill C", c);
        f.useProfile(1);
        int n = 1;
        for (const auto& [folder, host] : {std::pair{a, "milla"}, std::pair{b, "millb"}, std::pair{c, "millc"}}) {
            ShareInfo share;
            share.network = true;
            share.host = host;
            share.uncName = QStringLiteral("//%1/station").arg(host);
            f.network.shares[folder] = share;
            f.network.hosts[host] = QStringLiteral("10.9.9.%1").arg(n++);
        }
    }
    // Starts the program with the share of `folder` able to hang.
    void start(const QString& folder)
    {
        share = std::make_unique<HungShare>(folder);
        f.start();
        f.shell.onAdvance = [this] {
            auto rs = f.db().GetCurrentEvents(f.shell.newEventCount);
            ASSERT_TRUE(rs.has_value());
            for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
                delivered << rs->intValue("BVEventID");
        };
        f.tick();
        ASSERT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
    }
    void TearDown() override
    {
        if (share) {
            share->release();
            f.settle();
            EXPECT_EQ(share->windowThreadRequests(), 0) << "the window thread touched the station's folder";
        }
        f.server.reset();
        share.reset();
    }
    // The station records an event in its own folder (not over the share).
    qint64 record(const QString& folder, const char* code, std::optional<int> zone = std::nullopt)
    {
        HungShare::StationSide station;
        return station::appendEvent(folder, ev(code, zone));
    }
    void later(int ms) { f.clock.current = f.clock.current.addMSecs(ms); }
    Health healthOf(int slot) const
    {
        auto it = f.shell.health.find(slot);
        return it == f.shell.health.end() ? Health::Working : it->second;
    }
    // The share hangs; the next tick's step of `slot` gets stuck in it.
    void hangAtNextTick(int slot)
    {
        share->hang();
        f.tickPast(slot);
        ASSERT_TRUE(share->waitUntilHeld()) << "the worker did not reach the share";
        ASSERT_TRUE(f.db().stepOutstanding(slot));
    }
    // A tick in which the station in use (A) and C each record an event: A's
    // reaches the list, C's its button.
    void tickWithOthersRecording(int stuck, const QString& inUse)
    {
        const qint64 e = record(inUse, "1C", 2);
        record(c, "2A", 3);
        const qsizetype troubles = f.shell.eventStatuses(3).size();
        f.tickPast(stuck);
        ASSERT_FALSE(delivered.isEmpty());
        EXPECT_EQ(delivered.last(), e);
        EXPECT_EQ(f.shell.eventStatuses(3).size(), troubles + 1);
    }

    DataFixture f;
    QString a, b, c;
    std::unique_ptr<HungShare> share;
    QList<qint64> delivered;
};

TEST_F(StuckStationTest, AWatchedStationNotAnsweringIsSaidOnceWhileTheOthersGoOn)
{
    start(b);
    hangAtNextTick(2);
    // Owed for less than 3 s: nothing is said yet.
    for (int ms : {1000, 1000, 999}) {
        later(ms);
        tickWithOthersRecording(2, a);
        EXPECT_EQ(healthOf(2), Health::Working);
    }
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
    later(1);
    tickWithOthersRecording(2, a);
    EXPECT_EQ(healthOf(2), Health::NotAnswering);
    EXPECT_EQ(healthOf(1), Health::Working);
    EXPECT_EQ(healthOf(3), Health::Working);
    ASSERT_EQ(f.prompt.texts(), QStringList{notAnsweringText("Mill B", b)});
    EXPECT_FALSE(f.prompt.shown[0].modal);
    EXPECT_EQ(f.prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(f.server->GetNetShareConnection(2));

    // While it hangs B records an alarm, a trouble and a reset; it is asked
    // nothing more (not even echoed), and nothing more is said.
    const qsizetype echoes = f.network.pings.count("10.9.9.2");
    const char* codes[] = {"01", "2A", "05"};
    for (const char* code : codes) {
        record(b, code, 7);
        later(1000);
        tickWithOthersRecording(2, a);
    }
    EXPECT_EQ(f.network.pings.count("10.9.9.2"), echoes);
    EXPECT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(share->held(), 1);
    EXPECT_EQ(share->opened(), 1) << "a second reader was started on B's folder";
    EXPECT_TRUE(f.shell.eventStatuses(2).isEmpty());

    // Answering again: what B recorded meanwhile arrives once, in order.
    share->release();
    f.settle();
    f.tick();
    f.tick();
    EXPECT_EQ(f.shell.eventStatuses(2), (QList<ProfileStatus>{ProfileStatus::Alarm, ProfileStatus::Trouble, ProfileStatus::Normal}));
    EXPECT_EQ(healthOf(2), Health::Working);
    EXPECT_TRUE(f.server->GetNetShareConnection(2));
    EXPECT_EQ(share->mostOpenAtOnce(), 1);

    // One message per outage: hanging again before B has worked for 30 s in
    // a row shows it again but says nothing; after 30 s it is said again.
    later(10000);
    f.tick();
    hangAtNextTick(2);
    later(3000);
    f.tickPast(2);
    EXPECT_EQ(healthOf(2), Health::NotAnswering);
    EXPECT_EQ(f.prompt.shown.size(), 1);
    share->release();
    f.settle();
    for (int s = 0; s <= 30; s += 10) {
        f.tick();
        later(10000);
    }
    EXPECT_EQ(healthOf(2), Health::Working);
    hangAtNextTick(2);
    later(3000);
    f.tickPast(2);
    EXPECT_EQ(f.prompt.texts(), (QStringList{notAnsweringText("Mill B", b), notAnsweringText("Mill B", b)}));
}

TEST_F(StuckStationTest, TheStationInUseHangsAndItsEventsArriveOnceInOrderWhenItAnswers)
{
    start(a);
    const qint64 before = record(a, "05");
    hangAtNextTick(1);
    QList<qint64> meanwhile;
    for (int i = 0; i < 5; ++i) {
        meanwhile << record(a, i % 2 ? "01" : "2A", 1 + i);
        const qsizetype troubles = f.shell.eventStatuses(3).size();
        record(c, "2A", 4);
        later(1000);
        f.tickPast(1);
        EXPECT_EQ(f.shell.eventStatuses(3).size(), troubles + 1) << "C is polled while A hangs";
    }
    EXPECT_EQ(healthOf(1), Health::NotAnswering);
    EXPECT_EQ(f.prompt.texts(), QStringList{notAnsweringText("Mill A", a)});
    EXPECT_TRUE(delivered.isEmpty());

    share->release();
    f.settle();
    f.tick();
    f.tick();
    EXPECT_EQ(delivered, QList<qint64>{before} + meanwhile);
    EXPECT_EQ(healthOf(1), Health::Working);
    EXPECT_EQ(f.db().NumberofEvents(1), meanwhile.last());
}

TEST_F(StuckStationTest, ClosingLeavesAStuckWorkerToEndByItself)
{
    start(b);
    hangAtNextTick(2);
    later(3000);
    f.tickPast(2);
    ASSERT_EQ(healthOf(2), Health::NotAnswering);
    // The facade goes (File > Exit, the main window closed) while B's worker
    // is still inside its read: nobody waits for it.
    f.server.reset();
    EXPECT_EQ(share->held(), 1) << "the worker was waited for";
    EXPECT_EQ(share->openNow(), 1);
    // As the program ends, the files the stuck worker holds in B's folder
    // are let go of (the kernel would close them after the last thread, in a
    // wait on the share that nothing interrupts), while the share still hangs.
    const auto filesUnderB = [&] {
        QStringList files;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget().startsWith(b + '/'))
                files << fd.symLinkTarget();
        return files;
    };
    const qsizetype held = filesUnderB().size();
    ASSERT_GT(held, 0);
    EXPECT_EQ(StationWorker::letGoOfStuckFiles(), held);
    EXPECT_EQ(share->held(), 1);
    EXPECT_EQ(filesUnderB(), QStringList());
    // Once the share answers, it ends by itself and closes its connection.
    share->release();
    EXPECT_TRUE(share->waitUntilClosed());
    EXPECT_EQ(StationWorker::letGoOfStuckFiles(), 0) << "a worker that ended is still counted as stuck";
}

TEST_F(StuckStationTest, NoSecondReaderIsStartedOnAStuckStation)
{
    start(b);
    hangAtNextTick(2);
    later(3000);
    f.tickPast(2);
    ASSERT_EQ(healthOf(2), Health::NotAnswering);
    const qint64 e1 = record(b, "01", 5);

    // The profile list read again (a profile added or deleted elsewhere).
    f.db().ConnectDatabase();
    f.tickPast(2);
    EXPECT_EQ(share->opened(), 1);
    EXPECT_EQ(healthOf(2), Health::NotAnswering);

    // Mill A deleted: B moves to slot 1 and becomes the profile in use; it
    // keeps its stuck worker and shows as not answering there.
    f.settings->deleteKey("Profiles", "Mill A");
    f.db().ConnectDatabase();
    f.tickPast(1);
    EXPECT_EQ(f.db().ProfileName, "Mill B");
    EXPECT_EQ(share->opened(), 1) << "a second reader was started on B's folder";
    EXPECT_EQ(healthOf(1), Health::NotAnswering);
    EXPECT_EQ(healthOf(2), Health::Working) << "C, now in slot 2, does not inherit B's state";
    EXPECT_EQ(f.prompt.shown.size(), 1);
    const qint64 e2 = record(b, "2A", 6);

    // Answering again: the queued opens run one after another on the one
    // worker; B's events recorded meanwhile reach the list once, in order.
    share->release();
    f.settle();
    const qint64 e3 = record(b, "05");
    f.tick();
    f.tick();
    EXPECT_EQ(share->mostOpenAtOnce(), 1);
    EXPECT_EQ(healthOf(1), Health::Working);
    EXPECT_EQ(delivered, (QList<qint64>{e1, e2, e3}));
}

} // namespace

namespace {

TEST_F(StuckStationTest, AFaultAndAHangOfTheSameOutageGiveOneBox)
{
    start(a);
    // A's database goes away for a moment: said once.
    ASSERT_TRUE(QFile::rename(a + "/brandvale.mdb", a + "/away.mdb"));
    f.tick();
    ASSERT_EQ(f.prompt.texts(), QStringList{"Unable to connect to Database at location: \r" + a + "/brandvale.mdb"});
    ASSERT_TRUE(QFile::rename(a + "/away.mdb", a + "/brandvale.mdb"));
    later(5000);
    f.tick();
    // Then its share hangs, before A has worked for 30 s: the same outage.
    hangAtNextTick(1);
    later(3000);
    f.tickPast(1);
    EXPECT_EQ(healthOf(1), Health::NotAnswering);
    EXPECT_EQ(f.prompt.shown.size(), 1) << f.prompt.texts().join("|").toStdString();
}

} // namespace

namespace {

// A station's TarnConfig.xml that hangs (a pipe with no writer yet stands
// for a share that does not answer): its worker waits in the read, and
// another station's configuration is read meanwhile all the same.
TEST(StuckConfigurationTest, AStationStuckReadingItsConfigurationHoldsNoOtherStationsRead)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(3));
    const QString b = f.station("b", withEvents(3));
    const QString config = a + "/TarnConfig.xml";
    QFile original(config);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    ASSERT_TRUE(QFile::remove(config));
    ASSERT_EQ(::mkfifo(QFile::encodeName(config).constData(), 0600), 0);

    FakeNetworkProbe network;
    const auto setupOf = [](const QString& folder) {
        StationSetup setup;
        setup.folder = folder;
        setup.maskTable = QStringLiteral("Mask_Stuck");
        return setup;
    };
    StationReport reportA;
    std::thread readerA([&] {
        StationWatch watch(network, setupOf(a));
        reportA = watch.setUp(true, QDateTime::currentDateTimeUtc());
    });
    // A's worker is inside the read once the pipe has a reader; the write
    // end opened here keeps it waiting for the bytes.
    int writer = -1;
    while ((writer = ::open(QFile::encodeName(config).constData(), O_WRONLY | O_NONBLOCK)) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    StationWatch watchB(network, setupOf(b));
    const StationReport reportB = watchB.setUp(true, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(reportB.installation.has_value());
    EXPECT_FALSE(reportB.installation->customer.failed) << reportB.installation->customer.description.toStdString();
    EXPECT_FALSE(reportB.installation->customer.text.isEmpty());
    EXPECT_FALSE(reportB.installation->views.value("ZoneControl.xsl").failed);

    // A's file answers: its configuration is read whole.
    ASSERT_EQ(::write(writer, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(writer);
    readerA.join();
    ASSERT_TRUE(reportA.installation.has_value());
    EXPECT_FALSE(reportA.installation->customer.failed) << reportA.installation->customer.description.toStdString();
    EXPECT_FALSE(reportA.installation->views.value("ZoneControl.xsl").failed);
}

} // namespace
