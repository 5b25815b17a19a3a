// Pages of a station's Jet file that cannot be read, as the poll meets
// them: a data page of the event table is listed and the rows of every
// other page still arrive; the event table's definition or page map gives
// a Failure naming the page; a file damaged where it is opened fails to
// open as damaged. The files are Jet 4 copies of station tool databases,
// damaged in place the way a bad sector or a torn write leaves them.
#include "data/jet/JetErrors.h"
#include "data/jet/JetStationStore.h"
#include "data/jet/JetStationStoreImpl.h"
#include "data/jet/LittleEndian.h"
#include "data/jet/tests/JetTestSupport.h"
#include "tests/JetStationFile.h"
#include "tests/ProgramFixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace tarn;
using namespace tarn::jet;
using namespace tarn::jet::testing;

namespace {

constexpr int kPageSize = 4096; // Jet 4
constexpr qint64 kHistory = 250;
constexpr int kAlarms = 150;

std::vector<qint64> ids(const RecordSet& rs)
{
    std::vector<qint64> out;
    for (int r = 0; r < rs.RecordCount(); ++r)
        out.push_back(rs.valueAt(r, 0).toLongLong());
    return out;
}

QString rowsPageText(quint32 page)
{
    return QStringLiteral("Page %1 of table 'BVEvent' cannot be read; the database may be damaged.").arg(page);
}

struct StationFile : ::testing::Test {
    QTemporaryDir dir;
    QTemporaryDir masks;
    QString folder;
    QString path;          // the Jet file the store reads
    QByteArray history;    // its bytes with the station's history
    QByteArray withAlarms; // its bytes after the station appended alarms

    void SetUp() override
    {
        setJetLocalMaskFolder(masks.path());
        folder = dir.filePath(QStringLiteral("station"));
        station::CreateOptions o = tarn::testing::withEvents(int(kHistory));
        o.firstEvent = QDateTime(QDate(2010, 3, 1), QTime(6, 0, 0));
        station::createStation(folder, o);
        path = dir.filePath(QStringLiteral("brandvale.mdb"));
        history = jetBytes();
        // A burst of alarms, more than a page holds.
        sqlExec(station::databaseFile(folder),
                QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
                               " insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                               " select 0, 1, '01', 1, '2011-06-14 10:08:03', i % 100, 1 from n;")
                    .arg(kAlarms));
        withAlarms = jetBytes();
        write(history);
    }
    void TearDown() override { setJetLocalMaskFolder(QString()); }

    // The station's database as a Jet file, in bytes.
    QByteArray jetBytes()
    {
        const QString scratch = dir.filePath(QStringLiteral("scratch.mdb"));
        tarn::testing::writeJetStation(station::databaseFile(folder), scratch);
        QFile f(scratch);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Writes the file in place, as the station's engine does: the store
    // keeps reading the same file.
    void write(const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(bytes);
        f.resize(bytes.size());
    }
    std::unique_ptr<StationStore> openStore()
    {
        auto store = createStationStore(path);
        store->open(path, QString(), 15);
        return store;
    }

    // The event numbers on each data page of BVEvent in `bytes`.
    std::map<quint32, std::vector<qint64>> eventPages(const QByteArray& bytes)
    {
        const QString scratch = dir.filePath(QStringLiteral("pages.mdb"));
        QFile::remove(scratch);
        QFile f(scratch);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        auto file = JetFile::open(scratch, QString());
        JetTable events(*file, QStringLiteral("BVEvent"));
        std::map<quint32, std::vector<qint64>> pages;
        for (quint32 page : events.dataPages())
            EXPECT_TRUE(events.readPage(page, {events.columnIndex(QStringLiteral("BVEventID"))},
                                        [&](const Row& r) { pages[page].push_back(r[0].i); }));
        return pages;
    }
    // The page of BVEvent's definition and where the row of its usage map
    // lies (page, byte offset in the file).
    quint32 definitionPage()
    {
        auto file = JetFile::open(path, QString());
        return JetTable(*file, QStringLiteral("BVEvent")).definitionPage();
    }
    std::pair<quint32, qint64> usageMapRow()
    {
        const QByteArray def = readBytes(path, qint64(definitionPage()) * kPageSize, kPageSize);
        const quint32 pointer = jet::le32(reinterpret_cast<const unsigned char*>(def.constData()) + 55);
        const quint32 page = pointer >> 8;
        const QByteArray p = readBytes(path, qint64(page) * kPageSize, kPageSize);
        const int slot = 14 + 2 * int(pointer & 0xff);
        const int offset = jet::le16(reinterpret_cast<const unsigned char*>(p.constData()) + slot) & 0x1fff;
        return {page, qint64(page) * kPageSize + offset};
    }
    // A page caught as zeroes (allocated, never written, or a bad sector
    // read back as such).
    void zeroPage(quint32 page) { overwrite(path, qint64(page) * kPageSize, QByteArray(kPageSize, '\0')); }
};

std::string failureText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Failure& e) {
        EXPECT_EQ(e.number(), kEngineError);
        return e.description().toStdString();
    }
    return "<no failure>";
}

} // namespace

