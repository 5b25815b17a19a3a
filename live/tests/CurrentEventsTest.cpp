// The zone state model and the event advance of the current events window,
// fed by the real poll from a real station database.
#include "live/tests/LiveFixture.h"

#include <QAction>
#include <set>

using namespace tarn;
using namespace tarn::testing;

namespace {

class CurrentEventsTest : public LiveFixture {};

// One event to append. With `zone` 0 the rack and card say where it comes from; otherwise they are
// ignored.
struct Ev {
    const char* code;
    int zone = 0; // 0: an event of a card as a whole
    int rack = 0;
    int card = 0;
};

// Events that arrive together in one poll. The panels are compared after the last of them, so what
// an earlier event of the stage did to a panel may already be undone.
struct Stage {
    std::vector<Ev> events;
    QStringList panels; // texts of panels 1 to 4 after the stage
};

struct SequenceCase {
    const char* name;
    std::vector<Stage> stages;
    std::set<int> alarm;                 // zones in alarm at the end
    std::set<int> disabled;              // zones disabled at the end
    std::set<std::pair<int, int>> flows; // (zone, switch) active at the end
};

// The empty text `_` stands for a panel that is out, which keeps the expected panel lists in the
// table short.
const QString A = QStringLiteral("ALARM!"), F = QStringLiteral("FLOW"), T = QStringLiteral("TROUBLE!"),
              D = QStringLiteral("Zone Disabled"), _;

// The stages list texts only; the picture expected beside each text is derived here, and a panel
// that is out has picture 0.
int pictureOf(const QString& text)
{
    if (text == A)
        return 12;
    if (text == F)
        return 14;
    if (text == T)
        return 9;
    if (text == D)
        return 15;
    return 0;
}

TEST_F(CurrentEventsTest, EventSequencesDriveTheZoneTablesAndPanels)
{
    const SequenceCase cases[] = {
        {"an alarm reset keeps ALARM! until a restore finds no zone in alarm",
         {{{{"01", 12}, {"14", 12}}, {A, _, _, _}}, {{{"05"}}, {_, _, _, _}}},
         {},
         {},
         {}},
        {"a restore keeps ALARM! while another zone is still in alarm and clears TROUBLE!",
         {{{{"01", 3}, {"01", 4}, {"20", 3}, {"12", 3}}, {A, _, T, _}}, {{{"05"}}, {A, _, _, _}}},
         {4},
         {},
         {}},
        {"the second alarm and the timed-out alarm",
         {{{{"01", 7}, {"02", 7}, {"15", 7}}, {A, _, _, _}}},
         {},
         {},
         {}},
        {"a flow switch goes on and off",
         {{{{"1C", 5}}, {_, F, _, _}}, {{{"18", 5}}, {_, _, _, _}}},
         {},
         {},
         {}},
        {"switches 2 to 4 go on and off one by one",
         {{{{"1D", 8}, {"1E", 8}, {"1F", 8}, {"19", 8}, {"1A", 8}}, {_, F, _, _}}, {{{"1B", 8}}, {_, _, _, _}}},
         {},
         {},
         {}},
        {"a zone disable puts out the zone's flow",
         {{{{"1C", 5}, {"1D", 5}}, {_, F, _, _}}, {{{"10", 5}}, {_, _, _, D}}},
         {},
         {5},
         {}},
        {"Zone Disabled stays while any zone is disabled",
         {{{{"10", 5}, {"10", 7}}, {_, _, _, D}}, {{{"11", 5}}, {_, _, _, D}}, {{{"11", 7}}, {_, _, _, _}}},
         {},
         {},
         {}},
        {"a card disable skips a zone without a configured name (card 2: zones 3 and 4)",
         {{{{"04", 0, 0, 2}}, {_, _, _, D}}},
         {},
         {3},
         {}},
        {"a card disable puts out the flows of both its zones",
         {{{{"1C", 3}, {"1E", 4}}, {_, F, _, _}}, {{{"04", 0, 0, 2}}, {_, _, _, D}}},
         {},
         {3},
         {}},
        {"a card disable of the summation controller changes nothing",
         {{{{"04", 0, 0, 0}}, {_, _, _, _}}},
         {},
         {},
         {}},
        {"a group 4 flow code lights FLOW and TROUBLE!",
         {{{{"44", 7}}, {_, F, T, _}}},
         {},
         {},
         {{7, 1}}},
        {"a zone code of a card event changes no zone",
         {{{{"01", 0, 0, 3}, {"10", 0, 0, 3}}, {A, _, _, _}}, {{{"05"}}, {_, _, _, _}}},
         {},
         {},
         {}},
        {"a card trouble and its restore",
         {{{{"43", 0, 1, 2}}, {_, _, T, _}}, {{{"05"}}, {_, _, _, _}}},
         {},
         {},
         {}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        settings->deleteApplication();
        makeStation();
        begin();
        tick();
        int stageNo = 0;
        for (const Stage& stage : c.stages) {
            SCOPED_TRACE(++stageNo);
            for (const Ev& e : stage.events) {
                if (e.zone)
                    append(dir, e.code, e.zone);
                else
                    appendCardEvent(dir, e.code, e.rack, e.card);
            }
            tick();
            ASSERT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
            EXPECT_EQ(panels(), stage.panels);
            QList<int> pictures;
            for (const QString& text : stage.panels)
                pictures << pictureOf(text);
            EXPECT_EQ(panelPictures(), pictures);
        }
        const EventPipeline& w = pipeline();
        std::set<int> alarm, disabled;
        std::set<std::pair<int, int>> flows;
        for (int z = 1; z <= 96; ++z) {
            if (w.ZoneAlarm()[size_t(z)])
                alarm.insert(z);
            if (w.ZoneDisabled()[size_t(z)])
                disabled.insert(z);
            for (int k = 1; k <= 4; ++k)
                if (w.ZoneFlow()[size_t(z)][size_t(k)])
                    flows.insert({z, k});
        }
        EXPECT_EQ(alarm, c.alarm);
        EXPECT_EQ(disabled, c.disabled);
        EXPECT_EQ(flows, c.flows);
        EXPECT_FALSE(w.ZoneAlarm()[0]) << "the scratch element is false between events";
    }
}

TEST_F(CurrentEventsTest, RowTextsForZoneCardAndSummationEvents)
{
    makeStation();
    RecordingForm& f = begin(false, true);
    tick();
    // Zone 12 is the second zone of card 6, hence the card text "6". The 7 hundredths follow the
    // seconds as two digits: 10:08:03 becomes "10:08:03:07".
    station::NewEvent e;
    e.code = "01";
    e.zone = 12;
    e.sparks = 14;
    e.hundredths = 7;
    e.when = QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3));
    station::appendEvent(dir, e);
    // An event of a card as a whole names both zones of the card: card 3 gives "5 & 6". Card 0 is
    // the summation controller, shown as "Sum" with no zones.
    appendCardEvent(dir, "43", 0, 3);
    appendCardEvent(dir, "41", 0, 0);
    append(dir, "05", 1, 1, 0);
    tick();
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(rowTexts(f, 0), (QStringList{"6", "12 - Trim Saw Duct", "Alarm", "06/14/2011 10:08:03:07", "14"}));
    EXPECT_EQ(rowTexts(f, 1), (QStringList{"3", "5 & 6", "Card Communication Lost", "06/14/2011 10:08:03:00", ""}));
    EXPECT_EQ(rowTexts(f, 2), (QStringList{"Sum", "N/A", "Battery Low", "06/14/2011 10:08:03:00", ""}));
    EXPECT_EQ(rowTexts(f, 3), (QStringList{"1", "1 - Sander System", "Restore", "06/14/2011 10:08:03:00", "1"}));
    EXPECT_FALSE(cellIndex(list(), 1, 4).data().isValid()) << "no spark sub-item for 0 sparks";

