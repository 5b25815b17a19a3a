// "&Create a Report" and the report wizard's two pages on a real station:
// the event check, the pickers, the zone and event filters, the default
// marks from this computer's mask, and the wizard closing as a whole.
#include "config/ConfigDocument.h"
#include "data/jet/JetStationStore.h"
#include "reports/tests/ReportFixture.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Drives the report wizard by its own buttons on a station with a known history, and checks which
// of the zone page, event page and report view exist and are visible after a step. Continue leads
// from zones to events to the report, and Back returns. The windows not in front stay alive but
// hidden, so closing one has to take the others with it. Boxes land in the shared prompt recorder,
// which a test clears when earlier steps may have left something in it. After a close, settle()
// runs before the lookups are expected to give null.
class ReportWizardTest : public ReportFixture {
protected:
    // The earliest event is at t1, which the zone page test expects as the start picker's value
    // and lower limit. Codes 01, 20 and 01 make a report on both codes come to 3 events.
    RecordingForm& beginWithEvents()
    {
        return begin({at("01", 3, t1), at("20", 5, t1.addSecs(60)), at("01", 7, t1.addSecs(120))});
    }
};

TEST_F(ReportWizardTest, CreateReportIsGuardedAndChecksForEvents)
{
    // No profile in use: no wizard, and the reason.
    start();
    // Drops anything start-up recorded, so the exact list below holds just what openWizard()
    // showed.
    prompt.clear();
    EXPECT_EQ(openWizard(), nullptr);
    EXPECT_EQ(prompt.texts(), QStringList{NoProfileInUse});
    // The first form goes before begin() sets up the next one.
    form.reset();

    // An empty station: the plain box and no wizard.
    begin({});
    EXPECT_EQ(openWizard(), nullptr);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("There are no Events in the Database!"));
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);

    // A share that stopped answering.
    station::appendEvent(dir, at("01", 1, t1));
    // The event added just above rules out the empty-station box, which leaves the lost share as
    // the reason for the refusal.
    form->bvs()->SetNetShareConnection(1, false);
    prompt.clear();
    EXPECT_EQ(openWizard(), nullptr);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("Lost Network Connection!"));
}

// A Jet database is only read: one without a station's history gives the
// database box at the event check and no wizard, and stays as it was.
TEST_F(ReportWizardTest, AJetDatabaseWithoutAHistoryOpensNoWizard)
{
    QTemporaryDir masks;
    // Local mask files go to a temporary folder during this test, away from the ones this computer
    // really uses.
    setJetLocalMaskFolder(masks.path());
    const QString a = station(QStringLiteral("a"));
    const QString file = a + QStringLiteral("/brandvale.mdb");
    // QFile::copy() does not overwrite, so the station's own database has to go first.
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARN_SOURCE_DIR "/tests/data/jet/nwind.mdb"), file));
    // A copy takes over the permissions of its source, which may be read-only in a source tree.
    // With write access given, what the file holds decides the outcome, not its permissions.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    addProfile(QStringLiteral("Mill A"), a);
    useProfile(1);
    start();
    prompt.clear();
    EXPECT_EQ(openWizard(), nullptr);
    ASSERT_EQ(prompt.shown.size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    // The error number and description are left open here; the fixed opening and the procedure
    // number are enough to tell which box it is.
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# ")));
    EXPECT_TRUE(prompt.shown[0].text.contains(QStringLiteral("Procedure# 5")));
    form.reset();
    // The folder setting lies outside the fixture and would carry over into later tests. The form
    // is released first, so it is gone before the folder changes.
    setJetLocalMaskFolder(QString());
}

