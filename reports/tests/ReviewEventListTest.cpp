// The review window's compact history: what each event keeps, codes kept
// once each, and the bytes held per event.
#include "data/RecordSet.h"
#include "platform/Failure.h"
#include "reports/ReviewEventList.h"

#include <gtest/gtest.h>

using namespace tarn;

namespace {

// The column order matters, because addEvent fills the cells by index from 0 to 8 and not by name.
RecordSet eventSet()
{
    return RecordSet({{QStringLiteral("BVEventID"), ColumnType::Integer},
                      {QStringLiteral("RackID"), ColumnType::Integer},
                      {QStringLiteral("CardID"), ColumnType::Integer},
                      {QStringLiteral("EventCode"), ColumnType::Text},
                      {QStringLiteral("ZoneNumber"), ColumnType::Integer},
                      {QStringLiteral("EventDate"), ColumnType::DateTime},
                      {QStringLiteral("HundredthSecond"), ColumnType::Integer},
                      {QStringLiteral("SparkCount"), ColumnType::Integer},
                      {QStringLiteral("EventCodeGroupID"), ColumnType::Integer}});
}

// Appends one row. An empty optional or an invalid QDateTime skips its set call, so that cell
// stays as addRow left it; this is how a test makes an event without zone, date, hundredths or
// sparks. The event ID is the record count taken after the row is added.
void addEvent(RecordSet& rs, int rack, int card, const char* code, std::optional<int> zone, QDateTime when,
              std::optional<int> hundredths, std::optional<int> sparks, int group)
{
    rs.addRow();
    rs.setInt(0, rs.RecordCount());
    rs.setInt(1, rack);
    rs.setInt(2, card);
    rs.setText(3, QString::fromLatin1(code));
    if (zone)
        rs.setInt(4, *zone);
    if (when.isValid())
        rs.setDateTime(5, when);
    if (hundredths)
        rs.setInt(6, *hundredths);
    if (sparks)
        rs.setInt(7, *sparks);
    rs.setInt(8, group);
}

TEST(ReviewEventList, KeepsWhatTheRowsShowWithCodesOnceEach)
{
    const QDateTime t(QDate(2011, 6, 14), QTime(10, 8, 3));
    RecordSet rs = eventSet();
    addEvent(rs, 1, 2, "01", 14, t, 7, 3, 1);
    addEvent(rs, 0, 0, "41", std::nullopt, t.addSecs(1), std::nullopt, std::nullopt, 4);
    addEvent(rs, 0, 4, "01", std::nullopt, QDateTime(), 99, 0, 1);
    addEvent(rs, 0, 1, "24", 2, t, 0, 0, 3);
    addEvent(rs, 0, 1, "24", 2, t, 0, 0, 3);
    QStringList asked;
    // The callback notes the codes it is asked about, so the test can see how often a description
    // is looked up and in which order.
    const ReviewEventList list = ReviewEventList::fromRecordSet(rs, [&](const QString& code) {
        asked << code;
        return QStringLiteral("about ") + code;
    });
    // Five rows hold three different codes, and a code is described when it first appears: the
    // second "01" and the second "24" ask nothing.
    EXPECT_EQ(asked, (QStringList{"01", "41", "24"}));
    ASSERT_EQ(list.count(), 5);
    ASSERT_EQ(list.codes().size(), 3u);

    const auto& alarm = list.at(0);
    // Rack and card are folded into one number, six cards to a rack: 1 * 6 + 2 = 8. Rack 0 with
    // card 0 gives 0, as the next event shows.
    EXPECT_EQ(alarm.card, 8);
    EXPECT_EQ(alarm.zone, 14);
    EXPECT_EQ(fromNaiveSeconds(alarm.when), t);
    EXPECT_EQ(alarm.hundredths, 7);
    EXPECT_EQ(alarm.sparks, 3);
    EXPECT_EQ(list.codeOf(alarm).description, "about 01");
    EXPECT_EQ(list.codeOf(alarm).colour, event::red());

    const auto& sum = list.at(1);
    EXPECT_EQ(sum.card, 0);
    // A missing zone has its own marker, while missing hundredths and sparks are kept as 0 and
    // cannot be told from a real 0.
    EXPECT_EQ(sum.zone, ReviewEventList::NoZone);
    EXPECT_EQ(sum.hundredths, 0);
    EXPECT_EQ(sum.sparks, 0);
    EXPECT_EQ(list.codeOf(sum).colour, event::gold());

    EXPECT_EQ(list.at(2).when, ReviewEventList::NoDate);
    EXPECT_EQ(list.at(2).card, 4);
    // Events refer to a shared code entry, so equal code values mean that the same entry is used
    // by both.
    EXPECT_EQ(list.at(2).code, alarm.code);
    EXPECT_EQ(list.codeOf(list.at(3)).colour, event::gold());
    EXPECT_EQ(list.at(3).code, list.at(4).code);
}

TEST(ReviewEventList, TheSameCodeInAnotherGroupIsAnotherEntry)
{
    RecordSet rs = eventSet();
    const QDateTime t(QDate(2020, 1, 1), QTime(0, 0));
    addEvent(rs, 0, 1, "01", 1, t, 0, 0, 1);
    // Same code, but group 3 instead of 1. An entry is found by code and group together, since the
    // colour depends on both.
    addEvent(rs, 0, 1, "01", 1, t, 0, 0, 3);
    const ReviewEventList list = ReviewEventList::fromRecordSet(rs, [](const QString&) { return QString(); });
    ASSERT_EQ(list.codes().size(), 2u);
    EXPECT_EQ(list.codeOf(list.at(0)).colour, event::red());
    EXPECT_EQ(list.codeOf(list.at(1)).colour, event::gold()); // the trouble group wins over red
}

TEST(ReviewEventList, MissingColumnsAndNumbersOutOfRangeFail)
{
    RecordSet missing({{QStringLiteral("RackID"), ColumnType::Integer}});
    missing.addRow();
    EXPECT_THROW(ReviewEventList::fromRecordSet(missing, [](const QString&) { return QString(); }), Failure);

    RecordSet huge = eventSet();
    addEvent(huge, 0, 1, "01", 1, QDateTime(QDate(2020, 1, 1), QTime()), 0, 0, 1);
    huge.MoveFirst();
    // 2 to the power 40 does not fit a 32-bit int, so setInt could not carry it. The cell is
    // written as a QVariant over the valid zone 1, and the conversion must fail rather than cut
    // the number down.
    huge.update(4, QVariant(qint64(1) << 40));
    EXPECT_THROW(ReviewEventList::fromRecordSet(huge, [](const QString&) { return QString(); }), Failure);
}

TEST(ReviewEventList, HoldsAFewBytesPerEvent)
{
    RecordSet rs = eventSet();
    const char* const codes[] = {"01", "05", "24", "41", "1C", "18"};
    const QDateTime t(QDate(2024, 3, 1), QTime(8, 0));
    for (int i = 0; i < 20000; ++i)
        addEvent(rs, i % 8, 1 + i % 6, codes[i % 6], i % 5 ? std::optional<int>(1 + i % 96) : std::nullopt,
                 t.addSecs(i), i % 100, i % 7, 1 + i % 6);
    const ReviewEventList list = ReviewEventList::fromRecordSet(rs, [](const QString& c) { return QStringLiteral("Event ") + c; });
    ASSERT_EQ(list.count(), 20000);
    // The limit comes to 500,000 bytes for the whole list, so storing a text with each event would
    // soon exceed it.
    EXPECT_LE(double(list.bytesHeld()) / list.count(), 25.0);
}

} // namespace
