// The rows of the current events list: which rows a batch leaves shown and
// held, one insertion per batch, and what the list shows of a row.
#include "live/CurrentEventsModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tarn;

namespace {

// Rows numbered first..last; the card text is the number.
std::vector<CurrentEventRow> numbered(int first, int last)
{
    // An empty range is allowed: numbered(1, 0) gives no rows, which the cases that start with an
    // empty list rely on.
    std::vector<CurrentEventRow> rows;
    for (int n = first; n <= last; ++n) {
        CurrentEventRow r;
        r.card = QString::number(n);
        rows.push_back(r);
    }
    return rows;
}

// Reads the cards through index() and data(), the way a view does, so it proves what the list
// displays. held() below reads the model's own store instead, and the two can differ.
QString shown(const CurrentEventsModel& m)
{
    QStringList cards;
    for (int r = 0; r < m.rowCount(); ++r)
        cards << m.index(r, 0).data().toString();
    return cards.join(' ');
}

QString held(const CurrentEventsModel& m)
{
    QStringList cards;
    for (int i = 0; i < m.heldCount(); ++i)
        cards << m.held(i).card;
    return cards.join(' ');
}

TEST(CurrentEventsModel, ABatchPushesOutTheOldestShownRowsAndKeepsWhatCanBeHeld)
{
    // The shown length after a batch is the larger of the old length and `visible`, cut to the
    // rows there are. For the flood, 2 + 12 rows make 1..14: the newest 4 are shown and the newest
    // 6, the capacity, stay held. With 6 rows already shown and `visible` 4, a batch of 2 still
    // leaves 6 shown, 3..8.
    const struct {
        const char* name;
        int capacity;
        int before;  // rows 1..before already shown
        int visible; // VisibleRows for the batch
        int batch;   // rows before+1 .. before+batch
        const char* shown;
        const char* held;
    } cases[] = {
        {"the list grows", 10, 0, 5, 3, "1 2 3", "1 2 3"},
        {"up to VisibleRows", 10, 3, 5, 4, "3 4 5 6 7", "1 2 3 4 5 6 7"},
        {"a flood keeps only what can be held", 6, 2, 4, 12, "11 12 13 14", "9 10 11 12 13 14"},
        {"a list longer than VisibleRows keeps its length", 10, 6, 4, 2, "3 4 5 6 7 8", "1 2 3 4 5 6 7 8"},
        {"a batch longer than that list", 10, 6, 4, 8, "9 10 11 12 13 14", "5 6 7 8 9 10 11 12 13 14"},
        {"no visible rows: held only", 3, 0, 0, 4, "", "2 3 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentEventsModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.setCapacity(c.capacity);
        // The capacity is set first, so that this append can hold its rows, and passing c.before
        // as the visible count shows them all.
        m.append(numbered(1, c.before), c.before);
        ASSERT_EQ(m.rowCount(), c.before);
        // The spies are made after the starting rows are in, so they count the signals of the
        // batch alone.
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        m.append(numbered(c.before + 1, c.before + c.batch), c.visible);
        EXPECT_EQ(shown(m), c.shown);
        EXPECT_EQ(held(m), c.held);
        // At most one, not exactly one: the case with no visible rows inserts nothing into the
        // list, and a list that merely grows removes nothing.
        EXPECT_LE(inserted.size(), 1) << "one insertion per batch";
        EXPECT_LE(removed.size(), 1);
        EXPECT_EQ(reset.size(), 0);
    }
}

TEST(CurrentEventsModel, ShowingAgainUsesTheHeldRows)
{
    CurrentEventsModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setCapacity(8);
    // Ten rows against a capacity of 8 leave 3..10 held, of which the newest 3 are shown.
    m.append(numbered(1, 10), 3);
    ASSERT_EQ(shown(m), "8 9 10");
    m.clearShown();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.heldCount(), 8) << "clearing the list keeps the held rows";
    m.showNewest(5);
    EXPECT_EQ(shown(m), "6 7 8 9 10");
    m.showNewest(50);
    EXPECT_EQ(shown(m), "3 4 5 6 7 8 9 10") << "no more than are held";
    // All 8 held rows are shown at this point, so the smaller capacity cannot drop them yet.
    m.setCapacity(2);
    EXPECT_EQ(m.heldCount(), 8) << "shown rows stay held";
    // With one row left on show, setting the same capacity again can trim the store to 2.
    m.showNewest(1);
    m.setCapacity(2);
    EXPECT_EQ(held(m), "9 10");

    // The held rows belong to a station index and a path together; a difference in either one
    // means they cannot be shown again.
    m.holdStation(2, "/srv/mill");
    EXPECT_TRUE(m.holds(2, "/srv/mill"));
    EXPECT_FALSE(m.holds(1, "/srv/mill"));
    EXPECT_FALSE(m.holds(2, "/srv/other"));
    m.forget();
    EXPECT_EQ(m.heldCount(), 0);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FALSE(m.holds(2, "/srv/mill"));
}

TEST(CurrentEventsModel, CellsHeadersAndColours)
{
    CurrentEventsModel m;
    m.setCapacity(5);
    CurrentEventRow a;
    a.card = "6";
    a.zone = "12 - Trim Saw Duct";
    a.description = "Alarm";
    a.dateTime = "06/14/2011 10:08:03:07";
    a.sparks = "14";
    a.colour = event::Rgb{255, 0, 0};
    CurrentEventRow b = a;
    b.sparks.clear();
    b.colour = event::Rgb{223, 193, 28};
    m.append({a, b}, 5);

    QStringList headers;
    for (int c = 0; c < m.columnCount(); ++c)
        headers << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Card", "Zone", "Event Description", "            Date/Time", "Sparks"}));
    QStringList texts;
    for (int c = 0; c < m.columnCount(); ++c)
        texts << m.index(0, c).data().toString();
    EXPECT_EQ(texts, (QStringList{"6", "12 - Trim Saw Duct", "Alarm", "06/14/2011 10:08:03:07", "14"}));
    EXPECT_FALSE(m.index(1, 4).data().isValid()) << "no spark cell for no sparks";
    for (int c = 0; c < m.columnCount(); ++c) {
        EXPECT_EQ(m.index(0, c).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
        EXPECT_EQ(m.index(1, c).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(223, 193, 28));
    }
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
}

} // namespace
