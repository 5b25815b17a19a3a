/*
 * Holds four XSLT 1.0 style sheets as string constants and hands them out with their file names.
 * Two macros supply the parts they share, the opening of a sheet and a week of day flags, and are
 * joined to the raw strings as adjacent literals at compile time. The sheets read the same
 * TarnConfig tree and reshape it by copying text values as they stand. Element names, paths and
 * attributes here form a contract with both the configuration writer and the readers of the views.
 */
#include "tools/station/StyleSheets.h"

namespace tarn::station {

namespace {

// Seven day flags from a Days element, in the order Sunday..Saturday.
#define TARN_WEEK(prefix, a, b, c, d, e, f, g)                     \
    "<" a "><xsl:value-of select=\"" prefix "Days/Sun\"/></" a ">" \
    "<" b "><xsl:value-of select=\"" prefix "Days/Mon\"/></" b ">" \
    "<" c "><xsl:value-of select=\"" prefix "Days/Tue\"/></" c ">" \
    "<" d "><xsl:value-of select=\"" prefix "Days/Wed\"/></" d ">" \
    "<" e "><xsl:value-of select=\"" prefix "Days/Thu\"/></" e ">" \
    "<" f "><xsl:value-of select=\"" prefix "Days/Fri\"/></" f ">" \
    "<" g "><xsl:value-of select=\"" prefix "Days/Sat\"/></" g ">"

// The XML declaration must be the very first characters of a sheet, so this head comes before the
// raw string, which begins with a line break. With indent off, no white space is added between
// elements, and a reader that counts child nodes finds elements alone.
#define TARN_SHEET_HEAD                                                                     \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                          \
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n" \
    "  <xsl:output method=\"xml\" encoding=\"UTF-8\" indent=\"no\"/>\n"

// The root template walks racks and cards and leaves the zones to the second template, which keeps
// them in file order. An area has no id in the configuration, so one is composed from the id of
// its zone: area 1 of Rack0Card2Zone1 becomes Rack0Card2Zone1SA1. Containers such as Valves and
// FlowSwitches stand outside their loops and so appear even when they have nothing to hold. A
// value missing from the source gives an empty element, not an error.
const char ZoneConfig[] = TARN_SHEET_HEAD R"(
  <!-- Zones with their ducts, sensors, valves and flow switches. -->
  <xsl:template match="/">
    <ZoneConfig>
      <Cards>
        <xsl:for-each select="TarnConfig/Rack/Card">
          <Card cardID="{@cardID}">
            <Zones>
              <xsl:apply-templates select="Zone"/>
            </Zones>
          </Card>
        </xsl:for-each>
      </Cards>
    </ZoneConfig>
  </xsl:template>

  <xsl:template match="Zone">
    <Zone zoneID="{@zoneID}">
      <Description><xsl:value-of select="Name"/></Description>
      <SensorToValveDistance><xsl:value-of select="Duct/SensorToValveDistance"/></SensorToValveDistance>
      <DuctTemperature><xsl:value-of select="Duct/Temperature"/></DuctTemperature>
      <DuctVelocity><xsl:value-of select="Duct/Velocity"/></DuctVelocity>
      <DuctDiameter><xsl:value-of select="Duct/Diameter"/></DuctDiameter>
      <SensorAreas>
        <xsl:for-each select="SensorArea">
          <SensorArea sensorAreaID="{concat(../@zoneID, 'SA', @number)}">
            <Sensors>
              <xsl:for-each select="Sensor">
                <Sensor sensorID="{@sensorID}">
                  <SensorType><xsl:value-of select="Type"/></SensorType>
                  <SensorDescription><xsl:value-of select="Description"/></SensorDescription>
                </Sensor>
              </xsl:for-each>
            </Sensors>
          </SensorArea>
        </xsl:for-each>
      </SensorAreas>
      <Valves>
        <xsl:for-each select="Valve">
          <Valve valveID="{@valveID}">
            <ValveName><xsl:value-of select="Name"/></ValveName>
            <ValveDescription><xsl:value-of select="Description"/></ValveDescription>
            <FlowSwitches>
              <xsl:for-each select="FlowSwitch">
                <FlowSwitch flowSwitchID="{@flowSwitchID}"/>
              </xsl:for-each>
            </FlowSwitches>
          </Valve>
        </xsl:for-each>
      </Valves>
    </Zone>
  </xsl:template>
</xsl:stylesheet>
)";

// Has the same walk over cards and zones as ZoneConfig, so both views list the zones in the same
// order. The day paths carry the prefix ValveTesting/ because the current node is the Zone, and
// the days are written under their full names. The raw string is closed around the week macro and
// opened again after it, since a macro is not expanded inside a string literal.
const char ZoneControl[] = TARN_SHEET_HEAD R"(
  <!-- Valve testing and the secondary spark relay of each zone. -->
  <xsl:template match="/">
    <ZoneControl>
      <Cards>
        <xsl:for-each select="TarnConfig/Rack/Card">
          <Card cardID="{@cardID}">
            <Zones>
              <xsl:apply-templates select="Zone"/>
            </Zones>
          </Card>
        </xsl:for-each>
      </Cards>
    </ZoneControl>
  </xsl:template>

