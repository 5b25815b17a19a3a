// What a forwarder needs of the watch: every step of every station reported
// with its new rows (stationReported), a station's watch started after a
// given number, read again after a given number, and a long backlog read
// in parts.
#include "DataFixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

class StationResumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = f.station("a", withEvents(20));
        b = f.station("b", withEvents(50));
        f.addProfile("Mill A", a);
        f.addProfile("Mill B", b);
        f.useProfile(1);
    }
    void start()
    {
        f.start();
        QObject::connect(f.server.get(), &CBrandvaleServer::stationReported, f.server.get(),
                         [this](int slot, const StationReport& report) {
                             const int id = report.rows.columnIndex(QStringLiteral("BVEventID"));
                             for (int r = 0; r < report.rows.RecordCount(); ++r)
                                 reported[slot].append(report.rows.intAt(r, id));
                             const int again = report.replayed.columnIndex(QStringLiteral("BVEventID"));
                             for (int r = 0; r < report.replayed.RecordCount(); ++r)
                                 replayed[slot].append(report.replayed.intAt(r, again));
                         });
    }
    static QList<qint64> range(qint64 from, qint64 to)
    {
        QList<qint64> numbers;
        for (qint64 n = from; n <= to; ++n)
            numbers << n;
        return numbers;
    }

    DataFixture f;
    QString a, b;
    std::map<int, QList<qint64>> reported; // new rows, as the windows get them
    std::map<int, QList<qint64>> replayed; // rows read again, for a forwarder only
};

TEST_F(StationResumeTest, AStationFirstMetResumesAfterTheNumberItsOwnerGives)
{
    // Station B, not in use, resumes after 40; station A from its newest event.
    f.shell.resume[QDir::cleanPath(b)] = 40;
    start();
    EXPECT_EQ(f.db().stationKey(2), QDir::cleanPath(b));
    EXPECT_EQ(f.db().profileName(2), QStringLiteral("Mill B"));
    f.tick();
    EXPECT_EQ(reported[2], range(41, 50));
    EXPECT_TRUE(reported[1].isEmpty());
    f.append(a, "01", 3);
    f.tick();
    EXPECT_EQ(reported[1], range(21, 21));
    EXPECT_EQ(f.shell.countsSeen, QList<int>{1}); // the profile in use is handed over as before
}

TEST_F(StationResumeTest, ALongBacklogArrivesInPartsAndARewindReadsAgain)
{
    f.shell.resume[QDir::cleanPath(b)] = 30;
    f.shell.perStep = 8;
    start();
    for (const qint64 upTo : {38, 46, 50, 50}) {
        f.tick();
        EXPECT_EQ(reported[2], range(31, upTo));
    }
    // Read again after 44: its events from 45 on come once more, set aside
    // as read again; nothing hands them on as new a second time.
    f.shell.rewind[QDir::cleanPath(b)] = 44;
    f.tick();
    EXPECT_EQ(reported[2], range(31, 50));
    EXPECT_EQ(replayed[2], range(45, 50));
    // A number at or above what was seen changes nothing.
    f.shell.rewind[QDir::cleanPath(b)] = 50;
    f.append(b, "05");
    f.tick();
    EXPECT_EQ(reported[2], range(31, 51));
    EXPECT_EQ(replayed[2], range(45, 50));
}

// The profile in use read again (a forwarder's rewind, in parts): its events
// reach the current events once only, and the new one after them as usual.
TEST_F(StationResumeTest, ARewindOfTheStationInUseShowsNothingTwice)
{
    f.shell.perStep = 4;
    start();
    f.append(a, "01", 3);
    f.tick();
    ASSERT_EQ(reported[1], range(21, 21));
    f.shell.countsSeen.clear();
    f.shell.rewind[QDir::cleanPath(a)] = 10;
    f.tick(); // 11-14 read again
    f.shell.rewind.clear();
    for (int i = 0; i < 2; ++i)
        f.tick(); // 15-18, 19-21
    f.append(a, "05");
    f.tick();
    EXPECT_EQ(replayed[1], range(11, 21));
    EXPECT_EQ(reported[1], range(21, 22));
    EXPECT_EQ(f.shell.countsSeen, QList<int>{1}); // only event 22 was handed over
}

} // namespace
