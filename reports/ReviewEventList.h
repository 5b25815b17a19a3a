#pragma once
// The whole event history of the review window, held compactly: one packed
// 24-byte record per event, the event code (with its description, code
// group and row colour) kept once per code and referred to by index. Built
// once from the event list set; paging then reads it without asking the
// station again. No widgets.
#include "data/EventRecord.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace tarn {

class RecordSet;

struct ReviewEventCode {
    QString code;
    qint64 group = 0; // EventCodeGroupID; 0 when the set had none
    QString description;
    event::Rgb colour = event::black();
};

class ReviewEventList {
public:
    // One event as the window shows it. Null zone and null date are kept
    // as the sentinels below; null hundredths and sparks read as 0.
    struct Event {
        qint64 when;       // EventDate, naive seconds since 1970 (RecordSet's convention)
        qint32 sparks;     // SparkCount
        qint32 card;       // RackID x 6 + CardID
        qint32 zone;       // ZoneNumber
        quint16 code;      // index into codes()
        qint16 hundredths; // HundredthSecond
    };
    static_assert(sizeof(Event) == 24);
    static constexpr qint32 NoZone = std::numeric_limits<qint32>::min();
    static constexpr qint64 NoDate = std::numeric_limits<qint64>::min();

    ReviewEventList() = default;

    // The events of an event list set (columns by name: RackID, CardID,
    // EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount,
    // EventCodeGroupID), in the set's order. `describe` gives the
    // description of a code and is asked once per distinct code. Throws a
    // Failure when a column is missing or holds what cannot be a number.
    static ReviewEventList fromRecordSet(const RecordSet& rs, const std::function<QString(const QString&)>& describe);

    int count() const { return int(m_events.size()); }
    bool isEmpty() const { return m_events.empty(); }
    // Event i, 0 the oldest (the set's first row).
    const Event& at(int i) const { return m_events[size_t(i)]; }
    const ReviewEventCode& codeOf(const Event& e) const { return m_codes[e.code]; }
    const std::vector<ReviewEventCode>& codes() const { return m_codes; }

    // Bytes held for the events and their codes.
    size_t bytesHeld() const;

private:
    std::vector<Event> m_events;
    std::vector<ReviewEventCode> m_codes;
};

} // namespace tarn