  <xsl:template match="Zone">
    <Zone zoneID="{@zoneID}">
      <Description><xsl:value-of select="Name"/></Description>
      <ValveSettings>
        <ValveAutoTestingSchedule>)" TARN_WEEK("ValveTesting/", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday")
    R"(</ValveAutoTestingSchedule>
        <ValveTestingInterval><xsl:value-of select="ValveTesting/Interval"/></ValveTestingInterval>
        <ValveTestingStartTime><xsl:value-of select="ValveTesting/StartTime"/></ValveTestingStartTime>
        <ValveTestingEndTime><xsl:value-of select="ValveTesting/EndTime"/></ValveTestingEndTime>
        <ValveSprayDuration><xsl:value-of select="ValveTesting/SprayDuration"/></ValveSprayDuration>
      </ValveSettings>
      <RelaySettings>
        <SparkThreshold><xsl:value-of select="SecondarySparkRelay/SparkThreshold"/></SparkThreshold>
        <TimeThreshold><xsl:value-of select="SecondarySparkRelay/TimeThreshold"/></TimeThreshold>
      </RelaySettings>
    </Zone>
  </xsl:template>
</xsl:stylesheet>
)";

// Relays are sorted by number as numbers, whatever their order in the file, and the number becomes
// part of the element name, as in Relay1. That name is computed, hence xsl:element in place of a
// literal tag. The week macro gets an empty prefix because the loops have already made the
// PgmRelay or SensorTesting element the current node. The loop over SensorTesting serves to enter
// that element; without one, SensorSection stays empty.
const char ConsoleControl[] = TARN_SHEET_HEAD R"(
  <!-- The four PGM relays and the automatic sensor testing. -->
  <xsl:template match="/">
    <ConsoleControl>
      <RelaySection>
        <xsl:for-each select="TarnConfig/Console/PgmRelay">
          <xsl:sort select="@number" data-type="number"/>
          <xsl:element name="{concat('Relay', @number)}">
            <RelayAutoTestingSchedule>)" TARN_WEEK("", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat")
    R"(</RelayAutoTestingSchedule>
            <OnTime><xsl:value-of select="OnTime"/></OnTime>
            <OffTime><xsl:value-of select="OffTime"/></OffTime>
            <MappedZones>
              <xsl:for-each select="MappedZones/Zone">
                <Zone zoneID="{@zoneID}"/>
              </xsl:for-each>
            </MappedZones>
          </xsl:element>
        </xsl:for-each>
      </RelaySection>
      <SensorSection>
        <xsl:for-each select="TarnConfig/Console/SensorTesting">
          <SensorAutoTestingSchedule>)" TARN_WEEK("", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat")
        R"(</SensorAutoTestingSchedule>
          <SensorTestingInterval><xsl:value-of select="Interval"/></SensorTestingInterval>
          <SensorTestingStartTime><xsl:value-of select="StartTime"/></SensorTestingStartTime>
          <SensorTestingEndTime><xsl:value-of select="EndTime"/></SensorTestingEndTime>
        </xsl:for-each>
      </SensorSection>
    </ConsoleControl>
  </xsl:template>
</xsl:stylesheet>
)";

// The zone number is computed from the id by character position, counted from 1 in XPath: rack at
// 5, card at 10, zone at 15. Rack7Card6Zone2 gives 7 * 12 + (6 - 1) * 2 + 2 = 96, and
// Rack0Card2Zone1 gives 3. This holds while rack, card and zone are single digits.
const char ZoneList[] = TARN_SHEET_HEAD R"(
  <!-- Every configured zone with its number and name. -->
  <xsl:template match="/">
    <ZoneList>
      <xsl:for-each select="TarnConfig/Rack/Card/Zone">
        <Zone zoneID="{@zoneID}"
              zoneNumber="{substring(@zoneID, 5, 1) * 12 + (substring(@zoneID, 10, 1) - 1) * 2 + substring(@zoneID, 15, 1)}">
          <Description><xsl:value-of select="Name"/></Description>
        </Zone>
      </xsl:for-each>
    </ZoneList>
  </xsl:template>
</xsl:stylesheet>
)";

#undef TARN_WEEK
#undef TARN_SHEET_HEAD

} // namespace

const std::vector<StyleSheet>& styleSheets()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. QByteArray measures the text up to its terminating zero, which therefore does not end
    // up in the written file. The names are the ones under which createStation stores the sheets.
    static const std::vector<StyleSheet> sheets = {
        {QStringLiteral("ZoneConfig.xsl"), QByteArray(ZoneConfig)},
        {QStringLiteral("ZoneControl.xsl"), QByteArray(ZoneControl)},
        {QStringLiteral("ZoneList.xsl"), QByteArray(ZoneList)},
        {QStringLiteral("ConsoleControl.xsl"), QByteArray(ConsoleControl)},
    };
    return sheets;
}

} // namespace tarn::station
