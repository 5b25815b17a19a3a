#include "views/frmZoneConfig.h"
#include "views/tests/WindowFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <set>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Copies the row texts in display order, so a comparison covers order and count as well as
// wording.
QStringList lines(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// The lines the window should list for a zone the station tool planned:
// sensors in the view's order (by sensor area), valves each followed by its
// flow-switch line.
QStringList sensorLines(const station::ZoneInfo& z)
{
    // One pass per area keeps the plan's order within an area: sensors with areas 2, 1, 2 come out
    // as SA1, SA2, SA2. A sensor whose area lies outside 1 to 9 gets no line at all.
    QStringList result;
    for (int area = 1; area <= 9; ++area) {
        for (const station::SensorInfo& s : z.sensors) {
            if (s.area == area)
                result << QStringLiteral("SA%1: %2 - %3").arg(area).arg(s.description, s.type);
        }
    }
    return result;
}

QStringList valveLines(const station::ZoneInfo& z)
{
    QStringList result;
    for (const station::ValveInfo& v : z.valves) {
        result << v.name + QStringLiteral(": ") + v.description;
        // The last character of a flow switch id serves as its number, so "x7" is listed as 7.
        // Only one or two switches produce a second line; with none, or with three or more, the
        // valve stands alone. The two forms differ in the blanks after the arrow, and the
        // comparison is exact.
        const QStringList& fs = v.flowSwitchIds;
        if (fs.size() == 1)
            result << QStringLiteral("             with -->   Flow Switch ") + fs[0].right(1);
        else if (fs.size() == 2)
            result << QStringLiteral("             with --> Flow Switch ") + fs[0].right(1) + QStringLiteral(" & ") + fs[1].right(1);
    }
    return result;
}

// One zone of a hand-written ZoneConfig view; `sensors` and `valves` are
// already XML.
QString configZone(const QString& id, const QString& description, const QString& distance, const QString& sensors,
                   const QString& valves)
{
    // The description and distance go in exactly as passed, so the caller scrambles them with S()
    // or deliberately hands over a broken value; the three duct values are scrambled here. All
    // eight arguments are given to one arg() call, which substitutes in a single pass, so a
    // percent sign inside a scrambled text is not mistaken for a placeholder.
    return QStringLiteral("<Zone zoneID=\"%1\"><Description>%2</Description><SensorToValveDistance>%3</SensorToValveDistance>"
                          "<DuctTemperature>%4</DuctTemperature><DuctVelocity>%5</DuctVelocity><DuctDiameter>%6</DuctDiameter>"
                          "<SensorAreas><SensorArea><Sensors>%7</Sensors></SensorArea></SensorAreas><Valves>%8</Valves></Zone>")
        .arg(id, description, distance, S(QStringLiteral("95 F")), S(QStringLiteral("4100 fpm")), S(QStringLiteral("18 inches")),
             sensors, valves);
}

// The id stays plain while type and description are scrambled. The window takes the sensor area
// from the end of the id: one ending in "SA2" belongs to area 2.
QString sensor(const QString& id, const char* type, const char* description)
{
    return QStringLiteral("<Sensor sensorID=\"%1\"><SensorType>%2</SensorType><SensorDescription>%3</SensorDescription></Sensor>")
        .arg(id, S(QString::fromLatin1(type)), S(QString::fromLatin1(description)));
}

// Puts all zones under a single card. Their order in the string is the order of the combo box, and
// the first one is the zone the window opens on.
QString configView(const QString& zones)
{
    return QStringLiteral("<ZoneConfig><Cards><Card cardID=\"Rack0Card1\"><Zones>") + zones
        + QStringLiteral("</Zones></Card></Cards></ZoneConfig>");
}

class ZoneConfigWindow : public WindowFixture {
protected:
    std::unique_ptr<frmZoneConfig> open()
    {
        auto window = std::make_unique<frmZoneConfig>(*form);
        window->Form_Load();
        return window;
    }
    QString text(const QWidget& w, const char* name) { return child<QLabel>(w, QString::fromLatin1(name))->text(); }
    void select(const QWidget& w, const QString& entry)
    {
        auto* combo = child<QComboBox>(w, QStringLiteral("cmbZoneID"));
        const int index = combo->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        combo->setCurrentIndex(index);
    }
};

TEST_F(ZoneConfigWindow, OpensOnTheFirstZoneOfTheViewWithTheProfileInTheTitle)
{
    openStation();
    const auto window = open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zone Configuration ->  Ashgrove Mill"));
    // The texts are streamed into the failure so that an unexpected message can be read in the
    // test log.
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();

    // The zones in the order of the view: the tool lists zone 6 before 5,
    // and zones 4, 9, 16 and 21 are not configured.
    QStringList entries;
    auto* combo = child<QComboBox>(*window, QStringLiteral("cmbZoneID"));
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    EXPECT_EQ(entries, QStringList({"1", "2", "3", "6", "5", "7", "8", "10", "11", "12", "13", "14", "15", "17", "18", "19", "20", "22", "23", "24"}));
    EXPECT_EQ(combo->currentIndex(), 0);
    // The combo box lists bare numbers, but shownZone() gives the full id from the view.
    EXPECT_EQ(window->shownZone(), QStringLiteral("Rack0Card1Zone1"));
    EXPECT_EQ(text(*window, "lblDescription"), QStringLiteral("Sander System"));
    EXPECT_EQ(text(*window, "lblSensorToValveDistance"), zone(1).distance);
    // Stored texts are never taken for markup.
    for (const char* name : {"lblDescription", "lblSensorToValveDistance", "lblTemperature", "lblVelocity", "lblDiameter"})
        EXPECT_EQ(child<QLabel>(*window, QString::fromLatin1(name))->textFormat(), Qt::PlainText) << name;

    // Fixed captions.
    EXPECT_EQ(text(*window, "Label1"), QStringLiteral("Zone Number:"));
    EXPECT_EQ(text(*window, "Label2"), QStringLiteral("Description:   "));
    EXPECT_EQ(text(*window, "Label4"), QStringLiteral("Duct Temperture:"));
    EXPECT_EQ(child<QGroupBox>(*window, QStringLiteral("Frame1"))->title(), QStringLiteral("Zone Specific Information :"));
    EXPECT_EQ(child<QGroupBox>(*window, QStringLiteral("Frame2"))->title(), QStringLiteral("Sensors"));
    EXPECT_EQ(child<QGroupBox>(*window, QStringLiteral("Frame3"))->title(), QStringLiteral("Valves"));
    EXPECT_EQ(child<QPushButton>(*window, QStringLiteral("btnHelp"))->text(), QStringLiteral("&Help"));
}

TEST_F(ZoneConfigWindow, EveryZoneShowsItsStoredValuesSensorsValvesAndFlowSwitches)
{
    openStation();
    const auto window = open();
    auto* sensors = child<QListWidget>(*window, QStringLiteral("lstSensors"));
    auto* valves = child<QListWidget>(*window, QStringLiteral("lstValves"));
    // These three record which cases the loop met. Without them the test would still pass if the
    // plan stopped containing, say, a zone with a blank distance, and that rule would go untested.
    std::set<int> switchCounts;
    bool sawBlankDistance = false;
    bool sawAbort = false;
    for (const station::ZoneInfo& z : plan.zones) {
        SCOPED_TRACE(z.number);
        select(*window, QString::number(z.number));
        EXPECT_EQ(window->shownZone(), z.id);
        EXPECT_EQ(text(*window, "lblDescription"), z.name);
        EXPECT_EQ(text(*window, "lblSensorToValveDistance"), z.distance);
        EXPECT_EQ(text(*window, "lblTemperature"), z.temperature);
        EXPECT_EQ(text(*window, "lblVelocity"), z.velocity);
        EXPECT_EQ(text(*window, "lblDiameter"), z.diameter);
        // The caption changes to "Abort" when a zone has no valves but does have a distance. A
        // single blank is how the plan stores no distance, so zone 3 with "14.5 feet" is an abort
        // zone and zone 7 with " " is not, though neither has valves.
        const bool abort = z.valves.empty() && z.distance != QStringLiteral(" ");
        EXPECT_EQ(text(*window, "Label3"), abort ? QStringLiteral("Sensor to Abort Distance:") : QStringLiteral("Sensor to Valve Distance:"));
        EXPECT_EQ(lines(sensors), sensorLines(z));
        EXPECT_EQ(lines(valves), valveLines(z));
        for (const station::ValveInfo& v : z.valves)
            switchCounts.insert(int(v.flowSwitchIds.size()));
        sawBlankDistance |= z.distance == QStringLiteral(" ");
        sawAbort |= abort;
    }
    // The station covered every case.
    EXPECT_EQ(switchCounts, (std::set<int>{0, 1, 2, 3}));
    EXPECT_TRUE(sawBlankDistance);
    EXPECT_TRUE(sawAbort);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(ZoneConfigWindow, ExactLinesAndTheDistanceCaptionRule)
{
    openStation();
    const auto window = open();
    // The pointer stays in use across the zone changes below, because the window refills the same
    // list widget.
    auto* valves = child<QListWidget>(*window, QStringLiteral("lstValves"));

    select(*window, QStringLiteral("1")); // one valve, one flow switch
    EXPECT_EQ(lines(valves), QStringList({"Valve 1A: Extinguishing Valve", "             with -->   Flow Switch 1"}));
    select(*window, QStringLiteral("2")); // one valve, two flow switches
    EXPECT_EQ(lines(valves), QStringList({"Valve 2A: Abort Gate", "             with --> Flow Switch 1 & 2"}));
    // Valve 5A has three switches and 5B none, so both ends of the rule that suppresses the switch
    // line are met in one zone.
    select(*window, QStringLiteral("5")); // three switches, then none: no switch lines
    EXPECT_EQ(lines(valves), QStringList({"Valve 5A: Water Spray 24 Nozzle", "Valve 5B: Extinguishing Valve"}));
    EXPECT_EQ(text(*window, "Label3"), QStringLiteral("Sensor to Valve Distance:"));

    select(*window, QStringLiteral("3")); // no valves, a distance
    EXPECT_EQ(text(*window, "Label3"), QStringLiteral("Sensor to Abort Distance:"));
    EXPECT_EQ(text(*window, "lblSensorToValveDistance"), QStringLiteral("14.5 feet"));
    EXPECT_TRUE(lines(valves).isEmpty());
    // Checks just the area prefix of the first row; the full sensor lines are compared zone by
    // zone in the test above.
    EXPECT_EQ(lines(child<QListWidget>(*window, QStringLiteral("lstSensors"))).first().left(5), QStringLiteral("SA1: "));

    select(*window, QStringLiteral("7")); // no valves, one blank
    EXPECT_EQ(text(*window, "Label3"), QStringLiteral("Sensor to Valve Distance:"));
    EXPECT_EQ(text(*window, "lblSensorToValveDistance"), QStringLiteral(" "));

    // Nothing of the previous zone remains.
    select(*window, QStringLiteral("8"));
    EXPECT_EQ(lines(valves), valveLines(zone(8)));
    EXPECT_EQ(text(*window, "Label3"), QStringLiteral("Sensor to Valve Distance:"));
}

TEST_F(ZoneConfigWindow, ShortSensorIdStopsTheFillingWithTheErrorReport)
{
    openStation();
    // Zone 2 is written first so that the window opens on it without trouble and has its rows in
    // both lists before the faulty zone 1 is chosen. The second sensor of zone 1 has an id ending
    // in "S" with no area digit. The third is well formed, which shows that filling stops at the
    // bad one instead of skipping it. Zone 1 has no valves, so a valve step that did run would
    // leave an empty list.
    const QString id1 = QStringLiteral("Rack0Card1Zone1");
    const QString id2 = QStringLiteral("Rack0Card1Zone2");
    writeViews(configView(
                   configZone(id2, S(QStringLiteral("Edger")), S(QStringLiteral("9 feet")),
                              sensor(id2 + QStringLiteral("Sensor01SA2"), "Heat Sensor", "Duct Elbow"),
                              QStringLiteral("<Valve><ValveName>%1</ValveName><ValveDescription>%2</ValveDescription>"
                                             "<FlowSwitches><FlowSwitch flowSwitchID=\"x7\"/></FlowSwitches></Valve>")
                                  .arg(S(QStringLiteral("Valve 2A")), S(QStringLiteral("Mist Valve"))))
                   + configZone(id1, S(QStringLiteral("Planer")), S(QStringLiteral("12 feet")),
                                sensor(id1 + QStringLiteral("Sensor01SA1"), "Spark Detector", "Fan Outlet") + sensor(id1 + QStringLiteral("Sensor02S"), "Ember Detector", "Hopper Inlet") + sensor(id1 + QStringLiteral("Sensor03SA3"), "Heat Sensor", "After Fan"),
                                QString())),
               QString(), QString());
    const auto window = open();
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(lines(child<QListWidget>(*window, QStringLiteral("lstValves"))),
              QStringList({"Valve 2A: Mist Valve", "             with -->   Flow Switch 7"}));

    select(*window, QStringLiteral("1"));
    // An ASSERT, because the checks below index the first message and must not run on an empty
    // list.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("There was an Error with Zone Configuration!\r\nError# 13  Type mismatch"));
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Remote"));
    // The labels are the new zone's, the sensors listed before the bad one
    // stay, and the valve step was never reached.
    EXPECT_EQ(text(*window, "lblDescription"), QStringLiteral("Planer"));
    // Of three sensors only the first is listed: the second raised the error and the third was not
    // reached.
    EXPECT_EQ(lines(child<QListWidget>(*window, QStringLiteral("lstSensors"))), QStringList({"SA1: Fan Outlet - Spark Detector"}));
    EXPECT_EQ(lines(child<QListWidget>(*window, QStringLiteral("lstValves"))),
              QStringList({"Valve 2A: Mist Valve", "             with -->   Flow Switch 7"}));
}

TEST_F(ZoneConfigWindow, UnscramblableValueReadsEmptyAndTheFillingGoesOn)
{
    openStation();
    const QString id = QStringLiteral("Rack0Card1Zone1");
    // "/" unscrambles below zero.
    writeViews(configView(configZone(id, QStringLiteral("/"), S(QStringLiteral("12 feet")),
                                     sensor(id + QStringLiteral("Sensor01SA1"), "Spark Detector", "Fan Outlet"), QString())),
               QString(), QString());
    const auto window = open();
    // One unreadable value gives one message. It carries no icon, which sets it apart from the
    // error report with its exclamation mark that ends the filling.
    EXPECT_EQ(prompt.texts(), QStringList{QString::fromLatin1(DecryptionMessage)});
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(text(*window, "lblDescription"), QString());
    EXPECT_EQ(text(*window, "lblSensorToValveDistance"), QStringLiteral("12 feet"));
    // Follows from the missing valves and the readable "12 feet", so the caption was worked out
    // after the bad description.
    EXPECT_EQ(text(*window, "Label3"), QStringLiteral("Sensor to Abort Distance:"));
    EXPECT_EQ(lines(child<QListWidget>(*window, QStringLiteral("lstSensors"))), QStringList({"SA1: Fan Outlet - Spark Detector"}));
}

TEST_F(ZoneConfigWindow, ViewWithoutZonesReportsAndKeepsThePlaceholders)
{
    station::CreateOptions o;
    o.zones = 0;
    openStation(o);
    const auto window = open();
    // With no zones there is no first entry to open on, and the attempt ends in this report during
    // Form_Load.
    EXPECT_EQ(prompt.texts(), QStringList{"There was an Error with Zone Configuration!\r\nError# 380  Invalid property value"});
    EXPECT_EQ(child<QComboBox>(*window, QStringLiteral("cmbZoneID"))->count(), 0);
    // This placeholder equals the description of zone 1 in the standard station, so the label
    // alone would not prove that nothing was loaded; the empty combo box and the other four values
    // do.
    EXPECT_EQ(text(*window, "lblDescription"), QStringLiteral("Sander System"));
    EXPECT_EQ(text(*window, "lblSensorToValveDistance"), QStringLiteral("28.7 feet"));
    EXPECT_EQ(text(*window, "lblTemperature"), QStringLiteral("110 F"));
    EXPECT_EQ(text(*window, "lblVelocity"), QStringLiteral("5437 fpm"));
    EXPECT_EQ(text(*window, "lblDiameter"), QStringLiteral("27 inches"));
}

TEST_F(ZoneConfigWindow, ChineseInstallationShowsPlainTexts)
{
    station::CreateOptions o;
    o.chinese = true;
    openStation(o);
    const auto window = open();
    EXPECT_TRUE(prompt.shown.isEmpty());
    // The expected texts come from the plan, not from literals, since they differ from those of
    // the standard station.
    EXPECT_EQ(text(*window, "lblDescription"), zone(1).name);
    EXPECT_EQ(lines(child<QListWidget>(*window, QStringLiteral("lstValves"))), valveLines(zone(1)));
}

TEST_F(ZoneConfigWindow, CentredInTheFrameAndOkCloses)
{
    openStation();
    QMdiArea area;
    area.resize(1000, 800);
    auto* window = new frmZoneConfig(*form);
    QMdiSubWindow* sub = area.addSubWindow(window);
    window->Form_Load();
    EXPECT_EQ(sub->pos(), QPoint(600 - sub->width() / 2, 450 - sub->height() / 2));
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Zone Configuration ->  Ashgrove Mill"));

    QPointer<QMdiSubWindow> guard(sub);
    child<QPushButton>(*window, QStringLiteral("btnOK"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

} // namespace
