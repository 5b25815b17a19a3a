// Rows of a station database holding what the station never writes (another
// writer, a repaired file): the driver reads them without failing and gives
// the values SQLite itself would give.
#include "data/SqliteStationStore.h"
#include "tools/station/Station.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace tarn;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// An SQL literal stored in a whole-number column, and the number read back.
struct Conversion {
    const char* literal;
    qint64 expected;
};

class StationRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        station::CreateOptions o;
        o.events = 3;
        o.zones = 4;
        station::createStation(dir.path(), o);
        store.open(dir.filePath(QStringLiteral("brandvale.mdb")), QString(), 1);
    }
    // Sets a column of every event row to an SQL literal.
    void setAll(const char* column, const char* literal)
    {
        store.execute(QStringLiteral("update BVEvent set %1 = %2").arg(QLatin1String(column), QLatin1String(literal)));
    }

    QTemporaryDir dir;
    SqliteStationStore store;
};

TEST_F(StationRows, RealsInWholeNumberColumnsConvertAsSqliteConvertsThem)
{
    const Conversion cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"1e300", kMax},
        {"-1e300", kMin},
        {"9.3e18", kMax},
        {"-9.3e18", kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        setAll("RackID", c.literal);
        RecordSet rs = store.currentEvents(0, std::nullopt);
        ASSERT_EQ(rs.RecordCount(), 3);
        EXPECT_EQ(rs.intValue(QStringLiteral("RackID")), c.expected);
    }
}

TEST_F(StationRows, EventCodeGroupsOutsideWholeNumbersConvertAsSqliteConvertsThem)
{
    const Conversion cases[] = {
        {"2.9", 2},
        {"1e300", kMax},
        {"-1e300", kMin},
        {"'1e300'", kMax},
        {"'-9.3e18'", kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        store.execute(QStringLiteral("update EventCodes set EventCodeGroupID = %1").arg(QLatin1String(c.literal)));
        // A new connection reads the code table afresh.
        SqliteStationStore fresh;
        fresh.open(dir.filePath(QStringLiteral("brandvale.mdb")), QString(), 1);
        RecordSet rs = fresh.currentEvents(0, std::nullopt);
        ASSERT_EQ(rs.RecordCount(), 3);
        EXPECT_EQ(rs.intValue(QStringLiteral("EventCodeGroupID")), c.expected);
    }
}

} // namespace
