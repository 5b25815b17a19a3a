// Every history operation on a Jet station gives what it gives on an SQLite
// station with the same rows: the same station made by the station tool,
// once as its SQLite database and once as a Jet 4 file, each the profile in
// use of a program of its own. This computer's mask of the Jet station is
// kept in the local mask file; the Jet file is never written.
#include "data/CBVDatabase.h"
#include "data/jet/JetStationStore.h"
#include "data/jet/JetStationStoreImpl.h"
#include "data/jet/tests/JetTestSupport.h"
#include "data/tests/DataFixture.h"
#include "tests/JetStationFile.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tarn;
using namespace tarn::testing;
using namespace tarn::jet::testing;

namespace {

// A record set as comparable text, or a mark where there is none.
Lines dump(const std::optional<RecordSet>& rs)
{
    // The mark is a line like the others, so an operation that gives no set on one station and
    // rows on the other fails the comparison, while no set on both counts as equal.
    if (!rs)
        return {"<no set>"};
    // The qualification matters: the plain name finds this function before the one brought in by
    // the using directives, and since a RecordSet converts to an optional the call would recurse.
    return tarn::jet::testing::dump(*rs);
}

// One program on one station; `jet` makes the station's database a Jet 4
// copy of the station tool's.
struct Program {
    DataFixture f;
    QString database;
    // The order of steps is what makes two programs comparable. The station is made and prepared
    // as SQLite first and converted afterwards, so rows added by `prepare` reach the Jet copy too;
    // the profile is chosen and the server started once the database has its final form. `o` is
    // taken by value because it is changed here.
    Program(bool jet, station::CreateOptions o, const std::function<void(const QString&)>& prepare)
    {
        // A fixed first event gives both stations the same dates whenever the test runs, and puts
        // them after the start of the report range used in operations(), midnight of the same day.
        o.firstEvent = QDateTime(QDate(2010, 3, 1), QTime(6, 0, 0));
        const QString folder = f.station(QStringLiteral("mill"), o);
        const QString sqlite = station::databaseFile(folder);
        prepare(folder);
        if (jet) {
            const QString copy = f.root.filePath(QStringLiteral("converted.mdb"));
            writeJetStation(sqlite, copy);
            // QFile::rename does not replace an existing file, so the SQLite database has to go
            // before the Jet copy can take its path. The station then keeps its folder and file
            // name, and what reads it has to tell the kind by other means.
            QFile::remove(sqlite);
            QFile::rename(copy, sqlite);
        }
        database = sqlite;
        f.addProfile(QStringLiteral("Mill"), folder);
        // The tests pass the same number 1 to inspectConnection to get at this station's store.
        f.useProfile(1);
        f.start();
    }
    CBrandvaleServer& bvs() { return *f.server; }
};

// One step of the comparison. `run` gets the program as an argument and keeps no results of its
// own, so the same Operation can be run on both stations; `name` labels a failure.
struct Operation {
    const char* name;
    std::function<Lines(Program&)> run;
};

// The history operations of the windows, in an order that changes the mask
// and the switch on the way.
std::vector<Operation> operations()
{
    // Makes an operation from a zone list and a list of quoted codes. The pointers are captured,
    // not the text, so the arguments have to be string literals or otherwise outlive the
    // operation. Dates are given as month/day/year.
    auto report = [](const char* zones, const char* codes) {
        return [zones, codes](Program& p) {
            return dump(p.bvs().GetEventReport(QStringLiteral("3/1/2010 0:0:0"), QStringLiteral("12/31/2030 23:59:59"),
                                               QString::fromLatin1(zones), QString::fromLatin1(codes)));
        };
    };
    // Sets `included` on each row of the mask, false for the given codes and true for the rest, so
    // a save does not build on what an earlier one unchecked. Whether it was saved is read from
    // the set itself: no columns left after SaveEventMask counts as saved.
    auto uncheck = [](Program& p, const QStringList& codes) {
        auto mask = p.bvs().GetEventMask();
        if (!mask)
            return Lines{"<no mask>"};
        for (mask->MoveFirst(); !mask->isEOF(); mask->MoveNext())
            mask->update(QStringLiteral("included"), !codes.contains(mask->text(QStringLiteral("EventCodeId"))));
        p.bvs().SaveEventMask(*mask);
        return Lines{mask->columnCount() == 0 ? "saved" : "not saved"};
    };
    // Both stations go through this list from top to bottom. A step that saves the mask or sets
    // the switch is followed by reads that show its effect, so moving an entry changes what the
    // later ones test.
    return {
        {"GetEventList", [](Program& p) { return dump(p.bvs().GetEventList(false)); }},
        {"GetEventCodes", [](Program& p) { return dump(p.bvs().GetEventCodes()); }},
        {"GetEventMask", [](Program& p) { return dump(p.bvs().GetEventMask()); }},
        {"GetEventList masked", [](Program& p) { return dump(p.bvs().GetEventList(true)); }},
        {"GetEventReport summation controller", report("-1", "'01','02','04','05','0A','0B','10','11','12','13','14'")},
        {"GetEventReport zones 3 and 4", report("3,4", "'01','05'")},
        {"GetEventReport every zone", report("-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24", "'01','02','03','04','05','06','07','08','09','0A','0B','0C','0D','0E','0F',"
                                                                                                                  "'10','11','12','13','14','15','16','17','18','19','1A','1B','1C','1D'")},
        {"GetEventReport one second",
         [](Program& p) {
             // Start and end are the same second, the one edgeEvents gives most of its events, so
             // this shows whether both ends of the range count. Zone 4 with code FE is not asked
             // for, and the 2B event comes one second later. The events that remain differ in
             // their hundredths, which makes the order within a second part of the comparison.
             return dump(p.bvs().GetEventReport(QStringLiteral("6/14/2011 10:8:3"), QStringLiteral("6/14/2011 10:8:3"),
                                                QStringLiteral("-1,1,2,3"), QStringLiteral("'01','04','05'")));
         }},
        {"SaveEventMask", [uncheck](Program& p) { return uncheck(p, {QStringLiteral("01"), QStringLiteral("05")}); }},
        {"GetEventMask after saving", [](Program& p) { return dump(p.bvs().GetEventMask()); }},
        {"GetEventList masked after saving", [](Program& p) { return dump(p.bvs().GetEventList(true)); }},
        {"SaveEventMask of nothing", [uncheck](Program& p) {
             // This first mask is read just to collect the codes; `uncheck` fetches a mask of its
             // own and, finding each code in the list, saves it with nothing included.
             auto mask = p.bvs().GetEventMask();
             QStringList all;
             for (mask->MoveFirst(); !mask->isEOF(); mask->MoveNext())
                 all << mask->text(QStringLiteral("EventCodeId"));
             return uncheck(p, all);
         }},
        {"GetEventList masked of nothing", [](Program& p) { return dump(p.bvs().GetEventList(true)); }},
        {"GetMaskingEnabled", [](Program& p) { return Lines{p.bvs().GetMaskingEnabled() ? "on" : "off"}; }},
        {"SetMaskingEnabled on", [](Program& p) {
             // The switch is read back through the same program, so the line shows what was stored
             // and not what was asked for.
             p.bvs().SetMaskingEnabled(true);
             return Lines{p.bvs().GetMaskingEnabled() ? "on" : "off"};
         }},
        {"SetMaskingEnabled off", [](Program& p) {
             p.bvs().SetMaskingEnabled(false);
             return Lines{p.bvs().GetMaskingEnabled() ? "on" : "off"};
         }},
        {"GetEarliestEventDate", [](Program& p) { return Lines{p.bvs().GetEarliestEventDate().toStdString()}; }},
        {"boxes", [](Program& p) {
             // Runs last, so it gathers the message texts of the whole sequence: a box shown on
             // one station and not on the other fails here. The heading keeps the result from
             // being empty, which the test does not accept.
             Lines shown{"boxes:"};
             for (const QString& t : p.f.prompt.texts())
                 shown.push_back(t.toStdString());
             return shown;
         }},
    };
}

// Sends the local masks to a temporary folder. googletest makes a new fixture object for each
// test, so one test does not find the masks of another.
class JetParityTest : public ::testing::Test {
protected:
    void SetUp() override { setJetLocalMaskFolder(masks.path()); }
    // Programs are local to the test bodies and are gone by now, so the folder stays set for as
    // long as one of them can use it.
    void TearDown() override { setJetLocalMaskFolder(QString()); }
    QTemporaryDir masks;
};

// Events that test the edges: a card of rack 1, the summation controller,
// a zone of the summation controller, a code EventCodes does not know, a
// code added to EventCodes after the mask template, a null spark count.
void edgeEvents(const QString& folder)
{
    // Works on the SQLite database, so it has to run before the conversion, as the constructor of
    // Program sees to.
    const QString db = station::databaseFile(folder);
    station::NewEvent e;
    e.when = QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3));
    // Changes the shared `e` and appends it; `when` is left alone, so the five events below fall
    // in the same second and differ by hundredths at most.
    auto add = [&](const char* code, std::optional<int> zone, int rack, int card, int hundredths, int sparks) {
        e.code = QString::fromLatin1(code);
        e.zone = zone;
        e.rack = rack;
        e.card = card;
        e.hundredths = hundredths;
        e.sparks = sparks;
        station::appendEvent(folder, e);
    };
    add("04", std::nullopt, 1, 2, 0, 0);
    // Code 05 without a zone number; the SQL below adds the same code with zone -1, so both ways
    // of giving no ordinary zone are covered.
    add("05", std::nullopt, 0, 0, 50, 0);
    add("01", 3, 0, 0, 10, 12);
    // Added after the event at 10 hundredths but 5 hundredths earlier than it, so the order of
    // adding and the order in time disagree.
    add("01", 3, 0, 0, 5, 1);
    add("FE", 4, 0, 0, 0, 0);
    sqlExec(db, QStringLiteral("insert into EventCodes (EventCodeID, Description, EventCodeGroupID) values ('2B', 'Added Later', 2);"
                               "insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                               " values (0, 0, '05', -1, '2011-06-14 10:08:03', 0, 0);"
                               "insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                               " values (0, 2, '2B', 3, '2011-06-14 10:08:04', 0, 3);"));
}

} // namespace