    // The printed record differs from the row: it has the bare zone number without the name, an
    // empty zone for a card event, and a spark count of 0 where the list has no cell.
    const QList<PrintedEvent> expected{
        {"6", "Alarm", "12", "06/14/2011 10:08:03:07", 14},
        {"3", "Card Communication Lost", "", "06/14/2011 10:08:03:00", 0},
        {"Sum", "Battery Low", "", "06/14/2011 10:08:03:00", 0},
        {"1", "Restore", "1", "06/14/2011 10:08:03:00", 1},
    };
    EXPECT_EQ(f.printed, expected);
}

TEST_F(CurrentEventsTest, RowColoursFollowTheCodeAndTheTroubleGroup)
{
    makeStation();
    begin();
    tick();
    append(dir, "01", 1); // red
    append(dir, "20", 2); // group 3: gold
    append(dir, "05", 1); // black
    append(dir, "44", 3); // group 4: gold
    tick();
    // The group is changed while the window is open, so this also shows that the next event is
    // coloured by the group now in the table. A trouble group takes precedence over the red of an
    // alarm.
    sql("UPDATE EventCodes SET EventCodeGroupID = 4 WHERE EventCodeID = '01'");
    append(dir, "01", 5); // an alarm of group 4 is gold
    tick();
    ASSERT_EQ(rows(), 5);
    const QColor red(255, 0, 0), gold(223, 193, 28), black(0, 0, 0);
    const QList<QColor> expected{red, gold, black, gold, gold};
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(cellColour(list(), r, c), expected[r]) << "column " << c;
    }
    // The restore on zone 1 leaves ALARM! lit because that zone is still in alarm. It puts
    // TROUBLE! out, and the group 4 flow code on zone 3 then lights it again together with FLOW.
    EXPECT_EQ(panels(), (QStringList{A, F, T, _}));
}

