#pragma once
// The per-zone state behind the status bar indicators of the profile in use:
// which zones are in alarm, which are disabled, which flow switches are
// active, and what each event does to them and to the "ALARM!", "FLOW",
// "TROUBLE!" and "Zone Disabled" panels. No widgets: the panels are reached
// through IndicatorPanels.
#include "data/EventRecord.h"

#include <array>
#include <functional>
#include <optional>

namespace tarn {

// The status bar panels the zone state lights, by panel number.
enum class Indicator { Alarm = 1,
                       Flow = 2,
                       Trouble = 3,
                       Disabled = 4 };

class IndicatorPanels {
public:
    virtual ~IndicatorPanels() = default;
    // True while the panel shows its text (the user may have cleared it).
    virtual bool isLit(Indicator panel) const = 0;
    virtual void light(Indicator panel) = 0;
    virtual void putOut(Indicator panel) = 0;
};

// What the zone state needs of one event.
struct ZoneEvent {
    event::Classified code;
    int group = 0;           // EventCodeGroupID (0 when missing)
    int card = 0;            // card number; 0 is the summation controller
    std::optional<int> zone; // null for an event of a card as a whole
};

// The sounds an event asks for, in the order they are to be started.
struct EventSounds {
    bool trouble = false;
    bool alarm = false;
    bool operator==(const EventSounds&) const = default;
};

class ZoneState {
public:
    static constexpr int Zones = 96;
    static constexpr int FlowSwitches = 4;

    // Element 0 is not a zone. ZoneAlarm[0] is false between events;
    // ZoneFlow[0] counts when the "FLOW" panel is worked out.
    std::array<bool, Zones + 1> ZoneAlarm{};
    std::array<bool, Zones + 1> ZoneDisabled{};
    std::array<std::array<bool, FlowSwitches + 1>, Zones + 1> ZoneFlow{}; // [zone][1..4]

    // Whether a zone has a name in the installation's configuration.
    using ZoneNamed = std::function<bool(int zone)>;

    // Applies one event to the tables and panels. `reloading`: the event is
    // shown again, not new, so it asks for no alarm or trouble sound (the
    // second alarm still sounds). Throws a Failure for a zone outside 0..96;
    // the tables then keep what the event changed before.
    EventSounds apply(const ZoneEvent& event, bool reloading, IndicatorPanels& panels, const ZoneNamed& zoneNamed);

    // Every table back to false; "Zone Disabled" and "FLOW" follow them.
    // "ALARM!" and "TROUBLE!" are left as they are.
    void reset(IndicatorPanels& panels);

    // "Zone Disabled" lit while any zone 1..96 is disabled.
    void updateDisabledPanel(IndicatorPanels& panels) const;
    // "FLOW" lit while any flow switch is active.
    void updateFlowPanel(IndicatorPanels& panels) const;

    bool anyZoneInAlarm() const;
    bool anyZoneDisabled() const;
    bool anyFlow() const;

private:
    void clearFlows(int zone);
};

} // namespace tarn