TEST_F(ReportWizardTest, ZonePageOpensOnTheWholeSpanAndEveryZone)
{
    beginWithEvents();
    frmReport* page = openWizard();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Create a Report -> North Mill"));
    // The span ends at the current time, not at the last event: the last one is at t1 plus 120
    // seconds, while the end picker opens on fixtureNow(). The opening values are also the outer
    // limits of the two pickers.
    EXPECT_EQ(picker("dtStartDate")->dateTime(), t1);
    EXPECT_EQ(picker("dtStartDate")->minimumDateTime(), t1);
    EXPECT_EQ(picker("dtEndDate")->dateTime(), fixtureNow());
    EXPECT_EQ(picker("dtEndDate")->maximumDateTime(), fixtureNow());
    EXPECT_EQ(picker("dtStartDate")->displayFormat(), QStringLiteral("  M/dd/yyyy  h:mm:ss  AP"));

    QListWidget* list = zoneList();
    // The summation controller, then every zone of the configuration.
    const config::XmlDocument zones(form->server().GetZoneConfig());
    const auto elements = zones.selectNodes(QStringLiteral("//Zone"));
    ASSERT_GE(elements.size(), 2u);
    // The extra row is the summation controller at index 0, so row i belongs to zone element i - 1
    // in the loop below.
    ASSERT_EQ(list->count(), int(elements.size()) + 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Summation Controller"));
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
    const QString zone1 = list->item(1)->text();
    EXPECT_TRUE(zone1.startsWith(QStringLiteral("Zone 1-"))) << zone1.toStdString();
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), 1);
    for (int i = 1; i < list->count(); ++i) {
        const int number = form->server().GetNumberFromID(elements[size_t(i - 1)].attribute(QStringLiteral("zoneID")).text());
        // The row carries the zone's number as user data, so a zone can be found without parsing
        // its label. The number is worked out from the zoneID attribute, not from the row's
        // position.
        EXPECT_EQ(list->item(i)->data(Qt::UserRole).toInt(), number);
        EXPECT_EQ(list->item(i)->text(),
                  QStringLiteral("Zone %1-").arg(number)
                      + form->server().DecryptText(elements[size_t(i - 1)].selectSingleNode(QStringLiteral("Description")).text()));
    }
}

TEST_F(ReportWizardTest, PickersNeverCross)
{
    beginWithEvents();
    openWizard();
    QDateTimeEdit* start = picker("dtStartDate");
    QDateTimeEdit* end = picker("dtEndDate");
    // The end comes in to day 2 first, so that a start on day 5 really lies past it.
    end->setDateTime(t1.addDays(2));
    start->setDateTime(t1.addDays(5)); // past the end: held at the end
    EXPECT_EQ(start->dateTime(), t1.addDays(2));
    // Moves the start off the end again. The end is then asked for t1 and must stop at day 1, a
    // value that differs both from the one requested and from the day 2 it had before.
    start->setDateTime(t1.addDays(1));
    end->setDateTime(t1); // before the start: held at the start
    EXPECT_EQ(end->dateTime(), t1.addDays(1));
    EXPECT_LE(start->dateTime(), end->dateTime());
}

TEST_F(ReportWizardTest, ZoneFilterAndCount)
{
    beginWithEvents();
    frmReport* page = openWizard();
    QListWidget* list = zoneList();
    struct Case {
        std::vector<int> checked; // zones
        QString filter;
        int count;
    };
    const Case cases[] = {
        {{-1}, QStringLiteral("-1"), 0},
        {{2, 5}, QStringLiteral("2,5"), 2},
        {{-1, 1, 24}, QStringLiteral("-1,1,24"), 2},
    };
    for (const Case& c : cases) {
        click(page, "btnUncheckAll");
        for (int zone : c.checked)
            if (QListWidgetItem* item = zoneItem(zone))
                item->setCheckState(Qt::Checked);
        click(page, "btnContinue");
        EXPECT_EQ(page->ZoneFilter, c.filter);
        EXPECT_EQ(page->ZoneCount, c.count);
        ASSERT_NE(eventPage(), nullptr);
        EXPECT_TRUE(eventPage()->isVisible());
        EXPECT_FALSE(page->isVisible());
        click(eventPage(), "btnBack");
        EXPECT_TRUE(page->isVisible());
        EXPECT_FALSE(eventPage()->isVisible());
    }
    // Nothing checked: the plain box, and the zone page stays.
    click(page, "btnUncheckAll");
    prompt.clear();
    click(page, "btnContinue");
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("You did not select any Zones!"));
    EXPECT_EQ(prompt.shown[0].title, QString());
    EXPECT_TRUE(page->isVisible());
    list->setCurrentRow(1);
    click(page, "btnCheckAll");
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
    EXPECT_EQ(list->currentItem(), nullptr) << "Check All leaves no zone current";
}