TEST_F(CurrentEventsTest, SoundsPlayForHandedOverAlarmsAndTroubles)
{
    makeStation();
    RecordingForm& f = begin(true);
    tick();
    append(dir, "01", 1);
    append(dir, "20", 2);
    append(dir, "02", 1);
    append(dir, "05");
    append(dir, "44", 3);
    tick();
    // Four sounds for five events, in the order of the events: alarm, trouble, second alarm, none
    // for the restore, and trouble for the group 4 code.
    EXPECT_EQ(sound.played, (QStringList{f.state().AlarmPath(), f.state().TroublePath(), f.state().AlarmPath(), f.state().TroublePath()}));

    // The recorder adds up over the whole test, so it is emptied before the silent part.
    sound.played.clear();
    f.findChild<QAction*>("mnuChkEventSounds")->trigger();
    ASSERT_FALSE(f.state().SoundsEnabled());
    append(dir, "01", 1);
    // The second alarm is included because it sounds even during a reload; the menu switch has to
    // silence it as well.
    append(dir, "02", 1);
    tick();
    EXPECT_TRUE(sound.played.isEmpty());
}

TEST_F(CurrentEventsTest, TheInitialLoadPlaysOnlyTheSecondAlarmSound)
{
    makeStation();
    // The events are in the station before the window opens, so they come with the opening load,
    // which is a reload. No tick follows, and whatever is heard comes from that load.
    append(dir, "01", 1);
    append(dir, "20", 2);
    append(dir, "02", 1);
    RecordingForm& f = begin(true, true);
    EXPECT_EQ(sound.played, QStringList{f.state().AlarmPath()});
    EXPECT_EQ(panels(), (QStringList{A, _, T, _})) << "the indicators reflect the loaded events";
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(f.printed.isEmpty()) << "loaded events are not printed again";
}

