/*
 * Simulates a station's event stream, one event for each call of next(), with times that never go
 * backwards. A random roll starts a scenario, whose first event is returned at once while its
 * consequences wait in m_pending, ordered by time. next() then hands out whichever is due first,
 * the earliest waiting event or a new scenario. Scenarios know nothing of each other, so several
 * can overlap on one zone. Every draw advances the one random engine, so adding or reordering
 * draws changes the rest of the stream for a given seed.
 */
#include "tools/station/EventGenerator.h"
#include "tools/station/Installation.h"

#include <algorithm>

namespace tarn::station {

namespace {
constexpr qint64 Second = 100;

template <size_t N>
const char* pick(const char* const (&codes)[N], int index)
{
    return codes[size_t(index) % N];
}
} // namespace

EventGenerator::EventGenerator(int zones, quint32 seed, int meanGapSeconds)
    : m_zones(std::clamp(zones, 0, 96)), m_meanGap(std::max(1, meanGapSeconds) * Second), m_random(seed)
{
    m_configured = configuredZones(m_zones);
}

int EventGenerator::uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

GeneratedEvent EventGenerator::zoneEvent(const char* code, int zone, int sparks) const
{
    GeneratedEvent e;
    e.code = code;
    // Racks count from 0 and cards from 1: zone 14 gives rack 13 / 12 = 1 and card (13 / 2) % 6 +
    // 1 = 1.
    e.rack = rackOfZone(zone);
    e.card = cardOfZone(zone);
    e.zone = zone;
    e.sparks = sparks;
    return e;
}

GeneratedEvent EventGenerator::cardEvent(const char* code, int zone) const
{
    GeneratedEvent e = zoneEvent(code, zone);
    e.zone = 0;
    return e;
}

GeneratedEvent EventGenerator::sumEvent(const char* code) const
{
    GeneratedEvent e;
    e.code = code;
    return e;
}

// Counts from m_now, which next() has already set to the time of the cause. Follow-ups with equal
// times stay in the order they were queued.
void EventGenerator::later(qint64 delayHundredths, GeneratedEvent e)
{
    // Follow-ups never share the hundredths of their cause exactly.
    e.time = m_now + std::max<qint64>(1, delayHundredths + uniform(0, 99));
    m_pending.emplace(e.time, e);
}

GeneratedEvent EventGenerator::next()
{
    // A tie goes to the waiting follow-up.
    if (!m_pending.empty() && m_pending.begin()->first <= m_nextSpontaneous) {
        const GeneratedEvent e = m_pending.begin()->second;
        m_pending.erase(m_pending.begin());
        m_now = e.time;
        return e;
    }
    // The clock moves before the scenario starts, because later() adds its delays to it.
    m_now = m_nextSpontaneous;
    GeneratedEvent e = startScenario();
    e.time = m_now;
    m_nextSpontaneous = m_now + 1 + uniform(0, int(2 * m_meanGap));
    return e;
}

GeneratedEvent EventGenerator::startScenario()
{
    static const char* const flowOn[] = {"1C", "1D", "1E", "1F"};
    static const char* const flowOff[] = {"18", "19", "1A", "1B"};
    static const char* const flowNoAlarm[] = {"44", "45", "46", "47"};
    static const char* const zoneTroubles[] = {"20", "21", "22", "24", "25", "28", "2A", "30", "60"};
    static const char* const sumTroubles[] = {"40", "41", "42", "50", "5F", "7E", "F0"};
    static const char* const clears[] = {"12", "14", "15"};

    int roll = uniform(1, 100);
    // Both values lead to branches that work without a zone: 50 to the troubles, where the m_zones
    // test rules out a card, and 85 to the operator messages.
    if (m_zones == 0)
        roll = roll <= 60 ? 50 : 85; // only summation-controller troubles and messages
    const int zone = m_zones > 0 ? randomZone() : 0;
    // One index serves the on and off tables, so the codes pair up: 1 gives "1D" and later "19".
    const int flowSwitch = chance(80) ? uniform(0, 1) : uniform(2, 3);

    if (roll <= 22) { // flow switch on, off a little later
        later(uniform(2, 40) * Second + uniform(0, 99), zoneEvent(flowOff[flowSwitch], zone));
        return zoneEvent(flowOn[flowSwitch], zone);
    }
    if (roll <= 25) { // flow without an alarm: a trouble of its own
        // With the jitter of later() the flow ends by 60.99 s, and the restore comes at 61 s or
        // after, so their order is fixed.
        later(uniform(5, 60) * Second, zoneEvent(flowOff[flowSwitch], zone));
        later(uniform(61, 300) * Second, zoneEvent("05", zone));
        return zoneEvent(flowNoAlarm[flowSwitch], zone);
    }
    if (roll <= 43) { // zone trouble, restored later
        later(uniform(60, 7200) * Second, zoneEvent("05", zone));
        return zoneEvent(pick(zoneTroubles, uniform(0, 8)), zone);
    }
    if (roll <= 53) { // summation-controller or card trouble
        if (m_zones > 0 && chance(30)) {
            later(uniform(30, 3600) * Second, cardEvent("05", zone));
            return cardEvent("43", zone);
        }
        later(uniform(30, 3600) * Second, sumEvent("05"));
        return sumEvent(pick(sumTroubles, uniform(0, 6)));
    }
    if (roll <= 58) { // alarm with sparks, usually spraying, cleared and restored
        const int sparks = chance(40) ? 1 : chance(67) ? uniform(2, 20)
                                                       : uniform(21, 900);
        qint64 t = uniform(10, 90);
        // The sparks counted while the alarm lasts, as the station reports
        // them at its end: an alarm's clear ("12", "14", "15") carries
        // the alarm's final spark count.
        int counted = sparks;
        if (chance(60)) {
            later(20, zoneEvent("1C", zone));
            later(uniform(5, 15) * Second, zoneEvent("18", zone));
        }
        if (chance(50)) {
            const int second = sparks + uniform(1, 50);
            later(t = uniform(100, 500), zoneEvent("02", zone, second));
            counted = std::max(counted, second);
        }
        if (chance(30)) {
            const int update = uniform(50, 5000);
            // The extra 100 hundredths or more exceed the jitter of at most 99, so "03" cannot
            // overtake "02". Its count is drawn independently and may be lower, hence the maximum
            // below.
            later(t + uniform(100, 1000), zoneEvent("03", zone, update));
            counted = std::max(counted, update);
        }
        // Everything queued above is due within 15.99 s, so a clear at 20 s or later ends the
        // alarm.
        const qint64 clearAt = uniform(20, 180) * Second;
        later(clearAt, zoneEvent(pick(clears, uniform(0, 2)), zone, counted));
        later(clearAt + uniform(1, 5) * Second, zoneEvent("05", zone));
        return zoneEvent("01", zone, sparks);
    }
    if (roll <= 63) { // zone disabled for maintenance
        later(uniform(300, 7200) * Second, zoneEvent("11", zone));
        return zoneEvent("10", zone);
    }
    if (roll <= 65) { // a whole card disabled
        later(uniform(600, 3600) * Second, cardEvent("06", zone));
        return cardEvent("04", zone);
    }
    if (roll <= 79) { // valve and sensor tests
        if (chance(50)) {
            later(uniform(5, 30) * Second, zoneEvent("82", zone));
            return zoneEvent("81", zone);
        }
        return zoneEvent("80", zone);
    }
    if (roll <= 89) { // operator and console messages
        const int which = uniform(0, 9);
        if (which < 6) {
            later(uniform(600, 28800) * Second, sumEvent("91"));
            return sumEvent("90");
        }
        return sumEvent(which < 9 ? "A0" : "C0");
    }
    // A restore on its own, with no trouble before it in this scenario.
    if (roll <= 97)
        return zoneEvent("05", zone);
    return zoneEvent("38", zone);
}

} // namespace tarn::station
