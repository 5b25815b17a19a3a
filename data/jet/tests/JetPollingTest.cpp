// Polling a Jet table that keeps changing underneath: what a refresh reads,
// what it sees, and what it does with a page caught half-written. The
// changes are made to copies of a real file, page bytes in place, the way
// the engine changes a page when it adds a row to it.
#include "data/jet/JetErrors.h"
#include "data/jet/JetEventLog.h"
#include "data/jet/tests/JetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarn;
using namespace tarn::jet;
using namespace tarn::jet::testing;

namespace {

// The four bytes of a number as Jet stores it, lowest first: 11077 is 0x2B45 and gives 45 2B 00
// 00. Used both to find a number on a page and to write one.
QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

// A private copy of the Orders table that tests change on disk while `file` stays open on it, so a
// change is seen when a page is read from the disk again. `freePage` is the page with room for new
// rows, the one an unchanged table has decoded again at each refresh.
struct OrdersCopy : ::testing::Test {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<JetFile> file;
    quint32 freePage = 0;
    int pageSize = 0;
    qint64 maxOnFreePage = 0;

    void SetUp() override
    {
        path = copyInto(dir, testDataFile(QStringLiteral("nwind.mdb")), QStringLiteral("brandvale.mdb"));
        file = JetFile::open(path, QString());
        pageSize = file->pageSize();
        JetTable orders(*file, QStringLiteral("Orders"));
        // The tests rely on a single such page, and front() needs at least one. A fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_EQ(orders.freeSpacePages().size(), 1u);
        freePage = orders.freeSpacePages().front();
        orders.readPage(freePage, {orders.columnIndex(QStringLiteral("OrderID"))},
                        [&](const Row& r) { maxOnFreePage = std::max(maxOnFreePage, r[0].i); });
    }
    // Deletes row `slot` of `page` the way the engine does when it takes
    // the row's space back: the rows stored below it move up over its
    // bytes, and the slot is marked deleted with the page size as offset.
    void deleteAndTakeBack(quint32 page, int slot)
    {
        QByteArray b = readBytes(path, qint64(page) * pageSize, pageSize);
        auto* p = reinterpret_cast<unsigned char*>(b.data());
        const int rco = 8; // Jet 3
        // The row count takes two bytes, and the row table follows it with two bytes for each
        // slot, low byte first.
        const int rows = p[rco] | (p[rco + 1] << 8);
        auto slotAt = [&](int r) { return p + rco + 2 + 2 * r; };
        auto offset = [&](int r) { return (slotAt(r)[0] | (slotAt(r)[1] << 8)); };
        auto setOffset = [&](int r, int v) {
            slotAt(r)[0] = static_cast<unsigned char>(v & 0xff);
            slotAt(r)[1] = static_cast<unsigned char>(v >> 8);
        };
        // The mask strips the marks kept in the top three bits, leaving the position. With a page
        // of 2048 bytes and slot 0 at 1900, the row runs from 1900 to the end and is 148 bytes
        // long.
        const int start = offset(slot) & 0x1fff;
        const int end = slot == 0 ? pageSize : (offset(slot - 1) & 0x1fff);
        const int length = end - start;
        // Finds where the stored rows begin. Slots already deleted hold the page size, which is
        // not below `start`, so they do not count. For the last row nothing lies lower, and the
        // move below has no bytes to move.
        int lowest = start;
        for (int r = 0; r < rows; ++r)
            if ((offset(r) & 0x1fff) < start)
                lowest = std::min(lowest, offset(r) & 0x1fff);
        // Source and target overlap when the rows moved are longer together than the one removed,
        // hence memmove. In the example above a row at 1800 moves to 1948, and the 148 bytes freed
        // at the low end are cleared.
        std::memmove(p + lowest + length, p + lowest, size_t(start - lowest));
        std::memset(p + lowest, 0, size_t(length));
        // Must follow the move and use the same `start` and `length`. Adding to the raw value
        // keeps a row's marks, as the new position still fits below them.
        for (int r = 0; r < rows; ++r)
            if (r != slot && (offset(r) & 0x1fff) < start)
                setOffset(r, offset(r) + length);
        setOffset(slot, 0xc000 | pageSize);
        overwrite(path, qint64(page) * pageSize, b);
    }
    // Changes the order number `from` on `page` to `to` (the number is a
    // fixed four-byte field that occurs once on the page).
    void renumber(quint32 page, qint32 from, qint32 to)
    {
        // The count makes sure that indexOf finds the field and not a chance match. The assertion
        // leaves just this helper: the page then stays as it was and the caller goes on.
        const QByteArray bytes = readBytes(path, qint64(page) * pageSize, pageSize);
        ASSERT_EQ(bytes.count(le32(from)), 1);
        overwrite(path, qint64(page) * pageSize + bytes.indexOf(le32(from)), le32(to));
    }
};

} // namespace

