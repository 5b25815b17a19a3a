/*
 * Checks a created station folder from the reader's side, by running its style sheets over its
 * configuration and comparing the views with the installation model. The fixture's create step has
 * to come first in a test, because it writes the folder, rebuilds the model from the same options
 * and transforms the four views. Comparisons then go through a helper that unscrambles stored
 * text, or takes it as it is for a Chinese station. Several tests also require variety in the
 * sample installation itself, so that its special cases are really exercised.
 */
#include "config/ConfigDocument.h"
#include "config/TextScrambler.h"
#include "config/ZoneId.h"
#include "platform/Failure.h"
#include "tools/station/Installation.h"
#include "tools/station/Station.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace tarn::config;
using namespace tarn::station;

namespace {

// A created station with its plain installation and its four views.
class StationViews : public ::testing::Test {
protected:
    // Can be called again within a test: the station in the folder is replaced, and model and
    // views are refreshed with it. Comparing with a model built separately relies on
    // buildInstallation giving the same result for the same options.
    void create(const CreateOptions& o)
    {
        options = o;
        createStation(tmp.path(), o);
        installation = buildInstallation(o);
        for (const char* name : {"ZoneConfig", "ZoneControl", "ConsoleControl", "ZoneList"}) {
            const QString sheet = QDir(tmp.path()).filePath(QLatin1String(name) + QStringLiteral(".xsl"));
            views[QLatin1String(name)] = transformFiles(configurationFile(tmp.path()), sheet);
        }
    }
    // A stored text as the program reads it.
    QString plain(const XmlNode& node) const { return options.chinese ? node.text() : unscramble(node.text()); }
    QString plainAt(const XmlNode& node, const QString& path) const
    {
        const XmlNode found = node.selectSingleNode(path);
        // Records a failure without leaving the function, since a fatal assertion cannot be used
        // where a value is returned. The empty string then lets the caller's comparison go on
        // without touching a null node.
        EXPECT_FALSE(found.isNull()) << qPrintable(path);
        return found.isNull() ? QString() : plain(found);
    }
    // Seven children whose first child holds a day flag.
    void expectWeek(const XmlNode& schedule, const WeekFlags& days, const QStringList& names = {})
    {
        const auto children = schedule.childNodes();
        // A fatal assertion leaves this helper alone, not the calling test. It is needed because
        // the loop indexes the children directly.
        ASSERT_GE(children.size(), 7u);
        for (int d = 0; d < 7; ++d) {
            const XmlNode day = children[size_t(d)];
            // Names are compared just when the caller passes them; otherwise position alone
            // decides which day a child stands for.
            if (!names.isEmpty()) {
                EXPECT_EQ(day.name(), names[d]);
            }
            // The flag must be the first child node itself, so white space or a nested element in
            // front of it would fail here.
            EXPECT_EQ(day.firstChild().name(), QStringLiteral("#text"));
            EXPECT_EQ(plain(day.firstChild()), days[size_t(d)]);
        }
    }
    // Day flags come in two spellings, words and digits, and both forms of true count as on.
    static bool on(const QString& flag) { return flag == QLatin1String("True") || flag == QLatin1String("1"); }