TEST_F(JetParityTest, EveryHistoryOperationGivesTheSameOnBothKindsOfStation)
{
    station::CreateOptions empty;
    empty.empty = true;
    station::CreateOptions chinese = chineseOptions();
    chinese.events = 200;
    const std::vector<std::pair<const char*, station::CreateOptions>> stations{
        {"history with edge events", withEvents(600)}, {"empty", empty}, {"chinese", chinese}};
    for (const auto& [name, options] : stations) {
        SCOPED_TRACE(name);
        // The empty station has to stay empty, so it gets a `prepare` that does nothing. The
        // std::function is spelled out because both branches need a common type.
        const auto prepare = options.empty ? std::function<void(const QString&)>([](const QString&) {}) : edgeEvents;
        Program sqlite(false, options, prepare);
        Program jet(true, options, prepare);
        jet::JetStationStore* store = nullptr;
        // The cast gives null for another kind of store. Without this check a second station
        // opened as SQLite would agree with the first and the test would pass without touching the
        // Jet code.
        jet.f.db().inspectConnection(1, [&](StationStore* s) { store = dynamic_cast<jet::JetStationStore*>(s); });
        ASSERT_NE(store, nullptr) << "the second station is read by the Jet driver";
        ASSERT_TRUE(store->isOpen());
        for (const Operation& op : operations()) {
            SCOPED_TRACE(op.name);
            // Each operation runs on both programs before the next begins, so their masks and
            // switches change in step. The SQLite result is the reference.
            const Lines expected = op.run(sqlite);
            const Lines got = op.run(jet);
            // Two empty results would be equal and prove nothing.
            EXPECT_GT(expected.size(), 0u);
            // The sizes must agree before the rows are indexed below. A difference ends the test
            // here, since later operations depend on the state this one left.
            ASSERT_EQ(got.size(), expected.size()) << (got.empty() ? "" : got.front());
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], expected[i]) << "row " << i;
        }
    }
}