// Counts pages read by refreshes that find nothing new, for tables of 1, 51 and 28 pages. Equal
// cost for the three shows that polling does not grow with the table.
TEST(JetEventLog, AnUnchangedTableCostsTheSameAtEveryTickWhateverItsSize)
{
    auto file = JetFile::open(testDataFile(QStringLiteral("nwind.mdb")), QString());
    struct Case {
        QString table, id;
        qint64 max;
        size_t pages;
    };
    const std::vector<Case> cases{{QStringLiteral("Shippers"), QStringLiteral("ShipperID"), 3, 1},
                                  {QStringLiteral("Orders"), QStringLiteral("OrderID"), 11077, 51},
                                  {QStringLiteral("Order Details"), QStringLiteral("OrderID"), 11077, 28}};
    // Collected over the three tables, nine ticks in all, so they can be compared with each other
    // after the loop.
    std::vector<quint64> tickCost;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        JetEventLog log(c.table, c.id);
        ASSERT_TRUE(log.refresh(*file));
        EXPECT_EQ(log.maxId(), c.max);
        EXPECT_EQ(log.pagesKnown(), c.pages);
        EXPECT_EQ(log.pagesDecoded(), c.pages) << "the first reading reads every page once";
        for (int tick = 0; tick < 3; ++tick) {
            // Both counters keep running, and the one of the file is shared by the three logs, so
            // the cost of a tick is a difference.
            const quint64 read = file->pagesRead();
            const quint64 decoded = log.pagesDecoded();
            ASSERT_TRUE(log.refresh(*file));
            EXPECT_EQ(log.maxId(), c.max);
            EXPECT_LE(log.pagesDecoded() - decoded, 1u) << "only the page rows are added to";
            tickCost.push_back(file->pagesRead() - read);
        }
        EXPECT_EQ(log.fullReadings(), 1u);
    }
    // Definition page, usage map, free space map, the page rows go to.
    for (quint64 cost : tickCost)
        EXPECT_EQ(cost, tickCost.front());
    EXPECT_LE(tickCost.front(), 4u);
}

TEST_F(OrdersCopy, ARowAddedToThePageWithFreeSpaceIsSeenAtTheNextTick)
{
    JetEventLog log(QStringLiteral("Orders"), QStringLiteral("OrderID"));
    ASSERT_TRUE(log.refresh(*file));
    ASSERT_EQ(log.maxId(), 11077);
    // The highest number is on the page that a refresh decodes again; on another page its change
    // would not have to be noticed.
    ASSERT_EQ(maxOnFreePage, 11077);

    renumber(freePage, 11077, 20000);
    ASSERT_TRUE(log.refresh(*file));
    EXPECT_EQ(log.maxId(), 20000);
    // A higher maximum is accepted from that one page, without reading the table again.
    EXPECT_EQ(log.fullReadings(), 1u);

    std::vector<Row> rows;
    // The lower bound is exclusive and the upper one inclusive: above 11076 there is just the
    // renumbered row, and 11070 to 11075 below gives the five rows 11071 to 11075. That second
    // call also shows that `rows` is replaced, not added to.
    ASSERT_TRUE(log.rowsInRange(*file, 11076, std::nullopt, {QStringLiteral("OrderID"), QStringLiteral("CustomerID")}, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].i, 20000);
    EXPECT_EQ(rows[0][1].kind, Cell::Kind::Text);
    ASSERT_TRUE(log.rowsInRange(*file, 11070, 11075, {QStringLiteral("OrderID")}, rows));
    EXPECT_EQ(rows.size(), 5u);
}

