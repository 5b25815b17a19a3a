#pragma once
// The live event pipeline of the profile in use: at each poll hand-over it
// fetches the new events, reads and classifies each, applies it to the zone
// state, keeps the "ALARM!", "FLOW", "TROUBLE!" and "Zone Disabled"
// indicators, starts the alarm and trouble sounds, and hands every new event
// on (live printing, desktop notifications) and the rows a list keeps to the
// list. No widgets: the desktop program and a headless watch both own one;
// the windows only show what it says.
//
// Everything happens on the thread that owns the pipeline, one hand-over
// after another, so each event is handed on once and in order.
#include "data/EventRecord.h"
#include "data/RecordSet.h"
#include "watch/ZoneState.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tarn {

class CBVDatabase;
class CBrandvaleServer;
struct PlatformServices;

// One row of a live event list: the texts of its five columns, its colour and
// what it does to the zone state.
struct CurrentEventRow {
    // `sparks` is empty for no sparks.
    QString card, zone, description, dateTime, sparks;
    event::Rgb colour;
    ZoneEvent event;
};

// A new event of a hand-over as live printing and notifications take it.
struct NewEvent {
    CurrentEventRow row;
    // The zone as printed: its number alone (empty for a card event).
    QString zoneNumber;
    qint64 sparks = 0;
};

// What the pipeline reads of its owner each time it runs: the profile in use,
// its facade, and the owner's switches. The desktop program's main window
// answers from its shared state; a headless watch from its configuration.
class PipelineHost {
public:
    virtual ~PipelineHost() = default;
    // The database object of the facade, null when there is none.
    virtual CBVDatabase* databaseIfAny() const = 0;
    // The facade: zone names and event descriptions.
    virtual CBrandvaleServer& server() const = 0;
    virtual bool soundsEnabled() const = 0;
    virtual QString alarmSound() const = 0;
    virtual QString troubleSound() const = 0;
    // How many rows the list shows: a reload puts this many of the newest
    // events through the zone state.
    virtual int shownRows() const = 0;
    // How many rows the list keeps beyond those (for a resize): rows are made
    // only for the newest this many (or shownRows(), the larger) events.
    virtual int keptRows() const = 0;
};

class EventPipeline : public QObject, private IndicatorPanels {
    Q_OBJECT
public:
    static constexpr int Zones = ZoneState::Zones;
    static constexpr int FlowSwitches = ZoneState::FlowSwitches;

    EventPipeline(PipelineHost& host, PlatformServices& platform, QObject* parent = nullptr);
    ~EventPipeline() override;

    // A poll hand-over of `count` new events of the profile in use: each is
    // fetched, goes through the zone state, may sound, is handed on
    // (newEvent) and, when the list can keep it, becomes a row. A box that
    // says a row could not be read does not wait: the watch goes on.
    void advance(int count);
    // The list of the profile in use afresh (a switch, a profile change, its
    // station first read, its configuration read): zone tables back to
    // empty, the rows dropped, and the newest events loaded quietly (no
    // alarm or trouble sound, nothing handed on). `handedOver`, when not 0,
    // is a hand-over under way: that many newest events go through the zone
    // state instead of shownRows().
    void reload(int handedOver = 0);
    // Zone tables back to empty; "Zone Disabled" and "FLOW" follow them.
    void resetZones();

    // ---- zone state (element 0 is not a zone) -------------------------------------
    const ZoneState& zones() const { return m_zones; }
    const std::array<bool, Zones + 1>& ZoneAlarm() const { return m_zones.ZoneAlarm; }
    const std::array<bool, Zones + 1>& ZoneDisabled() const { return m_zones.ZoneDisabled; }
    const std::array<std::array<bool, FlowSwitches + 1>, Zones + 1>& ZoneFlow() const { return m_zones.ZoneFlow; }
    // The events last fetched (a hand-over's or a reload's).
    const std::optional<RecordSet>& EventRows() const { return m_rows; }
    // True while a reload runs.
    bool reloading() const { return m_reloading; }

    // ---- indicators ---------------------------------------------------------------
    // Lit while the panel shows its text. Anyone may put one out (the
    // operator clearing the status bar) or light one (an alarm that was
    // pending on another profile's button); the zone state then goes on
    // from there.
    bool isLit(Indicator panel) const override;
    void light(Indicator panel) override;
    void putOut(Indicator panel) override;
    void putOutAll();

signals:
    // An indicator went on or off.
    void indicatorChanged(tarn::Indicator panel, bool lit);
    // A new event of a hand-over, in order, once.
    void newEvent(const tarn::NewEvent& event);
    // A hand-over or a reload is done; `count` new events were handed on.
    void handOverDone(int count);
    // The rows of the profile in use, oldest first, to be appended to the list.
    void rowsArrived(const std::vector<tarn::CurrentEventRow>& rows);
    // A reload begins: the list's rows go.
    void rowsDropped();
    // The rows that follow are those of this profile slot and folder.
    void rowsOfStation(int slot, const QString& folder);
    // A reload is done (the list may fit itself to the new texts).
    void reloaded();

private:
    void processBatch(RecordSet& rows, int stateRows, bool handedOver);
    void playSounds(const EventSounds& sounds);
    void showError(const QString& text);
    void reportBadRows(bool handedOver);

    PipelineHost& m_host;
    PlatformServices& m_platform;
    ZoneState m_zones;
    std::array<bool, 5> m_lit{};
    std::optional<RecordSet> m_rows;
    bool m_reloading = false;
};

} // namespace tarn
