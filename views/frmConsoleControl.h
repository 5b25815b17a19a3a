#pragma once
// The console control window: how the console drives its four PGM relays
// (by weekly schedule or by zone mapping) and its automatic sensor testing,
// read from the ConsoleControl and ZoneControl views and the facade's
// zone-name table. A viewer: it handles no event of its value controls and
// writes nothing; OK and Cancel both close it.
#include "views/ConfigWindow.h"

#include <QString>
#include <array>
#include <memory>

class QCheckBox;
class QListWidget;
class QTabWidget;
class QTimeEdit;

namespace tarn {

namespace config {
class XmlDocument;
}

class frmConsoleControl : public ConfigWindow {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 1001;
    static constexpr int Relays = 4;

    explicit frmConsoleControl(MainWindow& main, QWidget* parent = nullptr);
    ~frmConsoleControl() override;

    // Load: centres the window, sets the title, empties the zone-ID table
    // and fills the window on the first tab.
    void Form_Load();
    int helpTopic() const override { return HelpTopic; }

    // Reads both views and fills every tab, then brings `tab` to the front.
    // A failure anywhere stops the filling with the window's error report.
    void PopulateForm(qint16 tab);
    // Shows relay `RelayNumber` (1..4) in schedule mode: nothing selected in
    // its zone list, and no mapped zone in the window's document.
    void UseSchedule(int RelayNumber);
    // Shows the relay in zone-mapping mode: its seven day boxes clear, and
    // its days switched off in the window's document.
    void UseZoneMapping(int RelayNumber);

    // The window's ConsoleControl document as the window keeps it in line
    // with what it shows (never written anywhere); null before the load.
    const config::XmlDocument* document() const { return m_doc.get(); }

    // The scrambled day-flag words for a day switched on and off.
    static const QString DayOnWord;
    static const QString DayOffWord;

private:
    void buildControls();
    QWidget* buildRelayTab(int relay);
    QWidget* buildSensorTab();
    void showError(long number, const QString& description);

    QTabWidget* SSTab1 = nullptr;
    std::array<QTimeEdit*, Relays + 1> dtRelayOn{};      // 1..4
    std::array<QTimeEdit*, Relays + 1> dtRelayOff{};     // 1..4
    std::array<QCheckBox*, Relays * 7> chkRelayDays{};   // (relay - 1) * 7 + day
    std::array<QListWidget*, Relays + 1> RelayMapping{}; // 1..4
    QTimeEdit* dtSensorInterval = nullptr;
    QTimeEdit* dtStartTime = nullptr;
    QTimeEdit* dtEndTime = nullptr;
    std::array<QCheckBox*, 7> chkSensorDaysEnabled{};

    std::unique_ptr<config::XmlDocument> m_doc;
    std::array<QString, 97> m_zoneIds;
    std::array<bool, Relays + 1> m_scheduledDay{};
    std::array<bool, Relays + 1> m_mappedZone{};
};

} // namespace tarn
