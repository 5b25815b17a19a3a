// The station evaluator (which answers the Jet driver's operations) fed
// with the rows of real SQLite station databases, against the SQLite
// driver's statements on the same files: every operation must agree.
#include "data/SqliteStationStore.h"
#include "data/jet/JetErrors.h"
#include "data/jet/StationEvaluator.h"
#include "data/jet/TableSources.h"
#include "data/jet/tests/JetTestSupport.h"
#include "tools/station/Station.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tarn;
using namespace tarn::jet;
using namespace tarn::jet::testing;

namespace {

// What an operation gives: its rows, or the failure it throws.
template <typename F>
Lines outcome(F&& f)
{
    try {
        return lines(f());
    } catch (const Failure& e) {
        // The failure becomes a line like any other, so two sides that both fail agree only when
        // number and description are the same. An exception of another type passes through and
        // fails the test.
        return {QStringLiteral("failure %1: %2").arg(e.number()).arg(e.description()).toStdString()};
    }
}

// The constructor only writes the files. Opening is a step of its own, so that a test can add rows
// before either side reads the database. Members are destroyed in reverse order: the evaluator
// goes before the source it was built on, and the folder goes last.
struct Station {
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<SqliteStationStore> sql;
    std::unique_ptr<SqliteTableSource> source;
    std::unique_ptr<StationEvaluator> eval;

