// The zone state without any window: event codes and their classes, and
// what sequences of events do to the zone tables, the four indicators and
// the sounds asked for.
#include "watch/ZoneState.h"
#include "platform/Failure.h"

#include <gtest/gtest.h>
#include <set>

using namespace tarn;
using event::CodeClass;

namespace {

TEST(EventCodes, ClassesOfTheCodesTheProgramActsOn)
{
    const struct {
        const char* code;
        CodeClass cls;
        int flowSwitch;
    } cases[] = {
        {"01", CodeClass::Alarm, 0},
        {"02", CodeClass::SecondAlarm, 0},
        {"04", CodeClass::CardDisable, 0},
        {"05", CodeClass::Restore, 0},
        {"10", CodeClass::ZoneDisable, 0},
        {"11", CodeClass::ZoneEnable, 0},
        {"12", CodeClass::AlarmClear, 0},
        {"14", CodeClass::AlarmClear, 0},
        {"15", CodeClass::AlarmClear, 0},
        {"1C", CodeClass::FlowOn, 1},
        {"1D", CodeClass::FlowOn, 2},
        {"1E", CodeClass::FlowOn, 3},
        {"1F", CodeClass::FlowOn, 4},
        {"44", CodeClass::FlowOn, 1},
        {"47", CodeClass::FlowOn, 4},
        {"18", CodeClass::FlowOff, 1},
        {"1B", CodeClass::FlowOff, 4},
        // shown only
        {"03", CodeClass::Other, 0},
        {"13", CodeClass::Other, 0},
        {"20", CodeClass::Other, 0},
        {"48", CodeClass::Other, 0},
        {"FF", CodeClass::Other, 0},
        // not a code as the station writes it
        {"1c", CodeClass::Other, 0},
        {"1", CodeClass::Other, 0},
        {"011", CodeClass::Other, 0},
        {"+1", CodeClass::Other, 0},
        {"", CodeClass::Other, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const event::Classified got = event::classify(QString::fromLatin1(c.code));
        EXPECT_EQ(got.cls, c.cls);
        EXPECT_EQ(got.flowSwitch, c.flowSwitch);
    }
}

// The status bar as the zone state sees it; the user may put a panel out.
struct FakePanels : IndicatorPanels {
    std::array<bool, 5> lit{};
    bool isLit(Indicator p) const override { return lit[size_t(p)]; }
    void light(Indicator p) override { lit[size_t(p)] = true; }
    void putOut(Indicator p) override { lit[size_t(p)] = false; }
    // Lit panels as letters A, F, T, D in panel order.
    std::string shown() const
    {
        std::string s;
        const char letters[] = " AFTD";
        for (int p = 1; p <= 4; ++p)
            if (lit[size_t(p)])
                s += letters[p];
        return s;
    }
};

// One event: code, zone (0: none), card, group; "!" as code stands for the
// user putting FLOW out.
struct Ev {
    const char* code;
    int zone = 0;
    int card = 1;
    int group = 1;
};

struct SequenceCase {
    const char* name;
    std::vector<Ev> events;
    bool reloading;
    std::string panels; // lit at the end
    std::string sounds; // T trouble, A alarm, in order
    std::set<int> alarm, disabled;
    std::set<std::pair<int, int>> flows; // (zone, switch)
};

TEST(ZoneState, EventSequencesDriveTablesPanelsAndSounds)
{
    const SequenceCase cases[] = {
        {"an alarm clear keeps ALARM! until a restore finds no zone in alarm",
         {{"01", 12}, {"14", 12}},
         false,
         "A",
         "A",
         {},
         {},
         {}},
        {"... and the restore then puts it out",
         {{"01", 12}, {"14", 12}, {"05"}},
         false,
         "",
         "A",
         {},
         {},
         {}},
        {"a restore keeps ALARM! while a zone is still in alarm, and puts TROUBLE! out",
         {{"01", 3}, {"01", 4}, {"20", 3, 1, 3}, {"12", 3}, {"05"}},
         false,
         "A",
         "AAT",
         {4},
         {},
         {}},
        {"an alarm of a trouble group sounds trouble, then alarm",
         {{"01", 7, 4, 4}},
         false,
         "AT",
         "TA",
         {7},
         {},
         {}},
        {"a reload is quiet but for the second alarm",
         {{"01", 7}, {"20", 7, 4, 3}, {"02", 7}},
         true,
         "AT",
         "A",
         {7},
         {},
         {}},
        {"flow switch 1 on and off", {{"1C", 5}, {"18", 5}}, false, "", "", {}, {}, {}},
        {"FLOW stays while any switch is on",
         {{"1D", 8}, {"1E", 8}, {"1F", 8}, {"19", 8}, {"1A", 8}},
         false,
         "F",
         "",
         {},
         {},
         {{8, 4}}},
        {"the trouble-group flow code sets switch 1", {{"44", 7, 4, 4}}, false, "FT", "T", {}, {}, {{7, 1}}},
        {"a zone disable puts out the zone's flow while FLOW is shown",
         {{"1C", 5}, {"1D", 5}, {"1C", 6}, {"10", 5}},
         false,
         "FD",
         "",
         {},
         {5},
         {{6, 1}}},
        {"a disable leaves the flow marks while the user has put FLOW out",
         {{"1C", 5}, {"!"}, {"10", 5}},
         false,
         "D",
         "",
         {},
         {5},
         {{5, 1}}},
        {"Zone Disabled stays while any zone is disabled",
         {{"10", 5}, {"10", 7}, {"11", 5}},
         false,
         "D",
         "",
         {},
         {7},
         {}},
        {"a card disable skips a zone without a name (card 3: zones 5 and 6; 6 unnamed)",
         {{"1C", 5}, {"1C", 6}, {"04", 0, 3}},
         false,
         "D",
         "",
         {},
         {5},
         {}},
        {"a card disable of the summation controller changes nothing",
         {{"04", 0, 0}},
         false,
         "",
         "",
         {},
         {},
         {}},
        {"zone codes of a card event change no zone",
         {{"01", 0, 3}, {"10", 0, 3}, {"1C", 0, 3}},
         false,
         "A",
         "A",
         {},
         {},
         {}},
        {"other codes only colour", {{"03", 2}, {"13", 2}}, false, "", "", {}, {}, {}},
    };
    const auto named = [](int zone) { return zone != 6; };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneState state;
        FakePanels panels;
        std::string sounds;
        for (const Ev& e : c.events) {
            if (std::string(e.code) == "!") {
                panels.putOut(Indicator::Flow);
                continue;
            }
            ZoneEvent ev{event::classify(QString::fromLatin1(e.code)), e.group, e.card, {}};
            if (e.zone)
                ev.zone = e.zone;
            const EventSounds s = state.apply(ev, c.reloading, panels, named);
            sounds += std::string(s.trouble ? "T" : "") + (s.alarm ? "A" : "");
            EXPECT_FALSE(state.ZoneAlarm[0]);
        }
        EXPECT_EQ(panels.shown(), c.panels);
        EXPECT_EQ(sounds, c.sounds);
        std::set<int> alarm, disabled;
        std::set<std::pair<int, int>> flows;
        for (int z = 1; z <= ZoneState::Zones; ++z) {
            if (state.ZoneAlarm[size_t(z)])
                alarm.insert(z);
            if (state.ZoneDisabled[size_t(z)])
                disabled.insert(z);
            for (int k = 1; k <= ZoneState::FlowSwitches; ++k)
                if (state.ZoneFlow[size_t(z)][size_t(k)])
                    flows.insert({z, k});
        }
        EXPECT_EQ(alarm, c.alarm);
        EXPECT_EQ(disabled, c.disabled);
        EXPECT_EQ(flows, c.flows);
    }
}

TEST(ZoneState, ZoneZeroCountsForFlow)
{
    ZoneState state;
    FakePanels panels;
    ZoneEvent e{event::classify("1C"), 1, 1, 0};
    state.apply(e, false, panels, [](int) { return true; });
    EXPECT_TRUE(state.ZoneFlow[0][1]);
    EXPECT_EQ(panels.shown(), "F") << "row 0 of the flow table lights FLOW";
}

TEST(ZoneState, ZonesOutsideTheInstallationFail)
{
    const auto named = [](int) { return true; };
    const struct {
        const char* name;
        ZoneEvent event;
    } cases[] = {
        {"alarm of zone 97", {event::classify("01"), 1, 1, 97}},
        {"disable of zone -1", {event::classify("10"), 1, 1, -1}},
        {"flow of zone 200", {event::classify("1C"), 1, 1, 200}},
        {"card 49 disable (zones 97, 98)", {event::classify("04"), 1, 49, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneState state;
        FakePanels panels;
        EXPECT_THROW(state.apply(c.event, false, panels, named), Failure);
    }
}

TEST(ZoneState, ResetClearsTablesAndTheirPanelsOnly)
{
    ZoneState state;
    FakePanels panels;
    const auto named = [](int) { return true; };
    for (const char* code : {"01", "10", "1C"})
        state.apply({event::classify(QString::fromLatin1(code)), 3, 2, 4}, false, panels, named);
    ASSERT_EQ(panels.shown(), "AFTD");
    state.reset(panels);
    EXPECT_EQ(panels.shown(), "AT") << "ALARM! and TROUBLE! are left to the main window";
    EXPECT_FALSE(state.anyZoneInAlarm());
    EXPECT_FALSE(state.anyZoneDisabled());
    EXPECT_FALSE(state.anyFlow());
}

} // namespace