// The store last saw the history's newest event, then the station appended
// alarms onto the rest of that page and onto a fresh page; one of the two
// pages cannot be read.
TEST_F(StationFile, RowsOnReadablePagesAboveTheLastSeenNumberStillArrive)
{
    const auto before = eventPages(history);
    const auto after = eventPages(withAlarms);
    ASSERT_GT(after.size(), before.size()) << "the alarms need a fresh page";
    const quint32 newest = before.rbegin()->first;
    ASSERT_EQ(before.rbegin()->second.back(), kHistory);
    ASSERT_GT(after.at(newest).back(), kHistory) << "alarms were added to the page of the newest events";
    const quint32 fresh = after.rbegin()->first;

    struct Case {
        const char* name;
        quint32 page;
        std::function<void(quint32)> damage;
    };
    const std::vector<Case> cases{
        {"the page of the newest events, zeroed", newest, [&](quint32 page) { zeroPage(page); }},
        {"the page of the newest events, rows pointing outside it", newest,
         [&](quint32 page) { overwrite(path, qint64(page) * kPageSize + 14, QByteArray("\xff\x1f", 2).repeated(8)); }},
        {"the fresh page, owned by another table", fresh,
         [&](quint32 page) { overwrite(path, qint64(page) * kPageSize + 4, QByteArray("\x11\x00\x00\x00", 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(history);
        auto store = openStore();
        ASSERT_EQ(store->maxEventId(), kHistory);
        EXPECT_TRUE(store->unreadablePages().isEmpty());

        write(withAlarms);
        c.damage(c.page);
        // The rows of the other pages above the last seen number; the
        // maximum is theirs, or what the damaged page held when last read.
        std::vector<qint64> expected;
        qint64 max = before.count(c.page) ? before.at(c.page).back() : 0;
        for (const auto& [page, numbers] : after) {
            if (page == c.page)
                continue;
            for (qint64 id : numbers)
                if (id > kHistory)
                    expected.push_back(id);
            max = std::max(max, numbers.back());
        }
        ASSERT_FALSE(expected.empty());
        const QStringList listed{rowsPageText(c.page)};
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_EQ(store->maxEventId(), max);
            EXPECT_EQ(store->unreadablePages(), listed);
            EXPECT_EQ(ids(store->currentEvents(kHistory, max)), expected);
            EXPECT_EQ(store->unreadablePages(), listed);
            EXPECT_EQ(ids(store->remoteEvents(kHistory, std::nullopt)), expected);
            EXPECT_EQ(store->unreadablePages(), listed);
        }

        // The page reads again: its rows come with the range that covers them.
        write(withAlarms);
        EXPECT_EQ(store->maxEventId(), kHistory + kAlarms);
        EXPECT_TRUE(store->unreadablePages().isEmpty());
        std::vector<qint64> all;
        for (qint64 id = kHistory + 1; id <= kHistory + kAlarms; ++id)
            all.push_back(id);
        EXPECT_EQ(ids(store->currentEvents(kHistory, kHistory + kAlarms)), all);
        EXPECT_TRUE(store->unreadablePages().isEmpty());
    }
}

TEST_F(StationFile, AnUnreadableDefinitionOrPageMapOfTheEventTableNamesItsPage)
{
    write(withAlarms); // where the station has moved its maps by then
    const quint32 definition = definitionPage();
    const auto [mapPage, mapRow] = usageMapRow();
    struct Case {
        const char* name;
        std::function<void()> damage;
        QString text;
    };
    const std::vector<Case> cases{
        {"definition", [&, definition = definition] { zeroPage(definition); },
         QStringLiteral("The definition of table 'BVEvent' on page %1 cannot be read; the database may be damaged.").arg(definition)},
        {"usage map", [&, mapRow = mapRow] { overwrite(path, mapRow, QByteArray(1, '\x07')); },
         QStringLiteral("The page map of table 'BVEvent' on page %1 cannot be read; the database may be damaged.").arg(mapPage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(history);
        auto store = openStore();
        ASSERT_EQ(store->maxEventId(), kHistory);
        write(withAlarms);
        c.damage();
        for (const auto& op : std::vector<std::function<void()>>{[&] { store->maxEventId(); },
                                                                 [&] { store->currentEvents(kHistory, std::nullopt); },
                                                                 [&] { store->remoteEvents(kHistory, std::nullopt); }}) {
            EXPECT_EQ(failureText(op), c.text.toStdString());
            EXPECT_TRUE(store->unreadablePages().isEmpty());
        }
        write(withAlarms);
        EXPECT_EQ(store->maxEventId(), kHistory + kAlarms);
    }
}

TEST_F(StationFile, AFileDamagedWhenOpenedIsReportedAsDamaged)
{
    const quint32 definition = definitionPage();
    const auto [mapPage, mapRow] = usageMapRow();
    quint32 codesDefinition = 0;
    {
        auto file = JetFile::open(path, QString());
        codesDefinition = JetTable(*file, QStringLiteral("EventCodes")).definitionPage();
    }
    const QString damaged = QStringLiteral("The database '%1' is damaged: ").arg(path);
    struct Case {
        const char* name;
        std::function<void()> damage;
        QString text;
    };
    const std::vector<Case> cases{
        {"catalog", [&] { zeroPage(2); }, damaged + QStringLiteral("its catalog cannot be read.")},
        {"header's page encoding key", [&] { editHeader(path, [](unsigned char* h) { h[0x3e] = 0x5a; }); },
         damaged + QStringLiteral("its catalog cannot be read.")},
        {"event table definition", [&, definition = definition] { zeroPage(definition); },
         damaged + QStringLiteral("the definition of table 'BVEvent' on page %1 cannot be read.").arg(definition)},
        {"event table usage map", [&, mapRow = mapRow] { overwrite(path, mapRow, QByteArray(1, '\x07')); },
         damaged + QStringLiteral("the page map of table 'BVEvent' on page %1 cannot be read.").arg(mapPage)},
        {"code table definition", [&] { zeroPage(codesDefinition); },
         damaged + QStringLiteral("the definition of table 'EventCodes' on page %1 cannot be read.").arg(codesDefinition)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(history);
        c.damage();
        auto store = createStationStore(path);
        EXPECT_EQ(failureText([&] { store->open(path, QString(), 15); }), c.text.toStdString());
        EXPECT_FALSE(store->isOpen());
    }

    // A data page of the event table damaged from the start: the store
    // opens, and every poll names the page while the rest is read.
    write(history);
    const auto pages = eventPages(history);
    const quint32 first = pages.begin()->first;
    zeroPage(first);
    auto store = openStore();
    const qint64 readable = kHistory - qint64(pages.begin()->second.size());
    for (int tick = 0; tick < 2; ++tick) {
        EXPECT_EQ(store->maxEventId(), kHistory);
        EXPECT_EQ(store->unreadablePages(), QStringList{rowsPageText(first)});
        EXPECT_EQ(qint64(store->currentEvents(0, std::nullopt).RecordCount()), readable);
        EXPECT_EQ(store->unreadablePages(), QStringList{rowsPageText(first)});
    }
}
