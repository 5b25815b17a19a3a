/*
 * Makes up an installation from the create options, writes it as XML and reads the zone numbers
 * back from such a file. configuredZones() chooses the numbers, makeZone() derives every zone
 * detail from the zone's position in that list, and buildInstallation() adds relays and sensor
 * testing. No random draw is involved, so equal options give equal zones. Texts stay plain in
 * memory; ConfigWriter scrambles them on the way out, while IDs in attributes are written as they
 * are, which lets readConfiguredZones() work without unscrambling.
 */
#include "tools/station/Installation.h"

#include "config/TextScrambler.h"
#include "config/ZoneId.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <stdexcept>

namespace tarn::station {

namespace {

const char* const EnglishNames[] = {
    "Sander System",
    "Chipper Infeed",
    "Hog Fuel Conveyor",
    "Planer Exhaust",
    "Dust Collector 1",
    "Dust Collector 2",
    "Cyclone Outlet",
    "Dryer Discharge",
    "Baghouse Inlet",
    "Trim Saw Duct",
    "Edger Exhaust",
    "Moulder Line",
    "Pellet Mill",
    "Hammer Mill",
    "Fibre Dryer",
    "Press Infeed",
    "Forming Line",
    "Sawdust Bin",
    "Shavings Silo",
    "Router Table",
};
const char* const ChineseNames[] = {
    "砂光机系统",
    "削片机进料",
    "燃料输送带",
    "刨床排风",
    "一号除尘器",
    "二号除尘器",
    "旋风分离器出口",
    "干燥机出料",
    "布袋除尘器入口",
    "修边锯风管",
    "磨边机排风",
    "成型线",
    "颗粒机",
    "锤磨机",
    "纤维干燥机",
    "热压机进料",
    "铺装线",
    "锯末仓",
    "刨花仓",
    "雕刻机台",
};
// Must match the length of both name tables: it wraps the index and also decides from where names
// need a number to stay distinct.
constexpr int NameCount = 20;

const char* const SensorTypes[] = {"Spark Detector", "Ember Detector", "Infrared Detector", "Heat Sensor"};
const char* const SensorPlaces[] = {"Fan Outlet", "Duct Elbow", "Hopper Inlet", "Cyclone Top", "Before Valve", "After Fan"};
const char* const ValveKinds[] = {"Water Spray 24 Nozzle", "Extinguishing Valve", "Abort Gate", "Mist Valve 6 Nozzle"};

// Decodes UTF-8, which the Chinese names need.
QString latin(const char* text)
{
    return QString::fromUtf8(text);
}

// Stores the seven days, Sunday first, in one of two spellings: "True" and "False", or "1" and
// "0".
WeekFlags flags(const std::array<bool, 7>& on, bool words)
{
    WeekFlags result;
    for (int d = 0; d < 7; ++d)
        result[size_t(d)] = words ? (on[size_t(d)] ? QStringLiteral("True") : QStringLiteral("False"))
                                  : (on[size_t(d)] ? QStringLiteral("1") : QStringLiteral("0"));
    return result;
}

// Valves and flow switches per zone pattern: a list of switch counts.
std::vector<int> valvePattern(int pattern)
{
    // Each list entry is one valve and its value the number of flow switches on it. {3, 0} is thus
    // two valves, the second without a switch, and {} is a zone without valves.
    switch (pattern) {
    case 0: return {1};
    case 1: return {2};
    case 2: return {};
    case 3: return {3, 0};
    case 4: return {0};
    case 5: return {};
    default: return {2, 2};
    }
}

// `number` gives the zone its identity, while `index`, its position among the configured zones,
// selects all the variations. The two drift apart as numbers are skipped: index 20 belongs to zone
// 25.
ZoneInfo makeZone(int number, int index, bool chinese)
{
    ZoneInfo z;
    z.number = number;
    z.id = config::zoneIdFromNumber(number);
    z.name = latin(chinese ? ChineseNames[index % NameCount] : EnglishNames[index % NameCount]);
    // The names repeat from here on, so the number is appended: index 20 becomes "Sander System
    // 25".
    if (index >= NameCount)
        z.name += QLatin1Char(' ') + QString::number(number);

    const int pattern = index % 7;
    int flowSwitch = 0;
    int valveNo = 0;
    for (const int switches : valvePattern(pattern)) {
        ValveInfo v;
        ++valveNo;
        v.id = z.id + QStringLiteral("Valve%1").arg(valveNo);
        v.name = QStringLiteral("Valve %1%2").arg(number).arg(QChar(u'A' + valveNo - 1));
        v.description = latin(ValveKinds[(index + valveNo) % 4]);
        // The switch counter runs on across the valves of a zone. Zone 8 has index 6 and so the
        // pattern {2, 2}: its first valve gets switches 1 and 2, its second 3 and 4.
        for (int s = 0; s < switches; ++s)
            v.flowSwitchIds << v.id + QStringLiteral("FlowSwitch%1").arg(++flowSwitch);
        z.valves.push_back(v);
    }
    // Without valves the distance is either a fixed text or a single blank, the mark for none
    // given. With valves it varies: index 3 gives 20 + 21 = 41 and the decimal 3, so "41.3 feet".
    if (z.valves.empty())
        z.distance = pattern == 5 ? QStringLiteral(" ") : QStringLiteral("14.5 feet");
    else
        z.distance = QStringLiteral("%1.%2 feet").arg(20 + (index * 7) % 30).arg(index % 10);
    z.temperature = QStringLiteral("%1 F").arg(90 + (index * 5) % 60);
    z.velocity = QStringLiteral("%1 fpm").arg(3800 + (index * 137) % 2000);
    z.diameter = QStringLiteral("%1 inches").arg(12 + (index * 3) % 24);

    // One to four sensors over one to three areas.
    const int sensorCount = 1 + (index % 4);
    for (int s = 1; s <= sensorCount; ++s) {
        SensorInfo sensor;
        // Areas rotate with the index, except that pattern 2 keeps all its sensors in area 1.
        // Index 3 has four sensors in areas 1, 2, 3 and 1, so sensors of one area need not be
        // neighbours in the list.
        sensor.area = 1 + ((s - 1 + index) % 3) * (pattern == 2 ? 0 : 1);
        sensor.id = z.id + QStringLiteral("Sensor%1SA%2").arg(s, 2, 10, QLatin1Char('0')).arg(sensor.area);
        sensor.type = latin(SensorTypes[(index + s) % 4]);
        sensor.description = latin(SensorPlaces[(index + s) % 6]);
        z.sensors.push_back(sensor);
    }

    const bool words = index % 2 == 0;
    // Testing days stay all off for a zone without valves, and also for every third zone that has
    // them.
    if (z.valves.empty())
        z.valveDays = flags({false, false, false, false, false, false, false}, words);
    else if (index % 3 == 0)
        z.valveDays = flags({false, true, true, true, true, true, false}, words);
    else if (index % 3 == 1)
        z.valveDays = flags({true, false, false, true, false, false, false}, words);
    else
        z.valveDays = flags({false, false, false, false, false, false, false}, words);
    // The times come in mixed forms, with and without seconds or AM and PM. Start and end are
    // taken at the same index, which keeps each start before its end.
    static const char* const intervals[] = {"00:00", "02:00", "01:30:00", "12:00"};
    static const char* const starts[] = {"6:00 AM", "07:30", "22:15:00", "08:00 AM"};
    static const char* const ends[] = {"6:00 PM", "16:45", "23:45:00", "11:30 PM"};
    static const char* const sprays[] = {"5", "10", "3", "59", "0"};
    static const char* const sparks[] = {"3", "5", "10", "25"};
    static const char* const times[] = {"10", "15", "30", "60"};
    z.valveInterval = latin(intervals[index % 4]);
    z.valveStart = latin(starts[index % 4]);
    z.valveEnd = latin(ends[index % 4]);
    z.sprayDuration = latin(sprays[index % 5]);
    z.sparkThreshold = latin(sparks[index % 4]);
    z.timeThreshold = latin(times[index % 4]);
    return z;
}

// Writes the parts of an installation to a stream writer it only borrows, so that writer must
// outlive it. zone() and console() close every element they open and leave the caller's nesting as
// it was.
class ConfigWriter {
public:
    ConfigWriter(QXmlStreamWriter& w, bool chinese) : m_w(w), m_chinese(chinese) {}

