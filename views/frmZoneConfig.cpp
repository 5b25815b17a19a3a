#include "views/frmZoneConfig.h"

#include "config/ConfigDocument.h"
#include "views/ConfigValues.h"
#include "views/WindowParts.h"
#include "data/CBrandvaleServer.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarn {

using config::XmlDocument;
using config::XmlNode;

namespace {
QString valveDistance()
{
    return frmZoneConfig::tr("Sensor to Valve Distance:");
}
QString abortDistance()
{
    return frmZoneConfig::tr("Sensor to Abort Distance:");
}
} // namespace

frmZoneConfig::frmZoneConfig(MainWindow& main, QWidget* parent)
    : ConfigWindow(main, parent)
{
    setObjectName(QStringLiteral("frmZoneConfig"));
    setWindowTitle(tr("Zone Configuration"));
    buildControls();
}

// Defined here because the header only forward-declares XmlDocument, and the unique_ptr member
// needs the complete type to destroy it.
frmZoneConfig::~frmZoneConfig() = default;

void frmZoneConfig::buildControls()
{
    using namespace windowparts;
    auto* top = new QHBoxLayout;
    top->addWidget(label(this, "Label1", tr("Zone Number:")));
    cmbZoneID = new QComboBox(this);
    cmbZoneID->setObjectName(QStringLiteral("cmbZoneID"));
    cmbZoneID->setMinimumContentsLength(4);
    cmbZoneID->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    top->addWidget(cmbZoneID);
    top->addStretch();

    Frame1 = frame(this, "Frame1", tr("Zone Specific Information :"));
    auto* grid = new QGridLayout(Frame1);
    grid->setColumnStretch(1, 1);
    auto addRow = [&](int row, QLabel* caption, QLabel*& value, const char* name, const QString& placeholder) {
        grid->addWidget(caption, row, 0);
        value = valueLabel(Frame1, name, placeholder);
        grid->addWidget(value, row, 1);
    };
    addRow(0, label(Frame1, "Label2", tr("Description:   ")), lblDescription, "lblDescription", tr("Sander System"));
    Label3 = label(Frame1, "Label3", valveDistance());
    // Wide enough for either caption.
    Label3->setMinimumWidth(std::max(Label3->fontMetrics().horizontalAdvance(valveDistance()),
                                     Label3->fontMetrics().horizontalAdvance(abortDistance())));
    addRow(1, Label3, lblSensorToValveDistance, "lblSensorToValveDistance", tr("28.7 feet"));
    addRow(2, label(Frame1, "Label4", tr("Duct Temperture:")), lblTemperature, "lblTemperature", tr("110 F"));
    addRow(3, label(Frame1, "Label5", tr("Duct Velocity:")), lblVelocity, "lblVelocity", tr("5437 fpm"));
    addRow(4, label(Frame1, "Label6", tr("Duct Diameter:")), lblDiameter, "lblDiameter", tr("27 inches"));

    auto* lists = new QHBoxLayout;
    QGroupBox* frame2 = frame(this, "Frame2", tr("Sensors"));
    lstSensors = listBox(frame2, "lstSensors", 34, 6);
    (new QVBoxLayout(frame2))->addWidget(lstSensors);
    QGroupBox* frame3 = frame(this, "Frame3", tr("Valves"));
    lstValves = listBox(frame3, "lstValves", 34, 6);
    (new QVBoxLayout(frame3))->addWidget(lstValves);
    lists->addWidget(frame2);
    lists->addWidget(frame3);

    QPushButton* btnHelp = makeButton("btnHelp", tr("&Help"));
    QPushButton* btnOK = makeButton("btnOK", tr("OK"));
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnOK);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->addLayout(top);
    layout->addWidget(Frame1);
    layout->addLayout(lists, 1);
    placeBody(body, buttons);

    connect(cmbZoneID, &QComboBox::currentIndexChanged, this, [this] { cmbZoneID_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
}

void frmZoneConfig::Form_Load()
{
    try {
        m_doc = std::make_unique<XmlDocument>(QString());
        centreOnMainWindow();
        setWindowTitle(tr("Zone Configuration ->  ") + profileName());
        m_doc = std::make_unique<XmlDocument>(bvs.GetZoneConfig());
        windowparts::listZones(*cmbZoneID, m_zoneIds, m_doc->selectNodes(QStringLiteral("ZoneConfig/Cards/Card/Zones/Zone")),
                               [this](const XmlNode& zone) {
                                   return bvs.GetNumberFromID(zone.selectSingleNode(QStringLiteral("@zoneID")).text());
                               });
    } catch (const Failure& f) {
        showError(f.number(), f.description());
        return;
    }
    cmbZoneID_Click();
}

// Runs from a Qt signal as well as from Form_Load. An exception must not escape into Qt's event
// handling, so a Failure becomes a message here. m_zoneId is set before the fill, so shownZone()
// names the chosen zone even when filling it fails.
void frmZoneConfig::cmbZoneID_Click()
{
    try {
        m_zoneId = windowparts::chosenZone(*cmbZoneID, m_zoneIds);
        fillZone(m_zoneId);
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmZoneConfig::fillZone(const QString& zoneId)
{
    const QString base = QStringLiteral("ZoneConfig/Cards/Card/Zones/Zone[@zoneID='") + zoneId + QStringLiteral("']");
    auto textAt = [&](const QString& path) { return bvs.DecryptText(m_doc->selectSingleNode(base + path).text()); };

    lblDescription->setText(textAt(QStringLiteral("/Description/text()")));
    lblSensorToValveDistance->setText(textAt(QStringLiteral("/SensorToValveDistance/text()")));
    lblTemperature->setText(textAt(QStringLiteral("/DuctTemperature/text()")));
    lblVelocity->setText(textAt(QStringLiteral("/DuctVelocity/text()")));
    lblDiameter->setText(textAt(QStringLiteral("/DuctDiameter/text()")));

    lstSensors->clear();
    for (const XmlNode& sensor : m_doc->selectNodes(base + QStringLiteral("/SensorAreas/SensorArea/Sensors/Sensor"))) {
        const int area = config::digitAt(sensor.selectSingleNode(QStringLiteral("@sensorID")).text(), 26);
        const QString type = bvs.DecryptText(sensor.selectSingleNode(QStringLiteral("SensorType")).text());
        const QString description = bvs.DecryptText(sensor.selectSingleNode(QStringLiteral("SensorDescription")).text());
        lstSensors->addItem(QStringLiteral("SA") + QString::number(area) + QStringLiteral(": ") + description
                            + QStringLiteral(" - ") + type);
    }

    lstValves->clear();
    const std::vector<XmlNode> valves = m_doc->selectNodes(base + QStringLiteral("/Valves/Valve"));
    const bool noDistance = lblSensorToValveDistance->text() == QStringLiteral(" ");
    Label3->setText(valves.empty() && !noDistance ? abortDistance() : valveDistance());

    for (const XmlNode& valve : valves) {
        const QString name = bvs.DecryptText(valve.selectSingleNode(QStringLiteral("ValveName")).text());
        const QString description = bvs.DecryptText(valve.selectSingleNode(QStringLiteral("ValveDescription")).text());
        lstValves->addItem(name + QStringLiteral(": ") + description);
        const std::vector<XmlNode> switches = valve.selectNodes(QStringLiteral("FlowSwitches/FlowSwitch"));
        auto number = [](const XmlNode& flowSwitch) {
            return flowSwitch.selectSingleNode(QStringLiteral("@flowSwitchID")).text().right(1);
        };
        if (switches.size() == 1) {
            lstValves->addItem(tr("             with -->   Flow Switch ") + number(switches[0]));
        } else if (switches.size() == 2) {
            lstValves->addItem(tr("             with --> Flow Switch ") + number(switches[0])
                               + QStringLiteral(" & ") + number(switches[1]));
        }
    }
}

void frmZoneConfig::showError(long number, const QString& description)
{
    showErrorReport(tr("Zone Configuration"), number, description, false);
}

} // namespace tarn
