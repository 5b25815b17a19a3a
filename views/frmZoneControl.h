#pragma once
// The zone control window: for one zone at a time the automatic valve
// testing schedule (days, interval, daily window), the spray duration of a
// valve test and the secondary spark relay's spark and time thresholds,
// read from the ZoneControl and ZoneConfig views. A viewer: every value
// control is read-only, and OK and Cancel both just close it.
#include "views/ConfigWindow.h"

#include <QString>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimeEdit;

namespace tarn {

namespace config {
class XmlDocument;
}

class frmZoneControl : public ConfigWindow {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 1049;

    explicit frmZoneControl(MainWindow& main, QWidget* parent = nullptr);
    ~frmZoneControl() override;

    // Load: centres the window, sets the title, reads both views, lists the
    // zones of the ZoneControl view and shows the first.
    void Form_Load();
    int helpTopic() const override { return HelpTopic; }

    // Selection in the zone list: shows the zone of the selected entry.
    void cmbZoneID_Click();
    QString shownZone() const { return m_zoneId; }

private:
    void buildControls();
    QWidget* buildValvesTab();
    QWidget* buildRelaysTab();
    void fillZone(const QString& zoneId);
    void showError(long number, const QString& description);

    QComboBox* cmbZoneID = nullptr;
    QTabWidget* tabValves = nullptr;
    std::array<QLabel*, 2> lblDescription{};
    std::array<QCheckBox*, 7> chkDaysEnabled{};
    QTimeEdit* dtValveTestInterval = nullptr;
    QTimeEdit* dtStartTime = nullptr;
    QTimeEdit* dtEndTime = nullptr;
    QTimeEdit* dtSprayDuration = nullptr;
    QLineEdit* txtSparkThreshold = nullptr;
    QLineEdit* txtTimeThreshold = nullptr;

    std::unique_ptr<config::XmlDocument> m_control; // the ZoneControl view
    std::unique_ptr<config::XmlDocument> m_config;  // the ZoneConfig view
    std::array<QString, 97> m_zoneIds;
    QString m_zoneId;
};

} // namespace tarn