TEST_F(ReportWizardTest, EventPageTakesItsMarksFromThisComputersMaskByCode)
{
    beginWithEvents();
    // This computer masks out "Alarm" (01); the station adds a code after
    // the mask table was made ("0A"): it starts unchecked and the marks
    // after it stay on their own codes.
    sql(QStringLiteral("update %1 set included = 0 where EventCodeID = '01'").arg(maskTable()));
    sql(QStringLiteral("insert into EventCodes (EventCodeID, EventCodeGroupID, Description) values ('0A', 2, 'Door Opened')"));
    openWizard();
    click(zonePage(), "btnContinue");
    frmEventFilter* page = eventPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Choose Events ->  North Mill"));
    QListWidget* list = eventList();
    const QStringList codes = page->codeTable();
    ASSERT_EQ(codes.size(), list->count() + 1);
    QMap<QString, bool> marks;
    for (int k = 0; k < list->count(); ++k) {
        EXPECT_TRUE(list->item(k)->text().startsWith(QLatin1Char(' ')));
        marks[codes[k + 1].toUpper()] = list->item(k)->checkState() == Qt::Checked;
    }
    EXPECT_FALSE(marks.value(QStringLiteral("01"), true));
    EXPECT_FALSE(marks.value(QStringLiteral("0A"), true));
    EXPECT_FALSE(marks.value(QStringLiteral("03"), true)); // not in the station's mask template
    EXPECT_TRUE(marks.value(QStringLiteral("02")));
    EXPECT_TRUE(marks.value(QStringLiteral("10")));
    EXPECT_TRUE(marks.value(QStringLiteral("20")));
    EXPECT_TRUE(marks.value(QStringLiteral("F0")));

    // Back and Continue keep the marks; no type checked is refused.
    list->item(0)->setCheckState(list->item(0)->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    const Qt::CheckState first = list->item(0)->checkState();
    click(page, "btnBack");
    click(zonePage(), "btnContinue");
    EXPECT_EQ(eventPage(), page);
    EXPECT_EQ(list->item(0)->checkState(), first);
    click(page, "btnUncheckAll");
    prompt.clear();
    click(page, "btnContinue");
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("Please select at least one event type."));
    EXPECT_EQ(view(), nullptr);
    EXPECT_TRUE(page->isVisible());
    // Check All keeps the current entry, unlike the zone page.
    list->setCurrentRow(2);
    click(page, "btnCheckAll");
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
    EXPECT_EQ(list->currentRow(), 2);
}

TEST_F(ReportWizardTest, EventFilterQuotesTheCheckedCodes)
{
    beginWithEvents();
    openWizard();
    click(zonePage(), "btnContinue");
    frmEventFilter* page = eventPage();
    click(page, "btnUncheckAll");
    const QStringList codes = page->codeTable();
    // Entry 0 of the table has no row, hence the - 1. A code that is not found gives -2 and one at
    // entry 0 gives -1; the assertions below stop both before they are used as a row.
    const int alarm = int(codes.indexOf(QStringLiteral("01"))) - 1;
    const int trouble = int(codes.indexOf(QStringLiteral("20"))) - 1;
    ASSERT_GE(alarm, 0);
    ASSERT_GE(trouble, 0);
    eventList()->item(alarm)->setCheckState(Qt::Checked);
    eventList()->item(trouble)->setCheckState(Qt::Checked);
    click(page, "btnContinue");
    // The filter follows the order of the list, not the order of checking, so the expected text
    // depends on which code comes first in the station's table.
    EXPECT_EQ(page->EventFilter, alarm < trouble ? QStringLiteral("'01','20'") : QStringLiteral("'20','01'"));
    ASSERT_NE(view(), nullptr);
    // Two events with code 01 and one with 20; the zones were left fully checked, so none is
    // filtered out.
    EXPECT_EQ(view()->total(), 3);
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(zonePage()->isVisible());
}

