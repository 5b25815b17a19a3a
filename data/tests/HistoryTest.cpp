/*
 * Checks the event history queries and the helpers beneath them. The fixture tests start from a
 * station without events, append their own rows and compare the ids that come back through the
 * facade or its database, so both the selection and the order of rows are tested. Error boxes go
 * to the fixture's prompt, where a test either expects none or compares the text. The remaining
 * tests need no station: they check event codes and colours, the date parser and the record set's
 * cells directly.
 */
#include "DataFixture.h"
#include "data/EventRecord.h"
#include "data/SqliteStationStore.h"

#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no events to begin with, an expected list can name just the ids a test has added.
        // The profile has to be added and put in use before start() builds the facade on it.
        station::CreateOptions empty;
        empty.empty = true;
        a = f.station("a", empty);
        f.addProfile("A", a);
        f.useProfile(1);
        f.start();
    }
    // Rack and card count only when no zone is given; with a zone they are ignored and the event
    // keeps what ev() made of it. The id returned is what the tests compare with query results.
    qint64 add(const char* code, std::optional<int> zone, QDateTime when, int hundredths = 0, int rack = 0, int card = 1)
    {
        station::NewEvent e = ev(code, zone);
        e.when = when;
        e.hundredths = hundredths;
        if (!zone) {
            e.rack = rack;
            e.card = card;
        }
        return station::appendEvent(a, e);
    }
    // A failed query and one that finds no rows both give an empty list here, so a test that must
    // tell them apart checks has_value() itself.
    QList<qint64> ids(std::optional<RecordSet> rs)
    {
        QList<qint64> out;
        if (!rs)
            return out;
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext())
            out << rs->intValue("BVEventID");
        return out;
    }
    DataFixture f;
    QString a;
    // Month, day, hour and minute are single digits, so the unpadded format of the report test
    // really shows: t0 becomes "7/4/2005 9:5:0".
    const QDateTime t0 = QDateTime(QDate(2005, 7, 4), QTime(9, 5, 0));
};

TEST_F(HistoryTest, ReportFilterCardsZonesCodesAndMoments)
{
    const qint64 sum = add("01", std::nullopt, t0, 0, 0, 0);              // summation controller, card 0
    const qint64 card2 = add("04", std::nullopt, t0.addSecs(1), 0, 0, 2); // card 2 (zones 3 and 4)
    const qint64 z3 = add("01", 3, t0.addSecs(2), 50);
    const qint64 z3early = add("05", 3, t0.addSecs(2), 10);
    const qint64 z5 = add("01", 5, t0.addSecs(3));
    const qint64 late = add("01", 4, t0.addSecs(3600));
    // The start is t0 in each call; only the end, the zones and the codes vary.
    auto report = [&](const char* zones, const char* codes, QDateTime end) {
        return ids(f.db().GetEventReport(t0.toString("M/d/yyyy H:m:s"), end.toString("M/d/yyyy H:m:s"), zones, codes));
    };
    const QDateTime end = t0.addSecs(60);
    // Zone -1 picks the row of card 0 and not that of card 2, though neither has a zone of its
    // own.
    EXPECT_EQ(report("-1", "'01','04','05'", end), QList<qint64>{sum});
    // z3 was added before z3early but lies at 50 hundredths against 10 in the same second, so the
    // result is in order of time and not of id. Zones 3 and 4 also bring in the row of card 2,
    // while the zone 4 event an hour later is past the end.
    EXPECT_EQ(report("3,4", "'01','04','05'", end), (QList<qint64>{card2, z3early, z3})) << "ordered to the hundredth";
    EXPECT_EQ(report("3,4", "'01'", end), QList<qint64>{z3});
    // The end is inclusive: the last event lies exactly 3600 seconds after t0 and is still found.
    EXPECT_EQ(report("-1,3,4,5", "'01','04','05'", t0.addSecs(3600)), (QList<qint64>{sum, card2, z3early, z3, z5, late}));
    // The only row in the second of t0 is that of card 0, which zones 1 to 5 do not cover, so
    // nothing is found until -1 is listed in the next call.
    EXPECT_EQ(report("1,2,3,4,5", "'01','04','05'", t0), QList<qint64>{}) << "equal moments select one second";
    EXPECT_EQ(report("-1,1", "'01','04','05'", t0), QList<qint64>{sum});
    EXPECT_TRUE(f.prompt.shown.isEmpty());

    // Text that is not a code list is refused, never run.
    EXPECT_FALSE(f.db().GetEventReport("7/4/2005 9:5:0", "7/4/2005 9:6:0", "3", "'01') or 1=1 or ('").has_value());
    // This must stop the test on failure, since the next line indexes the first box.
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_TRUE(f.prompt.shown[0].text.startsWith("There was an Error with Tarnwick DataBase!\r\nError# 3075 Procedure# 6  "));
    f.prompt.clear();
    // An empty zone list is an error with a box of its own, not a report without rows.
    EXPECT_FALSE(f.db().GetEventReport("7/4/2005 9:5:0", "7/4/2005 9:6:0", "", "'01'").has_value());
    EXPECT_EQ(f.prompt.texts(), QStringList{"There was an Error with Tarnwick DataBase!\r\nError# 13 Procedure# 6  Type mismatch"});
}

