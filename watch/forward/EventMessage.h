#pragma once
// The message one event becomes on its way to the plant: a JSON object with
// the event's number, code, descriptions, class, zone, card, time, spark
// count and a message id that stays the same when the event is sent again,
// so that a consumer can drop a repeat.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tarn::forward {

struct ForwardedEvent {
    // The station's identity (stable across restarts and renamed profiles)
    // and the profile it is watched under.
    QString station;
    QString profile;
    qint64 number = 0; // BVEventID
    QString code;      // two hexadecimal digits as the station writes them
    int group = 0;     // EventCodeGroupID, 0 when the code has none
    QString description;
    QString chineseDescription; // empty when the station has none
    int card = 0;               // rack x 6 + card; 0 is the summation controller
    std::optional<int> zone;    // none for an event of a card as a whole
    QString zoneName;           // empty when the zone has no name
    // EventDate as the station wrote it (its own wall clock, no zone) and
    // its hundredths; the station's offset from UTC when it is known.
    QDateTime when;
    int hundredths = 0;
    std::optional<int> utcOffsetSeconds;
    int sparks = 0;
};

// "alarm", "trouble", "flow", "zone disabled" or "other". An alarm code wins,
// then a trouble group, then flow switches, then the disabling codes.
QString eventClass(const QString& code, int group);

// "<station>/<number>": the same event always has the same id.
QString messageId(const QString& station, qint64 number);

// "2026-03-01T08:15:02.07+01:00"; without the offset when it is unknown.
QString isoTime(const QDateTime& when, int hundredths, std::optional<int> utcOffsetSeconds);

// The JSON object of one event, compact, UTF-8.
QByteArray eventMessage(const ForwardedEvent& event);

} // namespace tarn::forward
