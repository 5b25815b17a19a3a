// The Jet store as the data layer meets it: chosen by the file's first
// bytes, opened read-only, failing with a description where a database
// cannot be used, and keeping this computer's mask on this computer.
#include "data/jet/JetErrors.h"
#include "data/jet/JetStationStore.h"
#include "data/jet/JetStationStoreImpl.h"
#include "data/jet/tests/JetTestSupport.h"
#include "data/tests/DataFixture.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::jet;
using namespace tarn::jet::testing;

namespace {

// Each test works on its own writable copy of the sample database, while two further folders stand
// for two computers that share that file. The mask folder and the text code page are set through
// free functions, not on a store, so they outlast the stores and have to be put back after each
// test.
struct JetStoreTest : ::testing::Test {
    QTemporaryDir dir;
    QTemporaryDir computer1;
    QTemporaryDir computer2;
    QString file;
    void SetUp() override
    {
        file = copyInto(dir, testDataFile(QStringLiteral("nwind.mdb")), QStringLiteral("brandvale.mdb"));
        setJetLocalMaskFolder(computer1.path());
    }
    void TearDown() override
    {
        // gtest runs this even when an ASSERT ends the test body early, so no later test is left
        // with a mask folder that has been deleted.
        setJetLocalMaskFolder(QString());
        setJetTextCodePage(0);
    }
    // The path is used twice: createStationStore chooses the driver by it, and open then reads it.
    // A Failure from open passes straight on to the test.
    std::unique_ptr<StationStore> openStore(const QString& password = QStringLiteral("kelp947"))
    {
        auto store = createStationStore(file);
        store->open(file, password, 15);
        return store;
    }
};

// Gives the number of the Failure that f throws, or 0 when f returns normally, so comparing with a
// nonzero number also catches a call that wrongly succeeds. Other exception types are not caught
// here and fail the test.
long failureNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Failure& e) {
        EXPECT_FALSE(e.description().isEmpty());
        return e.number();
    }
    return 0;
}

} // namespace

TEST_F(JetStoreTest, AJetFileGetsTheJetDriverUnopenedUntilOpened)
{
    auto store = createStationStore(file);
    ASSERT_NE(dynamic_cast<JetStationStore*>(store.get()), nullptr);
    EXPECT_FALSE(store->isOpen());
    // On a closed store tableExists answers false, whereas a query throws 3704, both before open
    // and after close.
    EXPECT_FALSE(store->tableExists(QStringLiteral("Customers")));
    EXPECT_EQ(failureNumber([&] { store->maxEventId(); }), 3704);
    store->open(file, QStringLiteral("kelp947"), 15);
    EXPECT_TRUE(store->isOpen());
    EXPECT_TRUE(store->tableExists(QStringLiteral("Customers")));
    EXPECT_TRUE(store->tableExists(QStringLiteral("order details")));
    EXPECT_FALSE(store->tableExists(QStringLiteral("BVEvent")));
    store->close();
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(failureNumber([&] { store->eventCodes(); }), 3704);
}

TEST_F(JetStoreTest, DatabasesThatCannotBeUsedFailWithADescription)
{
    // Cut off after its signature, protected by another password, without
    // the station's tables.
    const QString cut = copyInto(dir, testDataFile(QStringLiteral("DateTestDatabase.mdb")), QStringLiteral("cut.mdb"));
    // 300 bytes still hold the start of the header but less than one page (2048 or 4096 bytes), so
    // the driver can be chosen and the failure comes from open.
    QFile(cut).resize(300);
    auto store = createStationStore(cut);
    EXPECT_EQ(failureNumber([&] { store->open(cut, QString(), 15); }), kEngineError);
    EXPECT_FALSE(store->isOpen());

    auto open = openStore();
    // Opening succeeds without the station's tables; the lack shows only when a query needs one.
    // All the calls share one store, so a failed query must leave it open for the next.
    for (const auto& op : std::vector<std::function<void()>>{
             [&] { open->maxEventId(); }, [&] { open->communication(); }, [&] { open->eventList(QString()); },
             [&] { open->eventCodes(); }, [&] { open->eventDescription(QStringLiteral("01"), false); },
             [&] { open->earliestEventDate(); }, [&] { open->currentEvents(0, std::nullopt); }})
        EXPECT_EQ(failureNumber(op), kNoTable);
}