TEST_F(HistoryTest, MaskedListMaskSaveAndSwitch)
{
    const qint64 alarm = add("01", 1, t0);
    const qint64 restore = add("05", std::nullopt, t0.addSecs(1));
    EXPECT_EQ(ids(f.server->GetEventList(false)), (QList<qint64>{alarm, restore}));

    auto mask = f.server->GetEventMask();
    ASSERT_TRUE(mask);
    // With no code included the masked list must come out empty, while the unmasked list above has
    // shown that both rows exist.
    for (mask->MoveFirst(); !mask->isEOF(); mask->MoveNext())
        mask->update("included", false);
    mask->SetAbsolutePosition(3); // saving starts from the first row all the same
    f.server->SaveEventMask(*mask);
    EXPECT_EQ(ids(f.server->GetEventList(true)), QList<qint64>{});

    // Reading the mask again starts from what was saved. Only "01" is switched on, so the "05" row
    // stays hidden by the first save.
    mask = f.server->GetEventMask();
    for (mask->MoveFirst(); !mask->isEOF(); mask->MoveNext())
        if (mask->text("EventCodeId") == "01")
            mask->update("included", true);
    f.server->SaveEventMask(*mask);
    EXPECT_EQ(ids(f.server->GetEventList(true)), QList<qint64>{alarm});

    f.server->SetMaskingEnabled(true);
    EXPECT_TRUE(f.server->GetMaskingEnabled());
    f.server->SetMaskingEnabled(false);
    EXPECT_FALSE(f.server->GetMaskingEnabled());
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

TEST_F(HistoryTest, CodesComeInAscendingOrderPairedWithTheMask)
{
    auto codes = f.server->GetEventCodes();
    auto mask = f.server->GetEventMask();
    ASSERT_TRUE(codes && mask);
    // The loop tests only the codes for their end and moves both sets together, so it relies on
    // equal row counts.
    ASSERT_EQ(codes->RecordCount(), mask->RecordCount());
    // A null string sorts before any code, so the first comparison holds. The strict less-than
    // below also rejects a code that appears twice.
    QString previous;
    for (codes->MoveFirst(), mask->MoveFirst(); !codes->isEOF(); codes->MoveNext(), mask->MoveNext()) {
        EXPECT_LT(previous, codes->text(0));
        EXPECT_EQ(codes->text(0), mask->text(0));
        previous = codes->text(0);
    }
}

TEST_F(HistoryTest, EarliestEventDate)
{
    // An empty table gives empty text and one error box rather than a made-up date.
    EXPECT_EQ(f.server->GetEarliestEventDate(), "");
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_TRUE(f.prompt.shown[0].text.startsWith("There was an Error with Tarnwick DataBase!\r\nError# 3021 Procedure# 12  "));
    add("05", 2, t0.addSecs(100));
    // Added last but dated first: one day back and 12 seconds on from 9:05:00 is July 3, 9:05:12.
    // A result taken from the lowest id would give the wrong row.
    add("05", 2, t0.addDays(-1).addSecs(12));
    EXPECT_EQ(f.server->GetEarliestEventDate(), "7/3/2005 9:05:12 AM");
}

TEST_F(HistoryTest, DescriptionsAndChineseTable)
{
    EXPECT_FALSE(f.server->GetEventDescription("01").isEmpty());
    EXPECT_FALSE(f.server->GetEventCodeGroup("01").isEmpty());
    // A code the station does not know is named as such, without a box.
    EXPECT_EQ(f.server->GetEventDescription("ZZ"), "Unknown event code ZZ");
    // A quote in a code is a value, not part of the statement.
    EXPECT_EQ(f.server->GetEventDescription("0' or '1'='1"), "Unknown event code 0' or '1'='1");
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

TEST(EventRecord, CodeValuesClassesAndColours)
{
    // A code is read as two hexadecimal digits in either case: "1C" is 1 * 16 + 12 = 28 and "2a"
    // is 2 * 16 + 10 = 42. A single digit is no code and gives -1.
    EXPECT_EQ(event::codeValue("1C"), 28);
    EXPECT_EQ(event::codeValue("2a"), 42);
    EXPECT_EQ(event::codeValue("1"), -1);
    EXPECT_EQ(event::flowOnSwitch("44"), 1);
    EXPECT_EQ(event::flowOnSwitch("1F"), 4);
    EXPECT_EQ(event::flowOffSwitch("1A"), 3);
    EXPECT_EQ(event::rowColour("01", false), event::red());
    EXPECT_EQ(event::rowColour("01", true), event::gold());
    EXPECT_EQ(event::rowColour("1C", false), event::black());
    // The last argument is printed as two digits after the seconds, so 7 becomes "07".
    EXPECT_EQ(event::dateTimeText(QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3)), 7), "06/14/2011 10:08:03:07");
}

} // namespace

