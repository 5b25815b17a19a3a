#pragma once
// The zone configuration window: one zone at a time, its description,
// distances and duct values, its sensors with their sensor areas and its
// valves with their flow switches, read from the ZoneConfig view. Nothing
// can be edited or saved here.
#include "views/ConfigWindow.h"

#include <QString>
#include <array>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;

namespace tarn {

namespace config {
class XmlDocument;
}

class frmZoneConfig : public ConfigWindow {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 1048;

    explicit frmZoneConfig(MainWindow& main, QWidget* parent = nullptr);
    ~frmZoneConfig() override;

    // Load: centres the window, sets the title, reads the view, lists its
    // zones and shows the first.
    void Form_Load();
    int helpTopic() const override { return HelpTopic; }

    // Selection in the zone list: shows the zone of the selected entry.
    void cmbZoneID_Click();
    // The zone ID of the zone shown (empty before the first).
    QString shownZone() const { return m_zoneId; }

private:
    void buildControls();
    void fillZone(const QString& zoneId);
    void showError(long number, const QString& description);

    QComboBox* cmbZoneID = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblSensorToValveDistance = nullptr;
    QLabel* lblTemperature = nullptr;
    QLabel* lblVelocity = nullptr;
    QLabel* lblDiameter = nullptr;
    QListWidget* lstSensors = nullptr;
    QListWidget* lstValves = nullptr;

    std::unique_ptr<config::XmlDocument> m_doc;
    std::array<QString, 97> m_zoneIds;
    QString m_zoneId;
};

} // namespace tarn