    // A new fixture is made for each test, so tests do not share a folder, and the folder is
    // removed with the fixture.
    QTemporaryDir tmp;
    // Kept because the text helper needs to know whether the station is Chinese.
    CreateOptions options;
    Installation installation;
    QMap<QString, QString> views;
};

// The order in which the style sheets write a week, beginning with Sunday. The relay schedules use
// these short names as their element names.
const QStringList ShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace

TEST_F(StationViews, CustomerTextIsTheNodeAfterTheDeclaration)
{
    create({.empty = true});
    const QString file = configurationFile(tmp.path());
    // The XML declaration counts as node 0, which is what puts the customer text at index 1.
    EXPECT_TRUE(topLevelNodeText(file, 0).startsWith(QStringLiteral("version=\"1.0\"")));
    EXPECT_EQ(topLevelNodeText(file, 1), QStringLiteral("Ashgrove Timber Mill+Portland, Oregon"));
    // The second station goes into the same folder, which also covers replacing an existing one.
    // The ampersand in the name has to come back unchanged although it is a special character in
    // XML.
    create({.customer = QStringLiteral("Birch Ply & Veneer+Tacoma, Washington"), .empty = true});
    EXPECT_EQ(topLevelNodeText(file, 1), QStringLiteral("Birch Ply & Veneer+Tacoma, Washington"));
}

TEST_F(StationViews, ZoneConfigView)
{
    create({.zones = 24});
    const XmlDocument doc(views[QStringLiteral("ZoneConfig")]);
    const auto zones = doc.selectNodes(QStringLiteral("ZoneConfig/Cards/Card/Zones/Zone"));
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(zones.size(), installation.zones.size());
    std::set<int> flowSwitchCounts;
    std::set<QChar> areas;
    bool abortDistance = false, blankDistance = false;
    for (size_t i = 0; i < zones.size(); ++i) {
        const XmlNode zone = zones[i];
        const ZoneInfo& z = installation.zones[i]; // the view keeps the file's order
        // The id has to be the first attribute, not merely present, as it is also read by
        // position.
        EXPECT_EQ(zone.attributes().at(0).name(), QStringLiteral("zoneID"));
        EXPECT_EQ(zone.attributes().at(0).text(), z.id);
        EXPECT_EQ(numberFromId(z.id), z.number);
        EXPECT_EQ(plainAt(zone, QStringLiteral("Description/text()")), z.name);
        EXPECT_EQ(plainAt(zone, QStringLiteral("SensorToValveDistance/text()")), z.distance);
        EXPECT_EQ(plainAt(zone, QStringLiteral("DuctTemperature/text()")), z.temperature);
        EXPECT_EQ(plainAt(zone, QStringLiteral("DuctVelocity/text()")), z.velocity);
        EXPECT_EQ(plainAt(zone, QStringLiteral("DuctDiameter/text()")), z.diameter);

        const auto sensors = zone.selectNodes(QStringLiteral("SensorAreas/SensorArea/Sensors/Sensor"));
        ASSERT_EQ(sensors.size(), z.sensors.size());
        for (const XmlNode& sensor : sensors) {
            const QString id = sensor.attribute(QStringLiteral("sensorID")).text();
            // Makes sure that index 25, read below, exists.
            ASSERT_GE(id.size(), 26);
            // Looked up by id because the view groups sensors by area, so their order may differ
            // from the model's.
            const auto model = std::find_if(z.sensors.begin(), z.sensors.end(), [&](const SensorInfo& s) { return s.id == id; });
            ASSERT_NE(model, z.sensors.end()) << qPrintable(id);
            // The 26th character of a sensor id is its area as a digit: area 3 gives '3'.
            EXPECT_EQ(id.at(25), QChar(u'0' + model->area));
            areas.insert(id.at(25));
            EXPECT_EQ(plainAt(sensor, QStringLiteral("SensorType")), model->type);
            EXPECT_EQ(plainAt(sensor, QStringLiteral("SensorDescription")), model->description);
        }

        // Valves is there for every zone, with children only when there are valves.
        const XmlNode valvesNode = zone.selectSingleNode(QStringLiteral("Valves"));
        ASSERT_FALSE(valvesNode.isNull());
        const auto valves = zone.selectNodes(QStringLiteral("Valves/Valve"));
        ASSERT_EQ(valves.size(), z.valves.size());
        // Counts all child nodes, so stray white space between the valves would be noticed as well
        // as a missing valve.
        EXPECT_EQ(valvesNode.childNodes().size(), z.valves.size());
        // Zones without valves come in two kinds, with a real distance and with a single space in
        // its place. Both are remembered here and required after the loop.
        if (z.valves.empty()) {
            abortDistance = abortDistance || z.distance != QLatin1String(" ");
            blankDistance = blankDistance || z.distance == QLatin1String(" ");
        }
        for (size_t v = 0; v < valves.size(); ++v) {
            EXPECT_EQ(plainAt(valves[v], QStringLiteral("ValveName")), z.valves[v].name);
            EXPECT_EQ(plainAt(valves[v], QStringLiteral("ValveDescription")), z.valves[v].description);
            const auto switches = valves[v].selectNodes(QStringLiteral("FlowSwitches/FlowSwitch"));
            ASSERT_EQ(switches.size(), size_t(z.valves[v].flowSwitchIds.size()));
            // Collects how many flow switches the valves have, to be checked for variety at the
            // end.
            flowSwitchCounts.insert(int(switches.size()));
            for (const XmlNode& fs : switches) {
                const QString id = fs.attribute(QStringLiteral("flowSwitchID")).text();
                EXPECT_TRUE(id.back().isDigit());
                // The id ends in the number of the switch, which has to lie between 1 and 4.
                EXPECT_GE(id.back().digitValue(), 1);
                EXPECT_LE(id.back().digitValue(), 4);
            }
        }
    }
    // These last checks are about the sample data. Without valves of 0 to 3 switches, three
    // different areas and both kinds of distance, the comparisons above could pass without meeting
    // the special cases.
    EXPECT_EQ(flowSwitchCounts, (std::set<int>{0, 1, 2, 3}));
    EXPECT_GE(areas.size(), 3u);
    EXPECT_TRUE(abortDistance);
    EXPECT_TRUE(blankDistance);
}

TEST_F(StationViews, ZonesHaveGapsAndAViewOrderOfTheirOwn)
{
    create({.zones = 24});
    const XmlDocument doc(views[QStringLiteral("ZoneControl")]);
    QList<int> numbers;
    for (const XmlNode& zone : doc.selectNodes(QStringLiteral("ZoneControl/Cards/Card/Zones/Zone")))
        numbers << numberFromId(zone.attribute(QStringLiteral("zoneID")).text());
    // Zone 6 comes directly before zone 5, which shows that the view follows the file and does not
    // sort.
    EXPECT_EQ(numbers.indexOf(6) + 1, numbers.indexOf(5)); // not by number
    // The order has been checked by now, so sorting allows a comparison with the list of
    // configured numbers.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, configuredZones(24));
    EXPECT_FALSE(numbers.contains(4)); // card 2 has only zone 3 configured
    EXPECT_TRUE(numbers.contains(3));
    // The reader that RandomEvents relies on has to find the same numbers, in ascending order,
    // from the file itself.
    EXPECT_EQ(readConfiguredZones(configurationFile(tmp.path())), configuredZones(24));
}

TEST_F(StationViews, ZoneControlView)
{
    create({.zones = 24});
    const XmlDocument doc(views[QStringLiteral("ZoneControl")]);
    const auto zones = doc.selectNodes(QStringLiteral("ZoneControl/Cards/Card/Zones/Zone"));
    ASSERT_EQ(zones.size(), installation.zones.size());
    QSet<QString> flagTexts, times;
    for (size_t i = 0; i < zones.size(); ++i) {
        const ZoneInfo& z = installation.zones[i];
        EXPECT_EQ(zones[i].attributes().at(0).text(), z.id);
        EXPECT_EQ(plainAt(zones[i], QStringLiteral("Description/text()")), z.name);
        const XmlNode schedule = zones[i].selectSingleNode(QStringLiteral("ValveSettings/ValveAutoTestingSchedule"));
        ASSERT_FALSE(schedule.isNull());
        // The helper accepts more than seven children; here the count has to be exact.
        EXPECT_EQ(schedule.childNodes().size(), 7u);
        expectWeek(schedule, z.valveDays);
        // Gathers the spellings in use, so that the test can require all four of them afterwards.
        for (const QString& f : z.valveDays)
            flagTexts << f;
        EXPECT_EQ(plainAt(zones[i], QStringLiteral("ValveSettings/ValveTestingInterval/text()")), z.valveInterval);
        EXPECT_EQ(plainAt(zones[i], QStringLiteral("ValveSettings/ValveTestingStartTime/text()")), z.valveStart);
        EXPECT_EQ(plainAt(zones[i], QStringLiteral("ValveSettings/ValveTestingEndTime/text()")), z.valveEnd);
        EXPECT_EQ(plainAt(zones[i], QStringLiteral("ValveSettings/ValveSprayDuration/text()")), z.sprayDuration);
        EXPECT_EQ(plainAt(zones[i], QStringLiteral("RelaySettings/SparkThreshold/text()")), z.sparkThreshold);
        EXPECT_EQ(plainAt(zones[i], QStringLiteral("RelaySettings/TimeThreshold/text()")), z.timeThreshold);
        times << z.valveInterval << z.valveStart << z.valveEnd;
    }
    EXPECT_EQ(flagTexts, (QSet<QString>{"True", "False", "1", "0"}));
    // Three ways of writing a time have to occur: hours and minutes, with seconds, and on a
    // twelve-hour clock. Readers of the view must cope with each of them.
    EXPECT_TRUE(times.contains(QStringLiteral("00:00")));
    EXPECT_TRUE(times.contains(QStringLiteral("01:30:00")));
    EXPECT_TRUE(times.contains(QStringLiteral("6:00 PM")));
}

TEST_F(StationViews, ConsoleControlView)
{
    create({.zones = 24});
    const XmlDocument doc(views[QStringLiteral("ConsoleControl")]);
    const auto relays = doc.selectSingleNode(QStringLiteral("ConsoleControl/RelaySection")).childNodes();
    ASSERT_EQ(relays.size(), 4u);
    QStringList modes;
    for (int r = 0; r < 4; ++r) {
        const RelayInfo& model = installation.relays[size_t(r)];
        // The position in the section and the number in the element name have to agree, which
        // depends on the numeric sort in the style sheet.
        EXPECT_EQ(relays[size_t(r)].name(), QStringLiteral("Relay%1").arg(r + 1));
        const XmlNode relay = doc.selectSingleNode(QStringLiteral("//Relay%1").arg(r + 1));
        expectWeek(relay.selectSingleNode(QStringLiteral("RelayAutoTestingSchedule")), model.days, ShortDays);
        EXPECT_EQ(plain(relay.selectSingleNode(QStringLiteral("OnTime")).firstChild()), model.onTime);
        EXPECT_EQ(plain(relay.selectSingleNode(QStringLiteral("OffTime")).firstChild()), model.offTime);
        // The container has to be there even for a relay without zones, so that a reader can tell
        // an empty mapping from a missing one.
        ASSERT_FALSE(relay.selectSingleNode(QStringLiteral("MappedZones")).isNull());
        QStringList mapped;
        for (const XmlNode& zone : relay.selectNodes(QStringLiteral("MappedZones/Zone")))
            mapped << zone.attributes().at(0).text();
        EXPECT_EQ(mapped, model.mappedZoneIds);
        const bool scheduled = std::any_of(model.days.begin(), model.days.end(), on);
        // Sums up a relay by what switches it: "days" for a schedule with at least one day on, "-"
        // for none, and "+zones" added when zones are mapped.
        modes << QStringLiteral("%1%2").arg(scheduled ? "days" : "-", mapped.isEmpty() ? "" : "+zones");
    }
    // The four relays cover the four combinations of schedule and mapped zones, one each.
    EXPECT_EQ(modes, (QStringList{"days", "-+zones", "days+zones", "-"}));
    // A mapped zone that is not configured.
    EXPECT_TRUE(installation.relays[1].mappedZoneIds.contains(zoneIdFromNumber(4)));

    // No names are passed, so the sensor schedule is checked by position.
    expectWeek(doc.selectSingleNode(QStringLiteral("//SensorSection/SensorAutoTestingSchedule")), installation.sensorDays);
    EXPECT_EQ(plain(doc.selectSingleNode(QStringLiteral("//SensorSection/SensorTestingInterval")).firstChild()), installation.sensorInterval);
    EXPECT_EQ(plain(doc.selectSingleNode(QStringLiteral("//SensorSection/SensorTestingStartTime")).firstChild()), installation.sensorStart);
    EXPECT_EQ(plain(doc.selectSingleNode(QStringLiteral("//SensorSection/SensorTestingEndTime")).firstChild()), installation.sensorEnd);
}

TEST_F(StationViews, EveryConfigurationTextIsScrambled)
{
    // The largest station is used, to bring in as many different texts as possible.
    create({.zones = 96});
    const XmlDocument file(QString::fromUtf8([&] {
        QFile f(configurationFile(tmp.path()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()));
    const auto texts = file.selectNodes(QStringLiteral("//text()"));
    // Guards against a query that finds little or nothing, in which case the loop would pass
    // without checking much.
    ASSERT_GT(texts.size(), 1000u);
    for (const XmlNode& t : texts) {
        const QString stored = t.text();
        const QString clear = unscramble(stored); // throws when not scrambled text
        // Scrambling the clear text again has to give exactly what is stored, so the two functions
        // are true inverses for these texts.
        EXPECT_EQ(scramble(clear), stored);
    }
    const XmlDocument list(views[QStringLiteral("ZoneList")]);
    const auto zones = list.selectNodes(QStringLiteral("ZoneList/Zone"));
    ASSERT_EQ(zones.size(), size_t(configuredZones(96).size()));
    // The last zone of the largest station checks the arithmetic in the style sheet: 7 * 12 + 5 *
    // 2 + 2 is 96.
    EXPECT_EQ(zones.back().attribute(QStringLiteral("zoneID")).text(), QStringLiteral("Rack7Card6Zone2"));
    EXPECT_EQ(zones.back().attribute(QStringLiteral("zoneNumber")).text(), QStringLiteral("96"));
}

TEST_F(StationViews, ChineseStationStoresPlainTexts)
{
    create({.zones = 8, .chinese = true});
    // With no customer given, the name stays the same and just the location changes.
    EXPECT_EQ(topLevelNodeText(configurationFile(tmp.path()), 1), QStringLiteral("Ashgrove Timber Mill+Shenzhen, China"));
    const XmlDocument doc(views[QStringLiteral("ZoneConfig")]);
    const QString name = doc.selectSingleNode(QStringLiteral("ZoneConfig/Cards/Card/Zones/Zone/Description/text()")).text();
    EXPECT_EQ(name, QStringLiteral("砂光机系统"));
    // Unscrambling has to refuse this text, which proves that it was stored plain and not merely
    // displayed correctly.
    EXPECT_THROW(unscramble(name), tarn::Failure);
    const XmlDocument console(views[QStringLiteral("ConsoleControl")]);
    EXPECT_EQ(console.selectSingleNode(QStringLiteral("//Relay1/OnTime")).text(), QStringLiteral("6:00 AM"));
}

TEST_F(StationViews, StationWithoutZones)
{
    // Asks for a history as well, so that generating events without a single zone is run through;
    // a failure there would throw out of the test.
    create({.events = 50, .zones = 0});
    EXPECT_TRUE(XmlDocument(views[QStringLiteral("ZoneConfig")]).selectNodes(QStringLiteral("//Zone")).empty());
    const XmlDocument console(views[QStringLiteral("ConsoleControl")]);
    // The relays belong to the console and not to a zone, so the four of them remain, with nothing
    // mapped to them.
    EXPECT_EQ(console.selectSingleNode(QStringLiteral("ConsoleControl/RelaySection")).childNodes().size(), 4u);
    EXPECT_TRUE(console.selectNodes(QStringLiteral("//MappedZones/Zone")).empty());
}
