#pragma once
// A realistic stream of station events: mostly flow switch activity,
// troubles and their restores, valve and sensor tests; now and then an
// alarm with sparks, followed by its clear and restore; zone and card
// disables with their enables; card-level events without a zone and
// summation-controller events (rack 0, card 0). Deterministic per seed.
#include <QList>
#include <QtGlobal>
#include <map>
#include <random>

namespace tarn::station {

struct GeneratedEvent {
    const char* code = "05";
    int rack = 0;
    int card = 0;
    int zone = 0; // 0: no zone (an event of a card as a whole)
    int sparks = 0;
    qint64 time = 0; // hundredths of a second since the start of the stream
};

class EventGenerator {
public:
    // Zones 1..zones exist; spontaneous events come on average every
    // `meanGapSeconds` seconds, follow-ups (restores, flow off, ...) later.
    EventGenerator(int zones, quint32 seed, int meanGapSeconds);

    GeneratedEvent next();

private:
    int uniform(int low, int high);
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    // Events come from zones the configuration names, as on a real station.
    int randomZone() { return m_configured.isEmpty() ? uniform(1, m_zones) : m_configured.at(uniform(0, int(m_configured.size()) - 1)); }
    GeneratedEvent zoneEvent(const char* code, int zone, int sparks = 0) const;
    GeneratedEvent cardEvent(const char* code, int zone) const;
    GeneratedEvent sumEvent(const char* code) const;
    void later(qint64 delayHundredths, GeneratedEvent e);
    GeneratedEvent startScenario();

    int m_zones;
    QList<int> m_configured;
    qint64 m_meanGap; // hundredths
    std::mt19937 m_random;
    qint64 m_now = 0;
    qint64 m_nextSpontaneous = 0;
    std::multimap<qint64, GeneratedEvent> m_pending;
};

// Rack and card (1..6 within the rack) of a zone number.
inline int rackOfZone(int zone) { return (zone - 1) / 12; }
inline int cardOfZone(int zone) { return ((zone - 1) / 2) % 6 + 1; }

} // namespace tarn::station