TEST_F(ReportWizardTest, ClosingAnyWindowClosesTheWholeWizard)
{
    beginWithEvents();
    // Cancel on the zone page.
    openWizard();
    click(zonePage(), "btnCancel");
    // The lookups expect null only after settle() has let the closed windows go.
    settle();
    EXPECT_EQ(zonePage(), nullptr);

    // Cancel on the event page closes the hidden zone page too.
    openWizard();
    click(zonePage(), "btnContinue");
    click(eventPage(), "btnCancel");
    settle();
    EXPECT_EQ(zonePage(), nullptr);
    EXPECT_EQ(eventPage(), nullptr);

    // Closing the report view closes both hidden pages.
    ASSERT_NE(openReport(), nullptr);
    click(view(), "btnClose");
    settle();
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(zonePage(), nullptr);
    EXPECT_EQ(eventPage(), nullptr);

    // Closing the zone page while the report shows closes the view.
    ASSERT_NE(openReport(), nullptr);
    // The zone page is hidden at this point, but QWidget::close() sends a close event to a hidden
    // widget too, so the closing can start from here as well.
    zonePage()->close();
    settle();
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(eventPage(), nullptr);
}

TEST_F(ReportWizardTest, NothingFoundClosesAllThree)
{
    beginWithEvents();
    openWizard();
    click(zonePage(), "btnUncheckAll");
    zoneItem(10)->setCheckState(Qt::Checked); // zone 10 has no events
    click(zonePage(), "btnContinue");
    click(eventPage(), "btnContinue");
    // The recorder was not cleared on the way, so a count of 1 also shows that the steps before
    // raised no box.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("No events were found."));
    settle();
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(zonePage(), nullptr);
    EXPECT_EQ(eventPage(), nullptr);
    EXPECT_EQ(form->findChild<frmLoadingEvents*>(), nullptr);
}

TEST_F(ReportWizardTest, CancelWhileLoadingClosesAllThree)
{
    std::vector<station::NewEvent> events;
    begin({});
    // One transaction around the inserts spares a commit for each of the 30,000 rows.
    QString sqlText = QStringLiteral("begin;");
    // The integer division puts ten events on each second: rows 0 to 9 fall on t1 and row 29999 on
    // t1 plus 2999 seconds. The number of rows keeps the load going long enough to be cancelled.
    for (int i = 0; i < 30000; ++i)
        sqlText += QStringLiteral("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                                  " values (0, 1, '01', 1, '%1', 0, 0);")
                       .arg(t1.addSecs(i / 10).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    sql(sqlText + QStringLiteral("commit;"));
    openWizard();
    click(zonePage(), "btnContinue");
    // Has to be set up before the click, because the load starts from it and the flag is checked
    // right after the click returns.
    cancelProgressWhenShown();
    click(eventPage(), "btnContinue");
    EXPECT_TRUE(form->state().CancelBackup()); // the progress window's Cancel raises both flags
    settle();
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(zonePage(), nullptr);
    EXPECT_EQ(form->findChild<frmLoadingEvents*>(), nullptr);
}

TEST_F(ReportWizardTest, ProgressWindowCancelRaisesBothFlagsAndStays)
{
    beginWithEvents();
    bool reportCancel = false;
    // The window gets a pointer to the flag, so the flag is declared first and outlives it.
    frmLoadingEvents progress(*form, &reportCancel);
    progress.Form_Load();
    progress.show();
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Loading Report"));
    EXPECT_EQ(label(&progress, "Label1"), QStringLiteral("Loading Report... Please Wait."));
    click(&progress, "btnCancel");
    EXPECT_TRUE(reportCancel);
    EXPECT_TRUE(form->state().CancelBackup());
    // Cancel just raises the flags. The window stays up until finish() is called, so whoever runs
    // the load decides when it goes.
    EXPECT_TRUE(progress.isVisible());
    progress.close(); // the frame's close is a Cancel too
    EXPECT_TRUE(progress.isVisible());
    progress.finish();
    EXPECT_FALSE(progress.isVisible());
    // This flag belongs to the form's state and outlasts the window, so it is lowered again here.
    form->state().setCancelBackup(false);
}

} // namespace