TEST_F(CurrentEventsTest, TheListKeepsAtMostVisibleRowsRows)
{
    makeStation();
    RecordingForm& f = begin();
    tick();
    // The number of rows depends on the font and the window's height, so it is read from the state
    // and the expectations are worked out from it.
    const int visible = f.state().VisibleRows();
    ASSERT_GT(visible, 3);
    // The spark count serves as a serial number. If 12 rows fit, 15 events arrive, numbers 1 to 3
    // are pushed out and the list runs from 4 to 15.
    for (int i = 1; i <= visible + 3; ++i)
        append(dir, "03", 1, i);
    tick();
    EXPECT_EQ(rows(), visible);
    EXPECT_EQ(cellText(list(), 0, 4), QString::number(4)) << "the three oldest rows went";
    EXPECT_EQ(cellText(list(), visible - 1, 4), QString::number(visible + 3));
}

TEST_F(CurrentEventsTest, ABadRowIsReportedOnceAndTheOthersGoThrough)
{
    makeStation();
    RecordingForm& f = begin(false, true);
    tick();
    const char* row = "INSERT INTO BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                      " VALUES (0, 1, '%1', %2, %3, 0, %4)";
    auto add = [&](const char* code, const char* zone, const char* date, const char* sparks) {
        sql(QString::fromLatin1(row).arg(QLatin1String(code), QLatin1String(zone), QLatin1String(date), QLatin1String(sparks)).toUtf8().constData());
    };
    add("10", "120", "'2011-06-14 10:08:03'", "0"); // a zone the installation cannot have
    add("01", "1", "'2011-06-14 10:08:03'", "0");
    add("01", "2", "'no date at all'", "0");          // a date that cannot be read
    add("03", "-1", "'2011-06-14 10:08:03'", "0");    // nor a zone below 1
    add("01", "3", "'2011-06-14 10:08:03'", "40000"); // more sparks than 16 bits hold
    tick();
    ASSERT_EQ(prompt.shown.size(), 1) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(prompt.shown[0].text, "Error occured within Current Events!");
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(prompt.shown[0].title, "");
    EXPECT_FALSE(prompt.shown[0].modal) << "a box raised by the poll does not hold it";

    ASSERT_EQ(f.printed.size(), 5) << "every event is printed once, bad ones with what can be read";
    EXPECT_EQ(f.printed[0].zone, "120");
    EXPECT_EQ(f.printed[1].description, "Alarm");
    EXPECT_EQ(f.printed[2].dateTime, "");
    EXPECT_EQ(f.printed[3].zone, "-1");
    EXPECT_EQ(f.printed[4].sparks, 40000);
    EXPECT_TRUE(pipeline().ZoneAlarm()[1]);
    EXPECT_TRUE(pipeline().ZoneAlarm()[2]) << "a row without its date still changes its zone";
    EXPECT_TRUE(pipeline().ZoneAlarm()[3]);
    EXPECT_EQ(panels(), (QStringList{A, _, _, _}));
    ASSERT_EQ(rows(), 5);
    EXPECT_EQ(cellText(list(), 0, 1), "120");
    EXPECT_EQ(cellText(list(), 2, 3), "");
    EXPECT_EQ(cellText(list(), 4, 4), "40000");

    tick();
    EXPECT_EQ(prompt.shown.size(), 1) << "the rows are not fetched again";
    append(dir, "05", 3);
    tick();
    EXPECT_EQ(prompt.shown.size(), 1) << "good rows raise no box";
}