TEST_F(JetStoreTest, TheMaskAndSwitchOfEachComputerStayOnThatComputer)
{
    // Taken before the first store opens, so that the comparison at the end covers opening as
    // well.
    const QByteArray before = digest(file);
    auto first = openStore();
    EXPECT_FALSE(first->tableExists(kMask));
    // Without an EventMask template the copy fails and leaves no mask.
    EXPECT_EQ(failureNumber([&] { first->copyMaskTemplate(kMask); }), kNoTable);
    EXPECT_FALSE(first->tableExists(kMask));
    first->addMaskingColumn(kMask);
    first->setMaskingEnabled(kMask, true);
    EXPECT_TRUE(first->maskingEnabled(kMask));

    setJetLocalMaskFolder(computer2.path());
    auto second = openStore();
    second->addMaskingColumn(kMask);
    // Adding the column does not give the switch a value: reading it fails until setMaskingEnabled
    // has been called.
    EXPECT_EQ(failureNumber([&] { second->maskingEnabled(kMask); }), err::InvalidUse);
    second->setMaskingEnabled(kMask, false);
    EXPECT_FALSE(second->maskingEnabled(kMask));
    // The first store stayed open while the folder changed and the second store wrote false, yet
    // it must still read its own true.
    EXPECT_TRUE(first->maskingEnabled(kMask));

    EXPECT_EQ(digest(file), before) << "the station's file is never written";
}

TEST_F(JetStoreTest, AFileReplacedByTheStationIsReadAfresh)
{
    auto store = openStore();
    auto* jet = dynamic_cast<JetStationStore*>(store.get());
    // Reads the old file's tables before the swap, so that a remembered list would show up below.
    ASSERT_TRUE(jet->file()->hasTable(QStringLiteral("Customers")));
    const QString next = copyInto(dir, testDataFile(QStringLiteral("DateTestDatabase.mdb")), QStringLiteral("next.mdb"));
    // QFile::rename does not replace an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(next, file));
    EXPECT_EQ(failureNumber([&] { store->communication(); }), kNoTable);
    // This is the real proof of the swap: the old file has no station tables either, so the
    // failure above would come from both.
    EXPECT_EQ(jet->file()->tableNames(), QStringList{QStringLiteral("DateTest")});
}

TEST_F(JetStoreTest, Jet3TextsAreReadInTheCodePageTheSettingNames)
{
    // A station on a Chinese system writes its texts in code page 936
    // while the header still says 1252.
    const QByteArray gbk("\xbf\xec\xb5\xdd\xb9\xab\xcb\xbe Speed"); // "快递公司 Speed"
    // Four characters of two bytes, a space and "Speed" make 14 bytes, the length of "Speedy
    // Express", so the text can be replaced in place without moving anything in the row.
    ASSERT_EQ(gbk.size(), qsizetype(strlen("Speedy Express")));
    {
        auto original = JetFile::open(file, QString());
        const JetTable shippers(*original, QStringLiteral("Shippers"));
        ASSERT_EQ(shippers.dataPages().size(), 1u);
        const qint64 at = qint64(shippers.dataPages().front()) * original->pageSize();
        const QByteArray page = readBytes(file, at, original->pageSize());
        // A single occurrence means that indexOf below can only hit the company name.
        ASSERT_EQ(page.count("Speedy Express"), 1);
        overwrite(file, at + page.indexOf("Speedy Express"), gbk);
    }

    auto companyOfShipper1 = [](JetFile& f) {
        JetTable t(f, QStringLiteral("Shippers"));
        QString name;
        // Row cells come in the order the columns are asked for: r[0] is ShipperID and r[1]
        // CompanyName.
        t.scan({t.columnIndex(QStringLiteral("ShipperID")), t.columnIndex(QStringLiteral("CompanyName"))}, [&](const Row& r) {
            if (r[0].i == 1)
                name = r[1].text;
        });
        return name;
    };
    struct Case {
        int setting;
        int used;
        QString text;
    };
    // The bytes bf ec, for example, are the one character 快 in 936 but the two characters ¿ì in
    // 1252.
    const std::vector<Case> cases{
        {936, 936, QString::fromUtf8("快递公司 Speed")},
        {0, 1252, QString::fromUtf8("¿ìµÝ¹«Ë¾ Speed")},     // the header's
        {12345, 1252, QString::fromUtf8("¿ìµÝ¹«Ë¾ Speed")}, // unknown here: the header's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // Set before opening, with a new store for each case, so that nothing read under the
        // previous setting is reused.
        setJetTextCodePage(c.setting);
        auto store = openStore();
        JetFile* jet = dynamic_cast<JetStationStore*>(store.get())->file();
        EXPECT_EQ(jet->headerCodePage(), 1252);
        EXPECT_EQ(jet->codePage(), c.used);
        EXPECT_EQ(companyOfShipper1(*jet), c.text);
    }
    setJetTextCodePage(0);
}

