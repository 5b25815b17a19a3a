#pragma once
// Forwards every event of every watched station, the profile in use and the
// others alike, to the plant: each step's new rows (CBrandvaleServer::
// stationReported) become ForwardedEvents in the outbox, and each station's
// state (normal, alarm, trouble, unreachable, fault, not answering) goes to
// the publisher, retained. No widgets: the watch service and the desktop
// program (with forwarding switched on) own one the same way.
//
// Nothing is lost. A station is known by its folder (CBVDatabase::
// stationKey), which stays the same across restarts and renamed profiles;
// its watch starts after the last event the outbox took of it (resumeAfter),
// so the events recorded while nobody forwarded are forwarded too. Events
// the outbox refuses (full) are read from the station again once it has
// room (rewindTo): until then the station's later events are not taken
// either, so each station's events go out once and in order.
#include "data/ShellHooks.h"
#include "watch/forward/Publisher.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>

namespace tarn {
class CBrandvaleServer;
class RecordSet;
struct StationReport;
} // namespace tarn

namespace tarn::forward {

class Forwarder : public QObject {
    Q_OBJECT
public:
    // A step reads at most this many new events of a station: a long backlog
    // arrives in parts, one per poll tick.
    static constexpr int EventsPerStep = 5000;

    Forwarder(Outbox& outbox, Publisher& publisher, QString prefix, QObject* parent = nullptr);
    ~Forwarder() override;

    // Takes the facade's steps and health changes from now on.
    void attach(CBrandvaleServer& server);

    // What the owner's ShellHooks answer (see there).
    std::optional<qint64> resumeAfter(const QString& station) const;
    std::optional<qint64> rewindTo(const QString& station) const;

    // Events taken into the outbox so far in this run (repeats not counted).
    qint64 forwarded() const { return m_forwarded; }

signals:
    // One line for the log.
    void logMessage(const QString& line);

private:
    using Health = ShellHooks::StationHealth;
    struct Station {
        QString key;
        QString identity; // what the outbox takes its events under
        QString profile;
        bool seen = false;        // a step has reported it
        bool unreachable = false; // its share or database does not answer
        Health health = Health::Working;
        StationState events = StationState::Normal; // what its events say
        std::optional<StationState> published;
        bool zonesRead = false;
        bool chinese = false;
        std::array<QString, 97> zoneNames;
    };

    void stepped(int slot, const StationReport& report);
    void healthChanged(int slot, Health health);
    Station& stationOf(int slot);
    void readZones(int slot, Station& station);
    void take(Station& station, const StationReport& report);
    void addRows(Station& station, const StationReport& report, const RecordSet& rows, std::vector<Outbox::Entry>& entries);
    void renew(Station& station, const StationReport& report);
    void publishState(Station& station);

    Outbox& m_outbox;
    Publisher& m_publisher;
    QString m_prefix;
    QPointer<CBrandvaleServer> m_server;
    std::array<Station, 7> m_stations;
    // Stations whose events after this number the outbox refused.
    QHash<QString, qint64> m_rewind;
    qint64 m_forwarded = 0;
};

} // namespace tarn::forward