TEST_F(OrdersCopy, AnUnreadablePageIsListedWhileTheOtherPagesAreRead)
{
    JetEventLog log(QStringLiteral("Orders"), QStringLiteral("OrderID"));
    ASSERT_TRUE(log.refresh(*file));
    // The intact page, kept as the base of the torn one and of the completed write.
    const QByteArray page = readBytes(path, qint64(freePage) * pageSize, pageSize);
    std::vector<Row> all;
    ASSERT_TRUE(log.rowsInRange(*file, 11000, std::nullopt, {QStringLiteral("OrderID")}, all));
    // The numbers 11001 to 11077 without a gap.
    ASSERT_EQ(all.size(), 77u);
    std::vector<qint64> elsewhere; // the numbers above 11000 on the other pages
    {
        JetTable orders(*file, QStringLiteral("Orders"));
        QSet<qint64> onPage;
        ASSERT_TRUE(orders.readPage(freePage, {orders.columnIndex(QStringLiteral("OrderID"))}, [&](const Row& r) { onPage.insert(r[0].i); }));
        for (const Row& r : all)
            if (!onPage.contains(r[0].i))
                elsewhere.push_back(r[0].i);
    }
    // The page must hold some of the 77 numbers, or its loss would not show in the results.
    ASSERT_LT(elsewhere.size(), all.size());
    auto numbers = [](const std::vector<Row>& rows) {
        std::vector<qint64> out;
        for (const Row& r : rows)
            out.push_back(r[0].i);
        return out;
    };

    // The station's write has reached only part of the page: its row
    // table points at bytes not written yet. Then it is caught as all
    // zeroes (allocated, not yet written).
    QByteArray torn = page;
    // Rows lie towards the end of the page, so clearing the second half takes row data away and
    // leaves the header and row table.
    torn.replace(pageSize / 2, pageSize / 2, QByteArray(pageSize / 2, '\0'));
    // A count of 127 takes the row table past the slots in use. The length is given because the
    // text contains a zero byte.
    torn.replace(8, 2, QByteArray("\x7f\x00", 2)); // more rows counted than written
    for (const QByteArray& caught : {torn, QByteArray(pageSize, '\0')}) {
        overwrite(path, qint64(freePage) * pageSize, caught);
        // Two ticks on the same bytes show that the page stays listed and that its old maximum is
        // not dropped the second time.
        for (int tick = 0; tick < 2; ++tick) {
            // An unreadable data page does not make the refresh fail, unlike an unreadable
            // definition or page map; it is reported through unreadablePages() and the last
            // argument of rowsInRange.
            ASSERT_TRUE(log.refresh(*file));
            EXPECT_EQ(log.unreadablePages(), std::vector<quint32>{freePage});
            EXPECT_EQ(log.maxId(), 11077) << "what the page held when it last read stands";
            std::vector<Row> rows;
            std::vector<quint32> unreadable;
            ASSERT_TRUE(log.rowsInRange(*file, 11000, std::nullopt, {QStringLiteral("OrderID")}, rows, &unreadable));
            EXPECT_EQ(numbers(rows), elsewhere);
            EXPECT_EQ(unreadable, std::vector<quint32>{freePage});
        }
    }

    // The write completes, with a new row number.
    QByteArray done = page;
    done.replace(done.indexOf(le32(11077)), 4, le32(20001));
    overwrite(path, qint64(freePage) * pageSize, done);
    // The page has to be tried again for this to work: the new number is found, and the page
    // leaves the list once it can be read.
    ASSERT_TRUE(log.refresh(*file));
    EXPECT_TRUE(log.unreadablePages().empty());
    EXPECT_EQ(log.maxId(), 20001);
    std::vector<Row> rows;
    std::vector<quint32> unreadable;
    ASSERT_TRUE(log.rowsInRange(*file, 11000, std::nullopt, {QStringLiteral("OrderID")}, rows, &unreadable));
    EXPECT_EQ(rows.size(), all.size());
    EXPECT_TRUE(unreadable.empty());
}

