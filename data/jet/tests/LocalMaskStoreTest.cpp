// This computer's mask for a station database it does not write.
#include "data/jet/JetErrors.h"
#include "data/jet/LocalMaskStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::jet;

namespace {

const QString kMaskA = QStringLiteral("EventMask00112233AABB");
const QString kMaskB = QStringLiteral("EventMask000000000000");

// The four rows carry true, false, -1 and null. After a trip through the store flags gives them as
// 01=1 05=0 1C=1 2A=null: -1 has become 1, and a null stays a null.
std::vector<MaskEntry> templateRows()
{
    return {{QStringLiteral("01"), Cell::boolean(true)},
            {QStringLiteral("05"), Cell::boolean(false)},
            {QStringLiteral("1C"), Cell::integer(-1)},
            {QStringLiteral("2A"), Cell::null()}};
}

// Codes, their order and their flags go into one line, so that a single comparison checks all
// three. A null is spelled out to keep it apart from 0.
QString flags(const std::vector<MaskEntry>& rows)
{
    QStringList out;
    for (const MaskEntry& r : rows)
        out << r.code + QLatin1Char('=') + (r.included.isNull() ? QStringLiteral("null") : QString::number(r.included.toInt()));
    return out.join(QLatin1Char(' '));
}

// Two folders stand for two computers and a third for the station they share. gtest builds a new
// fixture for each test, so no mask carries over. The database is one byte of text, so nothing
// checked here rests on its content.
struct LocalMaskStoreTest : ::testing::Test {
    QTemporaryDir station;
    QTemporaryDir computer1;
    QTemporaryDir computer2;
    QString database;
    void SetUp() override
    {
        database = station.filePath(QStringLiteral("brandvale.mdb"));
        QFile f(database);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
};

} // namespace

TEST_F(LocalMaskStoreTest, AMaskIsCreatedOnceFromTheTemplateAndChangedInPlace)
{
    LocalMaskStore store(computer1.path(), database);
    EXPECT_FALSE(store.hasMaskTable(kMaskA));
    EXPECT_FALSE(store.hasSwitch(kMaskA));
    EXPECT_FALSE(QFile::exists(store.filePath())) << "asking creates nothing";

    store.createMaskTable(kMaskA, templateRows());
    EXPECT_TRUE(store.hasMaskTable(kMaskA));
    EXPECT_EQ(flags(store.maskRows(kMaskA)), QStringLiteral("01=1 05=0 1C=1 2A=null"));
    // The lower-case 1c has to find the row stored as 1C.
    store.setIncluded(kMaskA, QStringLiteral("1c"), false);
    store.setIncluded(kMaskA, QStringLiteral("2A"), true);
    EXPECT_EQ(flags(store.maskRows(kMaskA)), QStringLiteral("01=1 05=0 1C=0 2A=1"));

    // The switch: added empty, then copied from the station's default.
    store.addSwitch(kMaskA);
    EXPECT_TRUE(store.hasSwitch(kMaskA));
    try {
        // FAIL returns from the test and throws nothing, so the catch below sees only what
        // switchOn throws.
        store.switchOn(kMaskA);
        FAIL() << "an empty switch reads as a null";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), err::InvalidUse);
    }
    store.setSwitch(kMaskA, Cell::integer(0));
    EXPECT_FALSE(store.switchOn(kMaskA));
    // -1 reads as on here and 1 does in the next test; 0 is off.
    store.setSwitch(kMaskA, Cell::integer(-1));
    EXPECT_TRUE(store.switchOn(kMaskA));

    // A second store object on the same database sees the same mask.
    LocalMaskStore again(computer1.path(), database);
    EXPECT_TRUE(again.switchOn(kMaskA));
    EXPECT_EQ(flags(again.maskRows(kMaskA)), QStringLiteral("01=1 05=0 1C=0 2A=1"));
}

TEST_F(LocalMaskStoreTest, TwoComputersAndTwoAdaptersKeepSeparateMasks)
{
    LocalMaskStore first(computer1.path(), database);
    LocalMaskStore second(computer2.path(), database);
    // Both stores start from the same rows with the switch off, so a later difference can only
    // come from the changes made through first.
    for (LocalMaskStore* s : {&first, &second}) {
        s->createMaskTable(kMaskA, templateRows());
        s->addSwitch(kMaskA);
        s->setSwitch(kMaskA, Cell::integer(0));
    }
    first.setIncluded(kMaskA, QStringLiteral("01"), false);
    first.setSwitch(kMaskA, Cell::integer(1));
    EXPECT_EQ(flags(first.maskRows(kMaskA)), QStringLiteral("01=0 05=0 1C=1 2A=null"));
    EXPECT_EQ(flags(second.maskRows(kMaskA)), QStringLiteral("01=1 05=0 1C=1 2A=null"));
    EXPECT_TRUE(first.switchOn(kMaskA));
    EXPECT_FALSE(second.switchOn(kMaskA));

    // A computer whose adapter changed gets a fresh mask beside the old one.
    EXPECT_FALSE(first.hasMaskTable(kMaskB));
    // The new mask starts from the template and not from the changed one: 01 is 1 here and still 0
    // under kMaskA.
    first.createMaskTable(kMaskB, templateRows());
    EXPECT_EQ(flags(first.maskRows(kMaskB)), QStringLiteral("01=1 05=0 1C=1 2A=null"));
    EXPECT_EQ(flags(first.maskRows(kMaskA)), QStringLiteral("01=0 05=0 1C=1 2A=null"));
}

TEST_F(LocalMaskStoreTest, EachStationDatabaseHasItsOwnFileFoundThroughAnyPathToIt)
{
    const QString other = station.filePath(QStringLiteral("other.mdb"));
    // The copy has the same bytes under another name, so the two stores can differ only by where
    // the database lies.
    QFile::copy(database, other);
    const QString link = station.filePath(QStringLiteral("link.mdb"));
    QFile::link(database, link);
    LocalMaskStore a(computer1.path(), database);
    LocalMaskStore b(computer1.path(), other);
    LocalMaskStore viaLink(computer1.path(), link);
    EXPECT_NE(a.filePath(), b.filePath());
    EXPECT_EQ(a.filePath(), viaLink.filePath());
    a.createMaskTable(kMaskA, templateRows());
    EXPECT_FALSE(b.hasMaskTable(kMaskA));
    EXPECT_TRUE(viaLink.hasMaskTable(kMaskA));
}

TEST_F(LocalMaskStoreTest, OnlyMaskTableNamesReachTheStatements)
{
    LocalMaskStore store(computer1.path(), database);
    // Another table's name, a name that would close a quoted identifier, one with ten digits where
    // kMaskA has twelve, and a blank one. Asking answers false; creating and adding a switch
    // throw.
    for (const QString& bad : {QStringLiteral("Settings"), QStringLiteral("EventMask\"; drop table Settings; --"),
                               QStringLiteral("EventMask0011223344"), QStringLiteral("")}) {
        EXPECT_FALSE(store.hasMaskTable(bad));
        EXPECT_THROW(store.createMaskTable(bad, templateRows()), Failure);
        EXPECT_THROW(store.addSwitch(bad), Failure);
    }
    // A well-formed name is not enough to read: without its table both calls throw, rather than
    // give no rows or an off switch.
    EXPECT_THROW(store.maskRows(kMaskA), Failure);
    EXPECT_THROW(store.switchOn(kMaskA), Failure);
}