TEST_F(CurrentEventsTest, AFloodInOneTickIsProcessedOnceInOrderAndKeepsOnlyTheNewestRows)
{
    makeStation();
    RecordingForm& f = begin(true, true);
    tick();
    append(dir, "01", 3);
    sql("INSERT INTO BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
        " SELECT 0, 1, '03', 1, '2011-06-14 10:08:03', 0, i FROM n");
    append(dir, "02", 1);
    tick();
    ASSERT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();

    ASSERT_EQ(f.printed.size(), 602) << "every event is printed once";
    EXPECT_EQ(f.printed.front().description, "Alarm");
    for (int i = 1; i <= 600; ++i)
        ASSERT_EQ(f.printed[i].sparks, i) << "in order";
    EXPECT_EQ(f.printed.back().description, "Second Alarm");
    EXPECT_EQ(sound.played, (QStringList{f.state().AlarmPath(), f.state().AlarmPath()}));
    EXPECT_TRUE(pipeline().ZoneAlarm()[3]) << "the alarm went through the zone state although its row is gone";
    EXPECT_EQ(panels(), (QStringList{A, _, _, _}));

    const int visible = f.state().VisibleRows();
    ASSERT_EQ(rows(), visible);
    EXPECT_EQ(cellText(list(), visible - 1, 2), "Second Alarm");
    EXPECT_EQ(cellText(list(), visible - 2, 4), "600");
    EXPECT_EQ(cellText(list(), 0, 4), QString::number(600 - visible + 2));
    EXPECT_LT(window().model()->heldCount(), 602) << "rows are made only for what can stay";
    EXPECT_GE(window().model()->heldCount(), visible);
}

TEST_F(CurrentEventsTest, ABadRowInAFloodCostsNoOtherRow)
{
    makeStation();
    RecordingForm& f = begin(false, true);
    tick();
    const char* numbered = "INSERT INTO BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                           " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                           " SELECT 0, 1, '03', 1, '2011-06-14 10:08:03', 0, i FROM n";
    sql(numbered);
    // Zone 120 does not exist: its name cannot be looked up.
    sql("INSERT INTO BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
        " VALUES (0, 1, '10', 120, '2011-06-14 10:08:03', 0, 0)");
    append(dir, "01", 1);
    sql(numbered);
    tick();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "Error occured within Current Events!");
    EXPECT_EQ(f.printed.size(), 602);
    EXPECT_TRUE(pipeline().ZoneAlarm()[1]) << "the rows after the bad one are processed";
    const int visible = f.state().VisibleRows();
    ASSERT_EQ(rows(), visible);
    EXPECT_EQ(cellText(list(), visible - 1, 4), "300");
    EXPECT_EQ(cellText(list(), 0, 4), QString::number(300 - visible + 1));
}

TEST_F(CurrentEventsTest, ChineseDescriptionsComeFromTheChineseTable)
{
    makeStation(chineseOptions());
    RecordingForm& f = begin();
    // Checked first, because without the option the description would come from the ordinary table
    // and the comparison below would fail for another reason.
    ASSERT_TRUE(f.state().ChineseDescriptions());
    tick();
    append(dir, "01", 1);
    tick();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cellText(list(), 0, 2), QString::fromUtf8("报警"));
}

TEST_F(CurrentEventsTest, ACodeWithoutChineseDescriptionShowsItsOrdinaryOne)
{
    makeStation(chineseOptions());
    begin();
    tick();
    // The Chinese entry goes and the ordinary one gets a text of its own, so the expected text can
    // have come from nowhere but the changed row.
    sql("DELETE FROM EventCodesCH WHERE EventCodeID = '03'");
    sql("UPDATE EventCodes SET Description = 'Card trouble' WHERE EventCodeID = '03'");
    // The code without an entry comes before and after one that has it, in the same batch. The
    // ordinary text must be chosen per code: it may not carry over to the alarm, and must be found
    // again for the repeated code.
    append(dir, "03", 1);
    append(dir, "01", 1);
    append(dir, "03", 2);
    tick();
    // A missing Chinese text is an ordinary case and does not count as a bad row, so no box
    // appears.
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cellText(list(), 0, 2), "Card trouble");
    EXPECT_EQ(cellText(list(), 1, 2), QString::fromUtf8("报警"));
    EXPECT_EQ(cellText(list(), 2, 2), "Card trouble");
}

} // namespace
