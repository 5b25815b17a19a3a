// The table reader on real Jet files written by Microsoft's engine.
#include "data/RecordSet.h"
#include "data/jet/JetErrors.h"
#include "data/jet/tests/JetTestSupport.h"

#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::jet;
using namespace tarn::jet::testing;

namespace {

QString dateText(const Cell& c)
{
    return c.isNull() ? QString() : fromNaiveSeconds(c.i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A cell as mdb-export prints it (texts as they are, numbers plainly).
QString exportText(const JetColumn& col, const Cell& c)
{
    if (c.isNull())
        return QString();
    if (c.kind == Cell::Kind::DateTime)
        return dateText(c);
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
        const auto expected = mdbExport(file->path(), table, {QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S")});
        JetTable t(*file, table);
        const auto rows = readAll(*file, table);
        ASSERT_EQ(rows.size(), expected.size());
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
    customers.scan({id, company, region}, [&](const Row& r) { byId[r[0].text] = r; });
    EXPECT_EQ(byId.size(), 91u);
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
    text.write(QByteArray(8192, 'x'));
    text.close();
    try {
        JetFile::open(text.fileName(), QString());
        FAIL();
    } catch (const Failure& f) {
        EXPECT_TRUE(f.description().startsWith(QStringLiteral("Unrecognized database format"))) << f.description().toStdString();
    }
}
