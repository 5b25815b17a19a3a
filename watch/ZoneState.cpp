#include "watch/ZoneState.h"
#include "platform/Failure.h"

#include <algorithm>

namespace tarn {

namespace {

size_t checkedZone(int zone)
{
    if (zone < 0 || zone > ZoneState::Zones)
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
    return size_t(zone);
}

bool any(const bool* first, const bool* last)
{
    return std::find(first, last, true) != last;
}

} // namespace

bool ZoneState::anyZoneInAlarm() const
{
    return any(ZoneAlarm.data() + 1, ZoneAlarm.data() + ZoneAlarm.size());
}

bool ZoneState::anyZoneDisabled() const
{
    return any(ZoneDisabled.data() + 1, ZoneDisabled.data() + ZoneDisabled.size());
}

bool ZoneState::anyFlow() const
{
    return std::any_of(ZoneFlow.begin(), ZoneFlow.end(),
                       [](const auto& flows) { return any(flows.data() + 1, flows.data() + flows.size()); });
}

void ZoneState::clearFlows(int zone)
{
    auto& flows = ZoneFlow[checkedZone(zone)];
    std::fill(flows.begin() + 1, flows.end(), false);
}

void ZoneState::updateDisabledPanel(IndicatorPanels& panels) const
{
    if (anyZoneDisabled())
        panels.light(Indicator::Disabled);
    else
        panels.putOut(Indicator::Disabled);
}

void ZoneState::updateFlowPanel(IndicatorPanels& panels) const
{
    if (anyFlow())
        panels.light(Indicator::Flow);
    else
        panels.putOut(Indicator::Flow);
}

void ZoneState::reset(IndicatorPanels& panels)
{
    ZoneAlarm.fill(false);
    ZoneDisabled.fill(false);
    for (auto& flows : ZoneFlow)
        flows.fill(false);
    updateDisabledPanel(panels);
    updateFlowPanel(panels);
}

// A zone code on a row without a zone number changes no zone.
EventSounds ZoneState::apply(const ZoneEvent& e, bool reloading, IndicatorPanels& panels, const ZoneNamed& zoneNamed)
{
    using event::CodeClass;
    EventSounds sounds;
    if (event::isTroubleGroup(e.group)) {
        panels.light(Indicator::Trouble);
        sounds.trouble = !reloading;
    }
    switch (e.code.cls) {
    case CodeClass::Alarm:
        panels.light(Indicator::Alarm);
        sounds.alarm = !reloading;
        if (e.zone)
            ZoneAlarm[checkedZone(*e.zone)] = true;
        break;
    case CodeClass::SecondAlarm:
        sounds.alarm = true;
        break;
    case CodeClass::CardDisable:
        if (e.card != 0) {
            // Only the card's zones that the configuration names.
            for (const int z : {2 * e.card, 2 * e.card - 1})
                if (zoneNamed(z))
                    ZoneDisabled[checkedZone(z)] = true;
            updateDisabledPanel(panels);
            if (panels.isLit(Indicator::Flow)) {
                clearFlows(2 * e.card);
                clearFlows(2 * e.card - 1);
                updateFlowPanel(panels);
            }
        }
        break;
    case CodeClass::Restore:
        panels.putOut(Indicator::Trouble);
        if (!anyZoneInAlarm())
            panels.putOut(Indicator::Alarm);
        break;
    case CodeClass::ZoneDisable:
        if (e.zone)
            ZoneDisabled[checkedZone(*e.zone)] = true;
        updateDisabledPanel(panels);
        if (e.zone && panels.isLit(Indicator::Flow)) {
            clearFlows(*e.zone);
            updateFlowPanel(panels);
        }
        break;
    case CodeClass::ZoneEnable:
        if (e.zone)
            ZoneDisabled[checkedZone(*e.zone)] = false;
        updateDisabledPanel(panels);
        break;
    case CodeClass::AlarmClear:
        if (e.zone)
            ZoneAlarm[checkedZone(*e.zone)] = false;
        break;
    case CodeClass::FlowOn:
    case CodeClass::FlowOff:
        if (e.zone)
            ZoneFlow[checkedZone(*e.zone)][size_t(e.code.flowSwitch)] = e.code.cls == CodeClass::FlowOn;
        updateFlowPanel(panels);
        break;
    case CodeClass::Other:
        break;
    }
    return sounds;
}

} // namespace tarn