// The definition page or a page map caught unreadable: nothing changes and
// the failure names the page.
TEST_F(OrdersCopy, AnUnreadableDefinitionOrPageMapChangesNothingAndIsNamed)
{
    JetEventLog log(QStringLiteral("Orders"), QStringLiteral("OrderID"));
    // Gives the log a good state first, which the failures below must leave as it is.
    ASSERT_TRUE(log.refresh(*file));
    quint32 definition = 0;
    {
        JetTable orders(*file, QStringLiteral("Orders"));
        definition = orders.definitionPage();
    }
    const QByteArray def = readBytes(path, qint64(definition) * pageSize, pageSize);
    const auto* d = reinterpret_cast<const unsigned char*>(def.constData());
    // The value is stored low byte first, and the page number is its upper three bytes: 0x00001201
    // would mean page 0x12, that is 18.
    const quint32 usage = quint32(d[35]) | (quint32(d[36]) << 8) | (quint32(d[37]) << 16) | (quint32(d[38]) << 24); // Jet 3
    const quint32 mapPage = usage >> 8;
    const QByteArray maps = readBytes(path, qint64(mapPage) * pageSize, pageSize);
    struct Case {
        const char* name;
        quint32 page;
        QByteArray bytes; // the page as caught
        QString text;
    };
    // The replace changes its object in place, so it is done on a copy of `maps`. Zeroing the two
    // count bytes leaves a page that otherwise looks normal but has no row to hold the map.
    const std::vector<Case> cases{
        {"definition", definition, QByteArray(pageSize, '\0'),
         QStringLiteral("The definition of table 'Orders' on page %1 cannot be read; the database may be damaged.").arg(definition)},
        {"usage map", mapPage, QByteArray(maps).replace(8, 2, QByteArray(2, '\0')), // no rows
         QStringLiteral("The page map of table 'Orders' on page %1 cannot be read; the database may be damaged.").arg(mapPage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray original = readBytes(path, qint64(c.page) * pageSize, pageSize);
        overwrite(path, qint64(c.page) * pageSize, c.bytes);
        EXPECT_FALSE(log.refresh(*file));
        EXPECT_EQ(log.failure().description(), c.text);
        EXPECT_EQ(log.maxId(), 11077);
        // A log with no earlier state takes the path of the first reading and has to name the same
        // page.
        JetEventLog fresh(QStringLiteral("Orders"), QStringLiteral("OrderID"));
        EXPECT_FALSE(fresh.refresh(*file)) << "the same when the table is first read";
        EXPECT_EQ(fresh.failure().description(), c.text);
        overwrite(path, qint64(c.page) * pageSize, original);
        // The failure does not stick: with the page restored the same log refreshes again. This
        // also leaves the file intact for the next case.
        EXPECT_TRUE(log.refresh(*file));
    }
}

TEST_F(OrdersCopy, AMaximumThatGoesDownIsOnlyBelievedAfterReadingEverything)
{
    JetEventLog log(QStringLiteral("Orders"), QStringLiteral("OrderID"));
    ASSERT_TRUE(log.refresh(*file));
    // The highest number becomes the lowest, so the page alone suggests a smaller maximum than the
    // one known. The log answers with a second full reading, which finds 11076 as the highest
    // left.
    renumber(freePage, 11077, 5);
    ASSERT_TRUE(log.refresh(*file));
    EXPECT_EQ(log.fullReadings(), 2u);
    EXPECT_EQ(log.maxId(), 11076);
}

TEST_F(OrdersCopy, DeletedRowsWhoseSpaceWasTakenBackArePassedBy)
{
    JetEventLog log(QStringLiteral("Orders"), QStringLiteral("OrderID"));
    ASSERT_TRUE(log.refresh(*file));
    std::vector<Row> before;
    {
        JetTable orders(*file, QStringLiteral("Orders"));
        std::vector<int> all;
        for (const JetColumn& c : orders.columns())
            all.push_back(c.ordinal);
        ASSERT_TRUE(orders.readPage(freePage, all, [&](const Row& r) { before.push_back(r); }));
    }
    // With five rows `last` is at least 4, so the row before it is not slot 2 and is still live
    // when deleteAndTakeBack takes its start as the end of the last row.
    ASSERT_GE(before.size(), 5u);
    // The first row, one in the middle and the last row of the page, with
    // live rows between them.
    const int last = int(before.size()) - 1;
    for (int slot : {0, 2, last})
        deleteAndTakeBack(freePage, slot);
    std::vector<Row> expected;
    for (int r = 0; r <= last; ++r)
        if (r != 0 && r != 2 && r != last)
            expected.push_back(before[size_t(r)]);

    const auto all = readAll(*file, QStringLiteral("Orders"));
    // Orders has 830 rows; the three deleted ones must be missing and no others.
    EXPECT_EQ(all.size(), 830u - 3u);
    JetTable orders(*file, QStringLiteral("Orders"));
    std::vector<int> columns;
    for (const JetColumn& c : orders.columns())
        columns.push_back(c.ordinal);
    std::vector<Row> after;
    ASSERT_TRUE(orders.readPage(freePage, columns, [&](const Row& r) { after.push_back(r); }));
    ASSERT_EQ(after.size(), expected.size());
    // Comparing each column shows that the moved rows are read from their new positions, which a
    // count of rows would not.
    for (size_t r = 0; r < after.size(); ++r)
        for (size_t c = 0; c < columns.size(); ++c)
            EXPECT_EQ(after[r][c].toText(), expected[r][c].toText()) << "row " << r << " column " << c;

    // The poll goes on past the page: a new number on it is seen.
    const qint64 kept = expected.back()[size_t(orders.columnIndex(QStringLiteral("OrderID")))].i;
    // The last row still live on the page gets the new number, so reading has to get past the
    // deleted slots before it.
    renumber(freePage, qint32(kept), 30000);
    ASSERT_TRUE(log.refresh(*file));
    EXPECT_EQ(log.maxId(), 30000);
    std::vector<Row> fresh;
    ASSERT_TRUE(log.rowsInRange(*file, 11077, std::nullopt, {QStringLiteral("OrderID")}, fresh));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0][0].i, 30000);
}

