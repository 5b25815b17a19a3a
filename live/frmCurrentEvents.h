#pragma once
// The current events window: the newest events of the profile in use, one
// coloured row each, as many as fit; and behind the list the per-zone state
// tables that light the main window's "ALARM!", "FLOW", "TROUBLE!" and
// "Zone Disabled" panels.
#include "data/RecordSet.h"

#include <QMdiSubWindow>
#include <QSize>
#include <array>
#include <optional>

class QTreeWidget;
class QFrame;

namespace tarn {

class MainWindow;

class frmCurrentEvents : public QMdiSubWindow {
    Q_OBJECT
public:
    static constexpr int Zones = 96;
    static constexpr int FlowSwitches = 4;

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
    std::array<bool, Zones + 1> ZoneAlarm{};
    std::array<bool, Zones + 1> ZoneDisabled{};
    std::array<std::array<bool, FlowSwitches + 1>, Zones + 1> ZoneFlow{}; // [zone][1..4]
    std::optional<RecordSet> EventRows;
    // Set by callers around a reload of the list: no alarm or trouble sound,
    // and no row counts as a new event to be live-printed.
    bool Reloading = false;

    // ---- operations ---------------------------------------------------------------------
    // Fetches the newest events (NewEventCount of them during a poll
    // hand-over, VisibleRows otherwise) and processes each.
    void Advance_Event();
    void UpdateZoneIcon();
    void InitializeVaribles();
    // Removes every row of the list.
    void clearList();

    QTreeWidget* list() const { return ListView1; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Which fetched rows are new events of a poll hand-over.
    enum class NewRows { None, All, AboveLastSeen };

    void UpdateFlowIcon();
    void runAdvance(int count, NewRows newRows, qint64 lastSeen);
    void processRow(RecordSet& rows, bool isNew);
    void setZoneAlarm(std::optional<int> zone, bool value);
    void setZoneDisabled(std::optional<int> zone, bool value);
    void setZoneFlow(std::optional<int> zone, int flowSwitch, bool value);
    void clearZoneFlows(int zone);
    void lightPanel(int panel, int picture, const QString& text);
    void darkPanel(int panel);
    bool layoutForSize();
    void reloadAfterResize();
    void selectRowAt(const QPoint& viewportPos);
    void showError(const QString& text);

    MainWindow& m_main;
    QTreeWidget* ListView1 = nullptr;
    QFrame* Picture1 = nullptr;
    bool Resizing = false;
    bool m_loaded = false;
    QSize m_laidOutSize;
};

} // namespace tarn