TEST_F(JetParityTest, TheMaskOfAJetStationStaysOnThisComputer)
{
    Program jet(true, withEvents(50), edgeEvents);
    jet::JetStationStore* store = nullptr;
        jet.f.db().inspectConnection(1, [&](StationStore* s) { store = dynamic_cast<jet::JetStationStore*>(s); });
    ASSERT_NE(store, nullptr);
    // Taken after the program has started, so the comparison covers what the operations do. The
    // list saves the mask twice and sets the switch twice, and a write to the station's database
    // by one of them would change the digest.
    const QByteArray jetBytes = digest(jet.database);
    for (const Operation& op : operations())
        op.run(jet);

    // The Jet file is never written; the mask and switch are in the local file.
    EXPECT_EQ(digest(jet.database), jetBytes);
    ASSERT_NE(store->localMasks(), nullptr);
    const QString local = store->localMasks()->filePath();
    EXPECT_TRUE(local.startsWith(masks.path()));
    EXPECT_TRUE(QFileInfo::exists(local));
    // The table is looked up under the name the database layer itself uses for this computer's
    // mask.
    EXPECT_TRUE(store->localMasks()->hasMaskTable(jet.f.db().MaskTableName));
}

// The Jet copy read by mdb-tools, independently of the program's reader:
// its tables and the rows of BVEvent.
TEST_F(JetParityTest, TheJetCopyIsReadByMdbTools)
{
    DataFixture f;
    const QString folder = f.station(QStringLiteral("mill"), withEvents(300));
    const QString copy = f.root.filePath(QStringLiteral("copy.mdb"));
    writeJetStation(station::databaseFile(folder), copy);
    // The -T format gives dates as SQLite stores them here, such as 2011-06-14 10:08:03, so they
    // can be compared as text.
    const auto events = jet::testing::mdbExport(copy, QStringLiteral("BVEvent"), {QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S")});
    ASSERT_EQ(events.size(), 300u);
    sqlite3* db = nullptr;
    // sqlite3_open takes the file name as UTF-8, whatever the system's own encoding is.
    sqlite3_open(station::databaseFile(folder).toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    // mdb-export writes columns in the order of the table, so the select lists them in that same
    // order. Sorting by BVEventID pairs the rows by position.
    sqlite3_prepare_v2(db, "select BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount"
                           " from BVEvent order by BVEventID",
                       -1, &st, nullptr);
    size_t r = 0;
    while (sqlite3_step(st) == SQLITE_ROW && r < events.size()) {
        // A null becomes empty text, as in the export, where a null leaves its field empty.
        QStringList expected;
        for (int c = 0; c < 8; ++c)
            expected << (sqlite3_column_type(st, c) == SQLITE_NULL
                             ? QString()
                             : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        EXPECT_EQ(events[r].join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
        ++r;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    const auto codes = jet::testing::mdbExport(copy, QStringLiteral("EventCodes"));
    EXPECT_GT(codes.size(), 20u);
}
