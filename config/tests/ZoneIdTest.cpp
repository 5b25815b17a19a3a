#include "config/ZoneId.h"
#include "platform/Failure.h"

#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::config;

TEST(ZoneId, NumberFromId)
{
    const struct {
        const char* id;
        int number;
    } cases[] = {
        {"Rack0Card1Zone1", 1},
        {"Rack0Card1Zone2", 2},
        {"Rack0Card6Zone2", 12},
        {"Rack1Card1Zone1", 13},
        {"Rack7Card6Zone2", 96},
        {"Rack8Card1Zone1", 97}, // converts; the caller's table is what fails
        {"Rack0Card3", 3},       // a card ID gives the card number
        {"Rack1Card2", 8},
        {"Rack2", 2}, // a rack ID gives the rack
        {"Rack", 0},
        {"", 0},
        {"Rack12", 1}, // 6 to 9 characters: only the rack digit is read
        {"Rack3Card", 3},
        {"Rack0Card1Zone1Valve2", 1}, // longer IDs read the same three characters
        {"XXXX5", 5},                 // the characters between the digits are not checked
        {"Abcd0Efgh2Ijkl1", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberFromId(QString::fromLatin1(c.id)), c.number) << c.id;
}

TEST(ZoneId, LetterWhereADigitIsReadIsATypeMismatch)
{
    for (const char* id : {"RackX", "RackXCard1Zone1", "Rack0CardXZone1", "Rack0Card1ZoneX",
                           "Rack0Card1Zone ", "Rack A"}) {
        try {
            numberFromId(QString::fromLatin1(id));
            ADD_FAILURE() << id << " converted";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), 13) << id;
            EXPECT_EQ(f.description(), QStringLiteral("Type mismatch"));
        }
    }
}

TEST(ZoneId, ZoneIdFromNumber)
{
    EXPECT_EQ(zoneIdFromNumber(1), QStringLiteral("Rack0Card1Zone1"));
    EXPECT_EQ(zoneIdFromNumber(2), QStringLiteral("Rack0Card1Zone2"));
    EXPECT_EQ(zoneIdFromNumber(12), QStringLiteral("Rack0Card6Zone2"));
    EXPECT_EQ(zoneIdFromNumber(13), QStringLiteral("Rack1Card1Zone1"));
    EXPECT_EQ(zoneIdFromNumber(96), QStringLiteral("Rack7Card6Zone2"));
}

TEST(ZoneId, ConversionsAreInverseForAllZones)
{
    for (int n = 1; n <= 96; ++n) {
        const QString id = zoneIdFromNumber(n);
        EXPECT_EQ(id.size(), 15) << n;
        EXPECT_EQ(numberFromId(id), n) << qPrintable(id);
    }
}