    // All element text has to pass through here, so that it agrees with the "scrambled" attribute
    // set by writeConfiguration().
    void text(const QString& name, const QString& plain)
    {
        m_w.writeTextElement(name, m_chinese ? plain : config::scramble(plain));
    }
    void week(const WeekFlags& days)
    {
        static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        m_w.writeStartElement(QStringLiteral("Days"));
        for (int d = 0; d < 7; ++d)
            text(QLatin1String(names[d]), days[size_t(d)]);
        m_w.writeEndElement();
    }
    void zone(const ZoneInfo& z)
    {
        m_w.writeStartElement(QStringLiteral("Zone"));
        m_w.writeAttribute(QStringLiteral("zoneID"), z.id);
        text(QStringLiteral("Name"), z.name);
        m_w.writeStartElement(QStringLiteral("Duct"));
        text(QStringLiteral("SensorToValveDistance"), z.distance);
        text(QStringLiteral("Temperature"), z.temperature);
        text(QStringLiteral("Velocity"), z.velocity);
        text(QStringLiteral("Diameter"), z.diameter);
        m_w.writeEndElement();
        // Gathers the sensors by area, since the list is not sorted by it. With areas 1, 2, 3 and
        // 1 the first pass writes the first and fourth sensor together. A sensor with an area
        // outside 1 to 9 would not be written.
        for (int area = 1; area <= 9; ++area) {
            bool open = false;
            for (const SensorInfo& s : z.sensors) {
                if (s.area != area)
                    continue;
                // The element is opened at the first match only, so an area without sensors leaves
                // no trace.
                if (!open) {
                    m_w.writeStartElement(QStringLiteral("SensorArea"));
                    m_w.writeAttribute(QStringLiteral("number"), QString::number(area));
                    open = true;
                }
                m_w.writeStartElement(QStringLiteral("Sensor"));
                m_w.writeAttribute(QStringLiteral("sensorID"), s.id);
                text(QStringLiteral("Type"), s.type);
                text(QStringLiteral("Description"), s.description);
                m_w.writeEndElement();
            }
            if (open)
                m_w.writeEndElement();
        }
        for (const ValveInfo& v : z.valves) {
            m_w.writeStartElement(QStringLiteral("Valve"));
            m_w.writeAttribute(QStringLiteral("valveID"), v.id);
            text(QStringLiteral("Name"), v.name);
            text(QStringLiteral("Description"), v.description);
            for (const QString& fs : v.flowSwitchIds) {
                // The attribute still goes into the empty element just written. That element needs
                // no end call; one here would close the Valve instead.
                m_w.writeEmptyElement(QStringLiteral("FlowSwitch"));
                m_w.writeAttribute(QStringLiteral("flowSwitchID"), fs);
            }
            m_w.writeEndElement();
        }
        // Written for zones without valves too, with all days off.
        m_w.writeStartElement(QStringLiteral("ValveTesting"));
        week(z.valveDays);
        text(QStringLiteral("Interval"), z.valveInterval);
        text(QStringLiteral("StartTime"), z.valveStart);
        text(QStringLiteral("EndTime"), z.valveEnd);
        text(QStringLiteral("SprayDuration"), z.sprayDuration);
        m_w.writeEndElement();
        m_w.writeStartElement(QStringLiteral("SecondarySparkRelay"));
        text(QStringLiteral("SparkThreshold"), z.sparkThreshold);
        text(QStringLiteral("TimeThreshold"), z.timeThreshold);
        m_w.writeEndElement();
        m_w.writeEndElement();
    }
    void console(const Installation& in)
    {
        m_w.writeStartElement(QStringLiteral("Console"));
        for (const RelayInfo& r : in.relays) {
            m_w.writeStartElement(QStringLiteral("PgmRelay"));
            m_w.writeAttribute(QStringLiteral("number"), QString::number(r.number));
            week(r.days);
            text(QStringLiteral("OnTime"), r.onTime);
            text(QStringLiteral("OffTime"), r.offTime);
            // Present even when no zone is mapped to the relay.
            m_w.writeStartElement(QStringLiteral("MappedZones"));
            for (const QString& id : r.mappedZoneIds) {
                m_w.writeEmptyElement(QStringLiteral("Zone"));
                m_w.writeAttribute(QStringLiteral("zoneID"), id);
            }
            m_w.writeEndElement();
            m_w.writeEndElement();
        }
        m_w.writeStartElement(QStringLiteral("SensorTesting"));
        week(in.sensorDays);
        text(QStringLiteral("Interval"), in.sensorInterval);
        text(QStringLiteral("StartTime"), in.sensorStart);
        text(QStringLiteral("EndTime"), in.sensorEnd);
        m_w.writeEndElement();
        m_w.writeEndElement();
    }

private:
    QXmlStreamWriter& m_w;
    bool m_chinese;
};

} // namespace

// Of 12 zones this leaves 1, 2, 3, 5, 6, 7, 8, 10, 11 and 12, so zones 3 and 10 are alone on their
// cards. At most 80 numbers result; zero or less gives an empty list.
QList<int> configuredZones(int zones)
{
    QList<int> result;
    for (int n = 1; n <= zones && n <= 96; ++n) {
        if (n % 12 != 4 && n % 12 != 9)
            result << n;
    }
    return result;
}

Installation buildInstallation(const CreateOptions& o)
{
    Installation in;
    in.customer = customerText(o);
    in.chinese = o.chinese;
    const QList<int> numbers = configuredZones(o.zones);
    for (int i = 0; i < numbers.size(); ++i)
        in.zones.push_back(makeZone(numbers[i], i, o.chinese));
    // The file need not list zones by number: card 3 of rack 0 names its
    // second zone first.
    for (size_t i = 0; i + 1 < in.zones.size(); ++i) {
        // Both zones sit on the same card, so the swap does not break the grouping in
        // writeConfiguration(). With only five zones there is no zone 6 and nothing moves.
        if (in.zones[i].number == 5 && in.zones[i + 1].number == 6)
            std::swap(in.zones[i], in.zones[i + 1]);
    }

    // Looks up by position in `numbers`, which the swap above leaves in numeric order. A position
    // past the end gives an empty text, which the loops below skip in small installations.
    auto idAt = [&](int position) { return position < numbers.size() ? config::zoneIdFromNumber(numbers[position]) : QString(); };
    // Relay 1 by schedule, relay 2 by zone mapping, relay 3 with both, relay 4 with neither.
    in.relays[0] = {1, flags({false, true, true, true, true, true, false}, true), QStringLiteral("6:00 AM"), QStringLiteral("6:00 PM"), {}};
    in.relays[1] = {2, flags({false, false, false, false, false, false, false}, false), QStringLiteral("00:00"), QStringLiteral("00:00"), {}};
    for (int p = 0; p < 3; ++p) {
        if (!idAt(p).isEmpty())
            in.relays[1].mappedZoneIds << idAt(p);
    }
    // This leaves the relay with a mapped ID that has no entry under any card.
    if (o.zones >= 4)
        in.relays[1].mappedZoneIds << config::zoneIdFromNumber(4); // a zone that is not configured
    in.relays[2] = {3, flags({false, false, false, false, false, false, true}, false), QStringLiteral("22:00:00"), QStringLiteral("23:30:00"), {}};
    // Positions, not zone numbers: they stand for zones 5 and 8.
    for (const int p : {3, 6}) {
        if (!idAt(p).isEmpty())
            in.relays[2].mappedZoneIds << idAt(p);
    }
    in.relays[3] = {4, flags({false, false, false, false, false, false, false}, true), QStringLiteral("12:00 AM"), QStringLiteral("12:00 AM"), {}};

    in.sensorDays = flags({true, true, false, true, false, true, false}, false);
    in.sensorInterval = QStringLiteral("04:00");
    in.sensorStart = QStringLiteral("8:00 AM");
    in.sensorEnd = QStringLiteral("17:00:00");
    return in;
}

// Writes the console first, then the zones nested by rack and card. Zones of one card must be
// adjacent in the list, or the card would appear twice.
void writeConfiguration(const QString& file, const Installation& in)
{
    // XML forbids both inside a comment. Testing before the file is opened leaves an existing
    // configuration untouched.
    if (in.customer.contains(QLatin1String("--")) || in.customer.endsWith(QLatin1Char('-')))
        throw std::runtime_error("the customer text cannot hold \"--\" or end in \"-\"");
    // The text goes to a temporary file that replaces the target only on commit(), so an exception
    // on the way keeps the old file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + file + ": " + out.errorString()).toStdString());
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeComment(in.customer);
    w.writeStartElement(QStringLiteral("TarnConfig"));
    w.writeAttribute(QStringLiteral("formatVersion"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("scrambled"), in.chinese ? QStringLiteral("false") : QStringLiteral("true"));
    ConfigWriter cw(w, in.chinese);
    cw.console(in);
    QString rack;
    QString card;
    for (const ZoneInfo& z : in.zones) {
        // The first 5 characters of a zone ID name its rack and the first 10 its card. A new rack
        // therefore always means a new card as well.
        const QString zoneRack = z.id.left(5);
        const QString zoneCard = z.id.left(10);
        // The card has to be closed before the rack, because an end call closes the innermost
        // element. From zone 12 to 13 this ends the card, then the rack, and opens one of each.
        if (zoneCard != card && !card.isEmpty())
            w.writeEndElement(); // Card
        if (zoneRack != rack) {
            if (!rack.isEmpty())
                w.writeEndElement(); // Rack
            w.writeStartElement(QStringLiteral("Rack"));
            w.writeAttribute(QStringLiteral("rackID"), zoneRack);
            rack = zoneRack;
            card.clear();
        }
        if (zoneCard != card) {
            w.writeStartElement(QStringLiteral("Card"));
            w.writeAttribute(QStringLiteral("cardID"), zoneCard);
            card = zoneCard;
        }
        cw.zone(z);
    }
    w.writeEndDocument(); // closes whatever is open
    // After a write error commit() is not even tried, so the target stays as it was.
    if (w.hasError() || !out.commit())
        throw std::runtime_error(("cannot write " + file).toStdString());
}

// Returns the numbers in ascending order. If the XML breaks off, the loop ends and the zones found
// up to that point are returned.
QList<int> readConfiguredZones(const QString& file)
{
    QList<int> result;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return result;
    QXmlStreamReader r(&in);
    QStringList path;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Relays list their mapped zones in Zone elements too, so only those directly inside a
            // Card count. `path` still ends with the parent here, as the element itself is added
            // afterwards.
            if (r.name() == QLatin1String("Zone") && !path.isEmpty() && path.last() == QLatin1String("Card")) {
                const QString id = r.attributes().value(QLatin1String("zoneID")).toString();
                // An ID that cannot be converted is skipped, as are numbers out of range and
                // duplicates.
                try {
                    const int n = config::numberFromId(id);
                    if (n >= 1 && n <= 96 && !result.contains(n))
                        result << n;
                } catch (...) {
                }
            }
            path << r.name().toString();
        } else if (r.isEndElement()) {
            path.removeLast();
        }
    }
    // Needed because the file may name zone 6 before zone 5.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace tarn::station