TEST(JetTextCodePage, SettingTexts)
{
    // Surrounding spaces and a CP prefix in either case are accepted. Names, negative numbers,
    // fractions and numbers that are too large give 0, which leaves the choice to the file's
    // header.
    const std::vector<std::pair<QString, int>> cases{
        {QStringLiteral("936"), 936},
        {QStringLiteral(" CP936 "), 936},
        {QStringLiteral("cp1252"), 1252},
        {QString(), 0},
        {QStringLiteral("GBK"), 0},
        {QStringLiteral("-5"), 0},
        {QStringLiteral("70000"), 0},
        {QStringLiteral("936.5"), 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(jetTextCodePageFromText(text), value) << text.toStdString();
}

TEST(JetTextCodePage, TheSettingReachesTheJetFilesOfTheProfiles)
{
    tarn::testing::DataFixture f;
    QTemporaryDir masks;
    setJetLocalMaskFolder(masks.path());
    const QString folder = f.root.filePath(QStringLiteral("jetstation"));
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(testDataFile(QStringLiteral("nwind.mdb")), folder + QStringLiteral("/brandvale.mdb")));
    // Written before start, so that the setting is in place when the profile's file is opened.
    f.settings->write(QStringLiteral("Settings"), QStringLiteral("JetTextCodePage"), QStringLiteral("936"));
    f.addProfile(QStringLiteral("Jet station"), folder);
    f.useProfile(1);
    f.start();
    JetStationStore* store = nullptr;
    // The pointer is borrowed from connection 1 and is good only while the fixture keeps that
    // connection. It stays null if another driver was chosen.
    f.db().inspectConnection(1, [&](StationStore* s) { store = dynamic_cast<JetStationStore*>(s); });
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->isOpen());
    EXPECT_EQ(store->file()->codePage(), 936);
    setJetLocalMaskFolder(QString());
    setJetTextCodePage(0);
}

TEST(JetDamagedProfile, LeavesItsSlotUnusableWithoutAMessageAndTheOthersConnected)
{
    tarn::testing::DataFixture f;
    QTemporaryDir masks;
    setJetLocalMaskFolder(masks.path());
    const QString a = f.station(QStringLiteral("a"), tarn::testing::withEvents(5));
    const QString c = f.station(QStringLiteral("c"), tarn::testing::withEvents(5));
    const QString b = f.root.filePath(QStringLiteral("stations/b"));
    QDir().mkpath(b);
    const QString damaged = b + QStringLiteral("/brandvale.mdb");
    ASSERT_TRUE(QFile::copy(testDataFile(QStringLiteral("nwind.mdb")), damaged));
    // QFile::copy carries over the source's permissions, so a read-only original would otherwise
    // make the overwrites below fail.
    QFile::setPermissions(damaged, QFile::ReadOwner | QFile::WriteOwner);
    // The catalog's definition continues on itself, and its page map
    // pointer is garbage.
    overwrite(damaged, 2 * 2048 + 4, QByteArray("\x02\x00\x00\x00", 4));
    // Read as little-endian this is 0x7fffffff: row 255 in the low byte and page 8388607 above it,
    // far past the end of the file.
    overwrite(damaged, 2 * 2048 + 35, QByteArray("\xff\xff\xff\x7f", 4));
    f.addProfile(QStringLiteral("A"), a);
    f.addProfile(QStringLiteral("B"), b);
    f.addProfile(QStringLiteral("C"), c);
    f.useProfile(1);
    // The self-continuing definition is caught, not followed round: start
    // returns, with B refused and its neighbours connected.
    f.start();
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join(QLatin1Char('|')).toStdString();
    // Slots count from 1 in the order the profiles were added, so the damaged B is slot 2, between
    // two good ones.
    EXPECT_TRUE(f.db().connected(1));
    EXPECT_FALSE(f.db().connected(2));
    EXPECT_TRUE(f.db().connected(3));
    f.tick();
    EXPECT_TRUE(f.db().connected(1));
    setJetLocalMaskFolder(QString());
}
