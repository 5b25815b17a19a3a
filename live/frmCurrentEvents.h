#pragma once
// The current events window: the newest events of the profile in use, one
// coloured row each, as many as fit; and behind the list the per-zone state
// tables that light the main window's "ALARM!", "FLOW", "TROUBLE!" and
// "Zone Disabled" panels. The rows live in a CurrentEventsModel that the
// main window keeps, so a resize or a reopened window shows them again
// without asking the station.
#include "data/RecordSet.h"
#include "live/ZoneState.h"

#include <QMdiSubWindow>
#include <QSize>
#include <array>
#include <optional>

class QTreeView;
class QFrame;

namespace tarn {

class MainWindow;
class CurrentEventsModel;
class CBrandvaleServer;
struct CurrentEventRow;

class frmCurrentEvents : public QMdiSubWindow, private IndicatorPanels {
    Q_OBJECT
    ZoneState m_zones; // first: the zone tables below refer to it

public:
    static constexpr int Zones = ZoneState::Zones;
    static constexpr int FlowSwitches = ZoneState::FlowSwitches;

    // The window is created by the main window, which adds it to its frame
    // and then runs Form_Load.
    explicit frmCurrentEvents(MainWindow& main);
    ~frmCurrentEvents() override;

    // Opening: columns, saved position and size, empty zone tables, and the
    // newest events loaded without sounds. `handedOver` is non-zero when the
    // window opens during a poll hand-over: those newest events are then new
    // (sounded and live-printed) and the rest are a quiet reload.
    void Form_Load(int handedOver = 0);

    // ---- zone state (element 0 is not a zone) --------------------------------------
    std::array<bool, Zones + 1>& ZoneAlarm = m_zones.ZoneAlarm;
    std::array<bool, Zones + 1>& ZoneDisabled = m_zones.ZoneDisabled;
    std::array<std::array<bool, FlowSwitches + 1>, Zones + 1>& ZoneFlow = m_zones.ZoneFlow; // [zone][1..4]
    std::optional<RecordSet> EventRows;
    // Set by callers around a reload of the list: no alarm or trouble sound,
    // and no row counts as a new event to be live-printed.
    bool Reloading = false;

    // ---- operations ---------------------------------------------------------------------
    // During a poll hand-over, fetches the NewEventCount new events and
    // processes each. Otherwise (a connection switch or a profile change)
    // loads the newest events of the profile in use afresh.
    void Advance_Event();
    void UpdateZoneIcon();
    void InitializeVaribles();
    // Removes every row of the list (a resize or reopening shows the newest
    // events again).
    void clearList();
    // After a load: the layout follows the loaded texts, the list shows as
    // many of the newest rows as fit, and the newest one is in view.
    void fitToWindow();

    QTreeView* list() const { return ListView1; }
    CurrentEventsModel* model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Which fetched rows are new events of a poll hand-over.
    enum class NewRows { None,
                         All,
                         AboveLastSeen };

    void UpdateFlowIcon();
    // Loads the newest events of the profile in use into an emptied model:
    // the newest `stateRows` of them go through the zone state, the older
    // ones the model holds are only shown.
    void loadAfresh(int stateRows, NewRows newRows, qint64 lastSeen);
    // Fetches and processes the `count` events of a poll hand-over.
    void advanceNew(int count);
    void processBatch(RecordSet& rows, int stateRows, NewRows newRows, qint64 lastSeen);
    // The newest `count` held rows go through the zone state again, as a reload.
    void replayHeld(int count);
    void playSounds(const EventSounds& sounds);
    bool soundsOn() const;
    // IndicatorPanels: the main window's status bar panels 1 to 4.
    bool isLit(Indicator panel) const override;
    void light(Indicator panel) override;
    void putOut(Indicator panel) override;
    bool layoutForSize();
    double fittingPointSize(double wanted, const std::array<int, 5>& widths) const;
    void fitRows();
    void refitShownRows();
    void followNewest(bool force);
    void reloadAfterResize();
    void selectRowAt(const QPoint& viewportPos);
    void showError(const QString& text);
    void reportBadRows();

    MainWindow& m_main;
    CurrentEventsModel* m_model = nullptr;
    QTreeView* ListView1 = nullptr;
    QFrame* Picture1 = nullptr;
    bool Resizing = false;
    bool m_loaded = false;
    // The list follows its newest row unless the user scrolled up.
    bool m_following = true;
    bool m_scrolling = false;
    QSize m_laidOutSize;
};

} // namespace tarn