TEST(StoredDates, ReadAsTheGeneralParserReadsThem)
{
    // The stored form and its variants, read field by field, give exactly
    // what the general parser gives; what is not the stored form still
    // goes the general way.
    const auto general = [](const QString& text) {
        // Cutting at 19 characters drops a fraction of a second. If the whole text does not parse,
        // the date alone is tried at midnight: "2011-06-14 1x:08:03" gives June 14 at 0:00, while
        // "2023-02-29 10:00:00" fails both ways and stays invalid.
        QString t = text.trimmed();
        t.replace(QLatin1Char('T'), QLatin1Char(' '));
        QDateTime dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        return dt;
    };
    for (const char* text : {"2011-06-14 10:08:03", "2011-06-14T10:08:03", "2011-06-14 10:08:03.250", "1999-12-31 23:59:59",
                             "2024-02-29 00:00:00", "2023-02-29 10:00:00", "2011-06-14 24:00:00", "2011-13-01 10:00:00",
                             " 2011-06-14 10:08:03", "2011-06-14 10:08:031", "2011-06-14", "2011-06-14 1x:08:03",
                             "garbage", ""}) {
        const QDateTime got = parseSqliteDate(QString::fromLatin1(text));
        const QDateTime want = general(QString::fromLatin1(text));
        EXPECT_EQ(got.isValid(), want.isValid()) << text;
        EXPECT_EQ(got, want) << text;
        // Date-times compare equal when they mean the same instant, so a differing time
        // specification needs its own check.
        EXPECT_EQ(got.timeSpec(), want.timeSpec()) << text;
    }
}

TEST(RecordSetStorage, WholeNumbersWidenWithoutLosingEarlierRowsAndDatesReadBackExactly)
{
    RecordSet rs({{"n", ColumnType::Integer}, {"when", ColumnType::DateTime}});
    const qint64 big = qint64(1) << 40;
    const QDateTime late(QDate(2100, 2, 28), QTime(23, 59, 58));
    // Both 32-bit limits come before the first value that needs more, 2 to the 40th. The rows
    // stored up to then must survive the widening, and the small 7 must still store correctly
    // after it.
    const std::vector<qint64> values{1, -2147483648LL, 2147483647LL, big, -big, 7};
    for (qint64 v : values) {
        rs.addRow();
        rs.setInt(0, v);
        rs.setDateTimeSeconds(1, naiveSeconds(QDateTime(QDate(2005, 7, 4), QTime(9, 5, 0))) + v % 1000);
    }
    // The number of this row is never set, which is why it must read back as null below.
    rs.addRow();
    rs.setDateTime(1, late); // past 2038: more than 32 bits of seconds
    for (size_t r = 0; r < values.size(); ++r)
        EXPECT_EQ(rs.intAt(int(r), 0), values[r]);
    EXPECT_TRUE(rs.isNullAt(int(values.size()), 0));
    EXPECT_EQ(rs.valueAt(int(values.size()), 1).toDateTime(), late);
    EXPECT_EQ(rs.valueAt(0, 1).toDateTime(), QDateTime(QDate(2005, 7, 4), QTime(9, 5, 1)));
    // Positions count from 1 while intAt() counts rows from 0, so this update lands in row 0. Row
    // 3 is read afterwards to show that its neighbours are untouched.
    rs.SetAbsolutePosition(1);
    rs.update(0, QVariant(qint64(-big * 3)));
    EXPECT_EQ(rs.intAt(0, 0), -big * 3);
    EXPECT_EQ(rs.intAt(3, 0), big);
}