TEST_F(OrdersCopy, AReplacedFileIsNoticed)
{
    EXPECT_FALSE(file->replacedOnDisk());
    const QString other = copyInto(dir, testDataFile(QStringLiteral("DateTestDatabase.mdb")), QStringLiteral("new.mdb"));
    ASSERT_TRUE(QFile::remove(path));
    // A path with no file counts as replaced, and so does one that holds a different file, as
    // after the rename below. The old file has to be removed first because QFile::rename does not
    // overwrite.
    EXPECT_TRUE(file->replacedOnDisk());
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_TRUE(file->replacedOnDisk());
}

TEST(JetEventLog, AJet4TableAndAMissingColumn)
{
    auto file = JetFile::open(testDataFile(QStringLiteral("DateTestDatabase.mdb")), QString());
    JetEventLog log(QStringLiteral("DateTest"), QStringLiteral("IDCol"));
    ASSERT_TRUE(log.refresh(*file));
    EXPECT_EQ(log.maxId(), 6);
    std::vector<Row> rows;
    // The range goes by IDCol although just the text column is asked for. Above 4 and up to the
    // maximum of 6 leaves rows 5 and 6.
    ASSERT_TRUE(log.rowsInRange(*file, 4, std::nullopt, {QStringLiteral("ShortTextCol")}, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].text, QStringLiteral("No new line"));

    JetEventLog wrong(QStringLiteral("DateTest"), QStringLiteral("BVEventID"));
    // A wrong column or table name is thrown as a Failure, where an unreadable page makes refresh
    // return false. A caller has to handle both.
    EXPECT_THROW(wrong.refresh(*file), Failure);
    JetEventLog missing(QStringLiteral("BVEvent"), QStringLiteral("BVEventID"));
    try {
        missing.refresh(*file);
        // Reached when nothing was thrown, which would otherwise pass unnoticed. The catch is
        // written out because the number of the failure is checked too.
        FAIL();
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), kNoTable);
    }
}
