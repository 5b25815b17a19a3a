// The table reader on real Jet files written by Microsoft's engine.
#include "data/RecordSet.h"
#include "data/jet/JetErrors.h"
#include "data/jet/tests/JetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarn;
using namespace tarn::jet;
using namespace tarn::jet::testing;

namespace {

// Gives an empty text for a null. Otherwise it reads c.i as naive seconds whatever the kind, so
// only date cells belong here.
QString dateText(const Cell& c)
{
    return c.isNull() ? QString() : fromNaiveSeconds(c.i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A cell as mdb-export prints it (texts as they are, numbers plainly).
QString exportText(const JetColumn& col, const Cell& c)
{
    // Null and empty text both come out empty, so a comparison with the export cannot tell them
    // apart; Jet3TextsNullsAndDates checks the kind itself.
    if (c.isNull())
        return QString();
    if (c.kind == Cell::Kind::DateTime)
        return dateText(c);
    // A currency cell arrives as Real, so the column type is needed to tell it from a floating
    // point number; 12.75 becomes "12.7500".
    if (c.kind == Cell::Kind::Real && col.type == 0x05) // currency: four decimals
        return QString::number(c.r, 'f', 4);
    if (c.kind == Cell::Kind::Bool)
        return c.i ? QStringLiteral("1") : QStringLiteral("0");
    return c.toText();
}

} // namespace

TEST(JetFile, ReadsEveryTableOfAJet3FileLikeMdbExport)
{
    auto file = JetFile::open(testDataFile(QStringLiteral("nwind.mdb")), QString());
    EXPECT_TRUE(file->isJet3());
    EXPECT_EQ(file->codePage(), 1252);
    // Texts, integers, currency, dates and nulls, compared cell by cell.
    for (const QString& table : {QStringLiteral("Customers"), QStringLiteral("Orders"), QStringLiteral("Order Details"),
                                 QStringLiteral("Shippers"), QString::fromUtf8("Umsätze")}) {
        SCOPED_TRACE(table.toStdString());
        // The format given to mdb-export is the one dateText uses, so dates can be compared as
        // text.
        const auto expected = mdbExport(file->path(), table, {QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S")});
        JetTable t(*file, table);
        // Cells are compared with the export by position, so this relies on readAll giving the
        // columns in columns() order and the rows in the order mdb-export prints them.
        const auto rows = readAll(*file, table);
        ASSERT_EQ(rows.size(), expected.size());
        // An empty table would pass the loops below without comparing anything.
        ASSERT_GT(rows.size(), 0u);
        for (size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(qsizetype(rows[r].size()), expected[r].size());
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const JetColumn& col = t.columns()[c];
                if (col.type == 0x06 || col.type == 0x07 || col.type == 0x0b)
                    continue; // floating point and OLE print differently
                EXPECT_EQ(exportText(col, rows[r][c]), expected[r][int(c)]) << "row " << r << " column " << col.name.toStdString();
            }
        }
    }
}

TEST(JetFile, Jet3TextsNullsAndDates)
{
    auto file = JetFile::open(testDataFile(QStringLiteral("nwind.mdb")), QString());
    EXPECT_TRUE(file->hasTable(QStringLiteral("customers")));
    EXPECT_EQ(file->tableName(QStringLiteral("CUSTOMERS")), QStringLiteral("Customers"));
    EXPECT_FALSE(file->hasTable(QStringLiteral("BVEvent")));

    JetTable customers(*file, QStringLiteral("Customers"));
    const int id = customers.columnIndex(QStringLiteral("customerid"));
    const int company = customers.columnIndex(QStringLiteral("CompanyName"));
    const int region = customers.columnIndex(QStringLiteral("Region"));
    std::map<QString, Row> byId;
    // Cells come in the order asked for, so r[0] is the id. The map counts distinct ids: the 91
    // below would show a lost customer, but not one read twice.
    customers.scan({id, company, region}, [&](const Row& r) { byId[r[0].text] = r; });
    EXPECT_EQ(byId.size(), 91u);
    // Stops here if the row is missing, because operator[] on the map would insert an empty row
    // and indexing that goes out of bounds.
    ASSERT_TRUE(byId.count(QStringLiteral("OCEAN")));
    EXPECT_EQ(byId[QStringLiteral("OCEAN")][1].text, QString::fromUtf8("Océano Atlántico Ltda."));
    EXPECT_TRUE(byId[QStringLiteral("OCEAN")][1].text.startsWith(QString::fromUtf8("Océ")));
    EXPECT_TRUE(byId[QStringLiteral("ALFKI")][2].isNull());
    EXPECT_EQ(byId[QStringLiteral("ALFKI")][2].kind, Cell::Kind::Null);
    EXPECT_EQ(byId[QStringLiteral("COMMI")][2].text, QStringLiteral("SP"));

    JetTable orders(*file, QStringLiteral("Orders"));
    std::map<qint64, Row> order;
    orders.scan({orders.columnIndex(QStringLiteral("OrderID")), orders.columnIndex(QStringLiteral("OrderDate")),
                 orders.columnIndex(QStringLiteral("ShippedDate")), orders.columnIndex(QStringLiteral("Freight"))},
                [&](const Row& r) { order[r[0].i] = r; });
    EXPECT_EQ(order.size(), 830u);
    EXPECT_EQ(order[10330][1].kind, Cell::Kind::DateTime);
    EXPECT_EQ(dateText(order[10330][1]), QStringLiteral("1994-11-16 00:00:00"));
    EXPECT_EQ(dateText(order[10330][2]), QStringLiteral("1994-11-28 00:00:00"));
    EXPECT_DOUBLE_EQ(order[10330][3].r, 12.75);
    // An order that has not been shipped must have a null date, not the zero date 1899-12-30.
    int unshipped = 0;
    for (const auto& [key, r] : order)
        unshipped += r[2].isNull() ? 1 : 0;
    EXPECT_GT(unshipped, 0);
}

TEST(JetFile, Jet4DatesTextsAndMemos)
{
    auto file = JetFile::open(testDataFile(QStringLiteral("DateTestDatabase.mdb")), QString());
    EXPECT_FALSE(file->isJet3());
    EXPECT_EQ(file->tableNames(), QStringList{QStringLiteral("DateTest")});
    const auto rows = readAll(*file, QStringLiteral("DateTest"));
    ASSERT_EQ(rows.size(), 6u);
    // IDCol, DateTimeCol, DateCol, TimeCol, LongTextCol (memo), ShortTextCol
    EXPECT_EQ(rows[0][0].i, 1);
    EXPECT_EQ(dateText(rows[0][1]), QStringLiteral("2021-12-02 00:00:00"));
    EXPECT_EQ(rows[0][4].text, QStringLiteral("Hello"));
    EXPECT_EQ(rows[1][4].text, QStringLiteral("Year 9999"));
    // Dates far from 1899-12-30 on both sides (negative day numbers before it).
    EXPECT_EQ(rows[1][1].kind, Cell::Kind::DateTime);
    EXPECT_EQ(dateText(rows[1][1]), QStringLiteral("9999-01-01 00:00:00"));
    EXPECT_EQ(rows[2][4].text, QStringLiteral("Pre-1900 years"));
    // Days count from 1899-12-30: 1898-01-01 is day -728, 1899-01-01 is day -363 and 1900-01-01 is
    // day 2, so this row takes in both signs.
    EXPECT_EQ(dateText(rows[2][1]), QStringLiteral("1898-01-01 00:00:00"));
    EXPECT_EQ(dateText(rows[2][2]), QStringLiteral("1899-01-01 00:00:00"));
    EXPECT_EQ(dateText(rows[2][3]), QStringLiteral("1900-01-01 00:00:00"));
    EXPECT_EQ(rows[3][4].text, QStringLiteral("Pre-1000 years"));
    EXPECT_EQ(dateText(rows[3][1]), QStringLiteral("0632-01-01 00:00:00"));
    EXPECT_EQ(rows[5][4].text, QStringLiteral("New line\r\nin field"));
    EXPECT_EQ(rows[5][5].text, QStringLiteral("No new line"));
}

TEST(JetFile, HeaderPasswordIsCheckedWhereTheFileHasOne)
{
    // The real files carry no password: any password opens them.
    EXPECT_TRUE(JetFile::storedPassword(readBytes(testDataFile(QStringLiteral("nwind.mdb")), 0, 4096)).isEmpty());
    EXPECT_TRUE(JetFile::storedPassword(readBytes(testDataFile(QStringLiteral("DateTestDatabase.mdb")), 0, 4096)).isEmpty());
    EXPECT_NO_THROW(JetFile::open(testDataFile(QStringLiteral("nwind.mdb")), QStringLiteral("kelp947")));
}

TEST(JetFile, MissingOrForeignFilesFailWithADescription)
{
    QTemporaryDir dir;
    try {
        JetFile::open(dir.filePath(QStringLiteral("brandvale.mdb")), QString());
        FAIL();
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), kEngineError);
        EXPECT_TRUE(f.description().startsWith(QStringLiteral("Could not find file"))) << f.description().toStdString();
    }
    QFile text(dir.filePath(QStringLiteral("notes.mdb")));
    text.open(QIODevice::WriteOnly);
    // 8192 bytes exceed a page of either format, so the file is refused for what it holds and not
    // for its length.
    text.write(QByteArray(8192, 'x'));
    text.close();
    try {
        JetFile::open(text.fileName(), QString());
        FAIL();
    } catch (const Failure& f) {
        EXPECT_TRUE(f.description().startsWith(QStringLiteral("Unrecognized database format"))) << f.description().toStdString();
    }
}

TEST(JetFile, EncodedJet3AndJet4FilesReadLikeThePlainOnes)
{
    // The engine's older encryption: every page but the header masked with
    // RC4 keyed by the header's encoding key and the page number.
    QTemporaryDir dir;
    const quint32 key = 0x1d2c3b4a;
    for (const auto& [name, table] : {std::pair{QStringLiteral("nwind.mdb"), QStringLiteral("Orders")},
                                      std::pair{QStringLiteral("DateTestDatabase.mdb"), QStringLiteral("DateTest")}}) {
        SCOPED_TRACE(name.toStdString());
        const QString copy = copyInto(dir, testDataFile(name), name);
        QByteArray whole = readBytes(copy, 0, QFileInfo(copy).size());
        const bool jet3 = whole[0x14] == 0;
        const int pageSize = jet3 ? 2048 : 4096;
        // Starts at 1 because page 0 holds the header, which has its own masking below.
        for (qint64 page = 1; (page + 1) * pageSize <= whole.size(); ++page) {
            // The page key is the encoding key XORed with the page number, laid out lowest byte
            // first: page 1 gives 0x1d2c3b4b, so the bytes 4b 3b 2c 1d. RC4 starts afresh for each
            // page, so a page can be decoded without reading the ones before it.
            const quint32 k = key ^ quint32(page);
            const unsigned char pageKey[4] = {static_cast<unsigned char>(k), static_cast<unsigned char>(k >> 8),
                                              static_cast<unsigned char>(k >> 16), static_cast<unsigned char>(k >> 24)};
            rc4(pageKey, 4, reinterpret_cast<unsigned char*>(whole.data()) + page * pageSize, pageSize);
        }
        overwrite(copy, 0, whole);
        QByteArray h = readBytes(copy, 0, 0x18 + 128);
        static const unsigned char headerKey[4] = {0xc7, 0xda, 0x39, 0x6b};
        auto* b = reinterpret_cast<unsigned char*>(h.data());
        const int masked = jet3 ? 126 : 128;
        // Unmasks the header so that the encoding key can be stored at 0x3e, lowest byte first;
        // the second call masks it again. Without the stored key the reader could not decode the
        // other pages.
        rc4(headerKey, 4, b + 0x18, masked);
        for (int i = 0; i < 4; ++i)
            b[0x3e + i] = static_cast<unsigned char>(key >> (8 * i));
        rc4(headerKey, 4, b + 0x18, masked);
        overwrite(copy, 0, h);

        const auto plain = readAll(*JetFile::open(testDataFile(name), QString()), table);
        const auto encoded = readAll(*JetFile::open(copy, QString()), table);
        // The plain file read by the same reader is the yardstick; equal row counts must hold
        // before the loops index both sets with the same r.
        ASSERT_EQ(encoded.size(), plain.size());
        for (size_t r = 0; r < plain.size(); ++r)
            for (size_t c = 0; c < plain[r].size(); ++c)
                ASSERT_EQ(encoded[r][c].toText(), plain[r][c].toText()) << "row " << r << " column " << c;
    }
}

// Changes the type byte and the extra flags (-1: unchanged) of a column of
// the DateTest table of a Jet 4 / ACE copy. Column entries follow the real
// index entries; byte 5 of an entry is its column number.
static void editColumn(const QString& copy, int column, int type, int extraFlags)
{
    // The reader itself finds the definition page and the column's number, which need not equal
    // its position in columns(). The inner scope closes the file before it is edited.
    quint32 definition = 0;
    int number = 0;
    {
        auto file = JetFile::open(copy, QString());
        JetTable t(*file, QStringLiteral("DateTest"));
        definition = t.definitionPage();
        number = t.columns()[size_t(column)].number;
    }
    const QByteArray page = readBytes(copy, qint64(definition) * 4096, 4096);
    const auto* p = reinterpret_cast<const unsigned char*>(page.constData());
    // Bytes 51 and 52 hold the number of real indexes, 45 and 46 the number of columns, both
    // lowest byte first. Column entries start after 63 header bytes and 12 bytes per real index
    // and take 25 bytes each: with one index the third entry is at 63 + 12 + 50 = 125 and its
    // column number at 130.
    const int realIndexes = p[51] | (p[52] << 8);
    int entry = -1;
    for (int i = 0; i < (p[45] | (p[46] << 8)); ++i)
        if (p[63 + realIndexes * 12 + i * 25 + 5] == number)
            entry = 63 + realIndexes * 12 + i * 25;
    // A failed ASSERT only returns from this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_GE(entry, 0);
    const qint64 at = qint64(definition) * 4096 + entry;
    if (type >= 0)
        overwrite(copy, at, QByteArray(1, char(type)));
    // The flags byte sits 16 bytes into the entry: for an entry at 125, that is byte 141 of the
    // page.
    if (extraFlags >= 0)
        overwrite(copy, at + 16, QByteArray(1, char(extraFlags)));
}

// Columns a station does not use come back as numbers or as their stored
// bytes, never as text: Large Number as a 64-bit integer; OLE objects,
// extended date/time values and calculated columns as Binary.
TEST(JetFile, ColumnTypesBesideText)
{
    QTemporaryDir dir;
    const QString plain = testDataFile(QStringLiteral("DateTestDatabase.mdb"));
    const auto original = readAll(*JetFile::open(plain, QString()), QStringLiteral("DateTest"));
    ASSERT_EQ(original.size(), 6u);
    // IDCol, DateTimeCol, DateCol, TimeCol, LongTextCol, ShortTextCol
    struct Case {
        const char* what;
        int column;
        int type;       // new type byte, or -1
        int extraFlags; // new extra flags, or -1
        Cell::Kind kind;
    };
    // Only the definition changes and the stored rows stay as they were, so the same bytes are
    // read under a new type. The last case keeps the text type and changes the flags alone.
    const std::vector<Case> cases{
        {"large number", 1, 0x13, -1, Cell::Kind::Int},
        {"extended date/time", 2, 0x14, -1, Cell::Kind::Binary},
        {"OLE object", 3, 0x0b, -1, Cell::Kind::Binary},
        {"calculated text", 5, -1, 0xc0, Cell::Kind::Binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString copy = copyInto(dir, plain, QStringLiteral("types.accdb"));
        makeAce(copy);
        ASSERT_NO_FATAL_FAILURE(editColumn(copy, c.column, c.type, c.extraFlags));
        const auto rows = readAll(*JetFile::open(copy, QString()), QStringLiteral("DateTest"));
        ASSERT_EQ(rows.size(), original.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            const Cell& cell = rows[r][size_t(c.column)];
            // Whether a value is null does not depend on the column's type, so nulls must stay
            // null after the edit.
            if (original[r][size_t(c.column)].isNull()) {
                EXPECT_TRUE(cell.isNull());
                continue;
            }
            EXPECT_EQ(cell.kind, c.kind) << "row " << r;
            EXPECT_TRUE(cell.text.isEmpty());
            if (c.kind == Cell::Kind::Binary) {
                EXPECT_FALSE(cell.bytes.isEmpty());
            }
        }
    }

    // A Large Number reads as the 64-bit integer it holds, a negative one
    // too: the first row's DateTimeCol made one.
    const QString copy = copyInto(dir, plain, QStringLiteral("big.accdb"));
    makeAce(copy);
    quint32 dataPage = 0;
    int fixedOffset = 0;
    {
        auto file = JetFile::open(copy, QString());
        JetTable t(*file, QStringLiteral("DateTest"));
        // With a single data page, its first live row is also the first row the reader returns,
        // which the checks on rows[0] below depend on.
        ASSERT_EQ(t.dataPages().size(), 1u);
        dataPage = t.dataPages().front();
        // The value's place among the row's fixed values, taken while the column is still a date.
        fixedOffset = t.columns()[1].fixedOffset;
    }
    // The first live row: its fixed values follow its two-byte column count.
    const QByteArray page = readBytes(copy, qint64(dataPage) * 4096, 4096);
    const auto* p = reinterpret_cast<const unsigned char*>(page.constData());
    int rowStart = -1;
    // The row count is at bytes 12 and 13, and the two-byte row entries start at 14. An entry with
    // either of the top two bits set is passed over as not live; the low 13 bits are the row's
    // place in the page, so 0x0f80 means byte 3968.
    for (int r = 0; r < (p[12] | (p[13] << 8)) && rowStart < 0; ++r) {
        const int raw = p[14 + 2 * r] | (p[15 + 2 * r] << 8);
        if (!(raw & 0xc000))
            rowStart = raw & 0x1fff;
    }
    ASSERT_GT(rowStart, 0);
    const qint64 at = qint64(dataPage) * 4096 + rowStart + 2 + fixedOffset;
    double day = 0;
    std::memcpy(&day, page.constData() + rowStart + 2 + fixedOffset, 8);
    // Confirms the computed place before it is overwritten: 2021-12-02 is 44532 days after
    // 1899-12-30.
    ASSERT_EQ(day, 44532.0) << "2021-12-02";
    // The magnitude is above 2^53, so a reader that went through a double would change the last
    // digits, giving -1234567890123456768.
    const qint64 big = -1234567890123456789LL;
    QByteArray bigBytes(8, '\0');
    // Written lowest byte first over the eight bytes of the old double, so the row keeps its
    // length.
    for (int i = 0; i < 8; ++i)
        bigBytes[i] = char((quint64(big) >> (8 * i)) & 0xff);
    overwrite(copy, at, bigBytes);
    ASSERT_NO_FATAL_FAILURE(editColumn(copy, 1, 0x13, -1));
    const auto rows = readAll(*JetFile::open(copy, QString()), QStringLiteral("DateTest"));
    ASSERT_EQ(rows[0][1].kind, Cell::Kind::Int);
    EXPECT_EQ(rows[0][1].i, big);
    EXPECT_EQ(rows[0][1].toInt(), big);
    EXPECT_EQ(rows[0][1].toText(), QStringLiteral("-1234567890123456789"));
}