    explicit Station(const station::CreateOptions& o)
    {
        station::createStation(dir.path(), o);
        file = station::databaseFile(dir.path());
    }
    void open()
    {
        sql = std::make_unique<SqliteStationStore>();
        sql->open(file, QString(), 5);
        source = std::make_unique<SqliteTableSource>(file);
        eval = std::make_unique<StationEvaluator>(*source);
    }
};

// Every operation of both sides on one station database.
void expectSameAnswers(Station& s)
{
    s.open();
    auto& sql = *s.sql;
    auto& ev = *s.eval;

    const auto max = sql.maxEventId();
    EXPECT_EQ(ev.maxEventId(), max);
    // Two empty answers would also agree, so a station that has a newest event must list at least
    // one.
    if (max) {
        EXPECT_GT(sql.eventList(QString()).RecordCount(), 0);
    }
    EXPECT_EQ(ev.communication(), sql.communication());
    // The call may throw when there is no event to date, so both sides go through outcome and the
    // failures are compared instead.
    EXPECT_EQ(outcome([&] { return QStringList{sql.earliestEventDate().toString(Qt::ISODate)}; }),
              outcome([&] { return QStringList{ev.earliestEventDate().toString(Qt::ISODate)}; }));

    const qint64 m = max.value_or(0);
    // The lower bound is exclusive and the upper one inclusive. With m at 100 the ranges are
    // everything, 96 to 100, 89 to 97, nothing newer than the newest, an empty window at 93, and
    // one that begins below zero and ends at 3.
    const std::vector<std::pair<qint64, std::optional<qint64>>> ranges{
        {0, std::nullopt}, {m - 5, std::nullopt}, {m - 12, m - 3}, {m, std::nullopt}, {m - 7, m - 7}, {-100, 3}};
    for (const auto& [above, upTo] : ranges) {
        SCOPED_TRACE(QStringLiteral("range %1..%2").arg(above).arg(upTo ? QString::number(*upTo) : QStringLiteral("-")).toStdString());
        EXPECT_EQ(dump(ev.currentEvents(above, upTo)), dump(sql.currentEvents(above, upTo)));
        EXPECT_EQ(dump(ev.remoteEvents(above, upTo)), dump(sql.remoteEvents(above, upTo)));
    }

    EXPECT_EQ(dump(ev.eventCodes()), dump(sql.eventCodes()));
    EXPECT_EQ(dump(ev.eventList(nullptr)), dump(sql.eventList(QString())));

    const RecordSet codes = sql.eventCodes();
    QStringList allCodes;
    for (int r = 0; r < codes.RecordCount(); ++r)
        allCodes << codes.textAt(r, 0);
    // ZZ joins the codes read from the table, so that the lookups are also compared on a code from
    // outside that list.
    for (const QString& code : allCodes + QStringList{QStringLiteral("ZZ")}) {
        for (bool chinese : {false, true}) {
            EXPECT_EQ(outcome([&] { return QStringList{ev.eventDescription(code, chinese)}; }),
                      outcome([&] { return QStringList{sql.eventDescription(code, chinese)}; }))
                << code.toStdString() << " chinese " << chinese;
        }
        EXPECT_EQ(outcome([&] { return QStringList{ev.eventCodeGroup(code)}; }),
                  outcome([&] { return QStringList{sql.eventCodeGroup(code)}; }))
            << code.toStdString();
    }

    // This computer's mask, as the data layer creates it, then changed.
    sql.copyMaskTemplate(kMask);
    // The order matters: the flags changed below are in the rows copied from the template, and the
    // switch is in the column added and filled here.
    sql.addMaskingColumn(kMask);
    sql.initMaskingColumn(kMask);
    for (int i = 0; i < allCodes.size(); i += 3)
        sql.setMaskIncluded(kMask, allCodes[i], false);
    sql.setMaskingEnabled(kMask, true);
    // The SQLite driver takes a mask by its table name, the evaluator by its rows. The rows are a
    // copy, so they are read after the last change; read earlier they would hold the old flags.
    const std::vector<MaskEntry> mask = ev.maskRows(kMask);
    EXPECT_EQ(dump(ev.eventMask(mask)), dump(sql.eventMask(kMask)));
    EXPECT_EQ(dump(ev.eventList(&mask)), dump(sql.eventList(kMask)));
    EXPECT_EQ(ev.settingsValue(kMask).toBool(), sql.maskingEnabled(kMask));

    // Reports: the filter's parts one at a time and together.
    QDateTime first, last;
    {
        // The first and last rows of the list give the report its time span; column 5 holds the
        // date as naive seconds. Without rows a fixed day serves, so that the filters below still
        // have valid dates.
        const RecordSet all = sql.eventList(QString());
        if (all.RecordCount()) {
            first = fromNaiveSeconds(all.intAt(0, 5));
            last = fromNaiveSeconds(all.intAt(all.RecordCount() - 1, 5));
        } else {
            first = last = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        }
    }
    // The halving is in whole seconds: 101 seconds apart puts the middle 50 seconds after the
    // first.
    const QDateTime middle = first.addSecs(first.secsTo(last) / 2);
    struct Case {
        const char* name;
        ReportFilter f;
    };
    const QList<int> allZones{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // Two zones share a card: 3 gives (3 + 1) / 2 = 2 and 4 gives 4 / 2 = 2. For -1 the remainder
    // is -1, which counts as true, so it gives (-1 + 1) / 2 = 0. Repeats are kept, one card for
    // each zone in the same order.
    auto cardsOf = [](const QList<int>& zones) {
        QList<int> cards;
        for (int z : zones)
            cards << (z % 2 ? z + 1 : z) / 2;
        return cards;
    };
    // Only the first case reaches a day beyond both ends. The others start or end exactly on an
    // event's time or on the middle, so the two sides must also agree on whether the bounds
    // themselves are included.
    const std::vector<Case> cases{
        {"everything", {first.addDays(-1), last.addDays(1), cardsOf(allZones), allZones, allCodes}},
        {"summation controller only", {first, last, cardsOf({-1}), {-1}, allCodes}},
        {"zones 3 and 4 (card 2 twice)", {first, last, cardsOf({3, 4}), {3, 4}, allCodes}},
        {"second half", {middle, last, cardsOf(allZones), allZones, allCodes}},
        {"one second", {middle, middle, cardsOf(allZones), allZones, allCodes}},
        {"alarms and flows", {first, last, cardsOf(allZones), allZones, {QStringLiteral("01"), QStringLiteral("1C"), QStringLiteral("04")}}},
        {"no codes", {first, last, cardsOf(allZones), allZones, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines expected = dump(sql.eventReport(c.f));
        EXPECT_EQ(dump(ev.eventReport(c.f)), expected);
        // Guards against two reports that agree because both are nearly empty. The name is made a
        // std::string because comparing it as a char pointer would compare addresses.
        if (max && std::string(c.name) == "everything") {
            EXPECT_GT(expected.size(), 50u);
        }
    }
}

} // namespace

TEST(StationEvaluator, AgreesWithTheSqliteDriverOnAStationWithHistory)
{
    station::CreateOptions o;
    o.events = 400;
    o.seed = 7;
    Station s(o);
    // Card-level events (no zone), the summation controller, an event
    // whose code EventCodes does not know, and two at the same moment.
    const QDateTime t(QDate(2031, 3, 4), QTime(10, 20, 30));
    station::appendEvent(s.dir.path(), {QStringLiteral("04"), std::nullopt, 0, 2, 0, t, 10});
    station::appendEvent(s.dir.path(), {QStringLiteral("05"), std::nullopt, 0, 0, 0, t, 10});
    station::appendEvent(s.dir.path(), {QStringLiteral("FE"), 3, 0, 0, 0, t.addSecs(1), 0});
    station::appendEvent(s.dir.path(), {QStringLiteral("01"), 4, 0, 0, 12, t.addSecs(2), 99});
    // The rows above are appended first because this call opens both sides.
    expectSameAnswers(s);
}

TEST(StationEvaluator, AgreesOnAChineseStationAndOnAnEmptyOne)
{
    station::CreateOptions chinese;
    chinese.events = 120;
    chinese.chinese = true;
    chinese.seed = 3;
    Station c(chinese);
    expectSameAnswers(c);

    station::CreateOptions empty;
    empty.empty = true;
    Station e(empty);
    // Without events m is 0, so the ranges become above -5, -12 to -3, above 0 and -7 to -7, and
    // the report dates fall back to 1 January 2024.
    expectSameAnswers(e);
}

TEST(StationEvaluator, AgreesOnNullsAndOddRows)
{
    station::CreateOptions o;
    o.events = 60;
    o.seed = 11;
    Station s(o);
    // Rows the station does not usually write: a code whose group has no
    // EventCodeGroups row, a Chinese description that is null, a zone event
    // and a card-level event of a code no event code row knows.
    sqlExec(s.file, QStringLiteral("insert into EventCodes values ('AB', 'Unknown group', 99);"
                                   "insert into EventCodesCH values ('AB', null);"
                                   "insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate) values (0, 5, 'AB', 9, '2031-01-01 00:00:00');"
                                   "insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate) values (0, 5, 'CD', null, '2031-01-01 00:00:01');"));
    // The two events inserted last have the newest IDs, so they also fall in the short range above
    // m - 5.
    expectSameAnswers(s);
}
