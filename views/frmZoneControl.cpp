#include "views/frmZoneControl.h"

#include "config/ConfigDocument.h"
#include "views/ConfigValues.h"
#include "views/WindowParts.h"
#include "data/CBrandvaleServer.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tarn {

using config::XmlDocument;
using config::XmlNode;
using namespace windowparts;

namespace {

// Draws the SVG at the screen's own resolution so that it stays sharp on scaled displays. At a
// ratio of 2 the pixmap has 128 x 192 pixels but still takes up 64 x 96 in the layout. The ratio
// is read once, when the tab is built.
QLabel* relayPicture(QWidget* parent)
{
    QSvgRenderer renderer(QStringLiteral(":/views/SparkRelay.svg"));
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap pixmap(QSize(64, 96) * ratio);
    // Set before the painter is opened, so that painting uses logical units and the 64 x 96
    // rectangle below covers the whole pixmap at whatever ratio applies.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the picture is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, 64, 96));
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    auto* picture = new QLabel(parent);
    picture->setPixmap(pixmap);
    picture->setAlignment(Qt::AlignCenter);
    return picture;
}

// The box is read-only but still enabled; a caller that wants it greyed out must disable it as
// well.
QLineEdit* thresholdBox(QWidget* parent, const char* name, const char* text)
{
    auto* box = new QLineEdit(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    // Room for six digits in the current font, plus 12 pixels for the frame and margins.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    return box;
}

} // namespace

frmZoneControl::frmZoneControl(MainWindow& main, QWidget* parent)
    : ConfigWindow(main, parent)
{
    setObjectName(QStringLiteral("frmZoneControl"));
    setWindowTitle(tr("Zone Control"));
    buildControls();
}

// Defined here, where XmlDocument is complete, because the unique_ptr members need its full type
// to destroy the documents.
frmZoneControl::~frmZoneControl() = default;

void frmZoneControl::buildControls()
{
    auto* top = new QHBoxLayout;
    top->addWidget(label(this, QStringLiteral("Label1"), tr("Zone Number:")));
    cmbZoneID = new QComboBox(this);
    cmbZoneID->setObjectName(QStringLiteral("cmbZoneID"));
    cmbZoneID->setMinimumContentsLength(4);
    cmbZoneID->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    top->addWidget(cmbZoneID);
    top->addStretch();

    tabValves = new QTabWidget(this);
    tabValves->setObjectName(QStringLiteral("tabValves"));
    // Every tab caption shown whole: the window is as wide as its tabs.
    tabValves->setUsesScrollButtons(false);
    tabValves->setElideMode(Qt::ElideNone);
    tabValves->addTab(buildValvesTab(), tr("Valves"));
    tabValves->addTab(buildRelaysTab(), tr("Relays"));

    QPushButton* btnHelp = makeButton("btnHelp", tr("&Help"));
    QPushButton* btnOK = makeButton("btnOK", tr("OK"));
    QPushButton* btnCancel = makeButton("btnCancel", tr("Cancel"));
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->addLayout(top);
    layout->addWidget(tabValves, 1);
    placeBody(body, buttons);

    connect(cmbZoneID, &QComboBox::currentIndexChanged, this, [this] { cmbZoneID_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
}

QWidget* frmZoneControl::buildValvesTab()
{
    auto* page = new QWidget;
    QGroupBox* frame1 = frame(page, indexed("Frame1", 0), tr("Zone Name"));
    lblDescription[0] = valueLabel(frame1, indexed("lblDescription", 0), QString());
    (new QVBoxLayout(frame1))->addWidget(lblDescription[0]);

    // A viewer: the day boxes show the schedule and take no input.
    auto* frame2 = new DaysBox(page, QStringLiteral("Frame2"), tr("Days Enabled"), "chkDaysEnabled", 0, 1, false);
    chkDaysEnabled = frame2->days;

    auto* frame3 = new TestingTimesBox(page, {"Frame3", tr("Valve Testing Times:"), "dtValveTestInterval", "Label8", tr("Valve Test Every:"), "Label6", "Label7", "Label2"});
    dtValveTestInterval = frame3->interval;
    dtStartTime = frame3->start;
    dtEndTime = frame3->end;

    QGroupBox* frame4 = frame(page, QStringLiteral("Frame4"), tr("Spray Duration"));
    auto* spray = new QHBoxLayout(frame4);
    dtSprayDuration = timePicker(frame4, QStringLiteral("dtSprayDuration"), "  ss");
    spray->addWidget(dtSprayDuration);
    spray->addWidget(label(frame4, QStringLiteral("Label3"), tr("Seconds")));
    spray->addStretch();
    for (QTimeEdit* picker : {dtValveTestInterval, dtStartTime, dtEndTime, dtSprayDuration}) {
        picker->setReadOnly(true);
        picker->setEnabled(false);
    }

    auto* right = new QVBoxLayout;
    right->addWidget(frame3);
    right->addWidget(frame4);
    auto* columns = new QHBoxLayout;
    columns->addWidget(frame2);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame1);
    layout->addLayout(columns, 1);
    return page;
}

QWidget* frmZoneControl::buildRelaysTab()
{
    auto* page = new QWidget;
    QGroupBox* frame1 = frame(page, indexed("Frame1", 1), tr("Zone Name"));
    lblDescription[1] = valueLabel(frame1, indexed("lblDescription", 1), QString());
    (new QVBoxLayout(frame1))->addWidget(lblDescription[1]);

    QGroupBox* frame5 = frame(page, QStringLiteral("Frame5"), tr("Spark and Time Threshold"));
    QGroupBox* frame6 = frame(frame5, QStringLiteral("Frame6"), "");
    auto* grid = new QGridLayout(frame6);
    grid->addWidget(label(frame6, QStringLiteral("Label4"), tr("Secondary Spark Relay activates at:")), 0, 0, 1, 4);
    grid->addWidget(label(frame6, QStringLiteral("Label5"), tr("Spark Threshold")), 1, 0, Qt::AlignHCenter);
    grid->addWidget(label(frame6, QStringLiteral("Label9"), tr("Time Threshold")), 1, 2, Qt::AlignHCenter);
    txtSparkThreshold = thresholdBox(frame6, "txtSparkThreshold", "0000");
    txtSparkThreshold->setEnabled(false);
    txtTimeThreshold = thresholdBox(frame6, "txtTimeThreshold", "");
    grid->addWidget(txtSparkThreshold, 2, 0, Qt::AlignHCenter);
    grid->addWidget(label(frame6, QStringLiteral("Label10"), tr("Sparks within")), 2, 1);
    grid->addWidget(txtTimeThreshold, 2, 2, Qt::AlignHCenter);
    grid->addWidget(label(frame6, QStringLiteral("Label14"), tr("Seconds")), 2, 3);
    QLabel* warning = label(frame6, QStringLiteral("Label11"), tr("Warning!"));
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    grid->addWidget(warning, 3, 0, 1, 4);
    QLabel* note = label(frame6, QStringLiteral("Label12"),
                         tr("The Secondary Relay will also activate with continuous valve activation. This is also based on "
                            "the Time Threshold. It should not be set less than 10 seconds."));
    note->setWordWrap(true);
    note->setMinimumWidth(note->fontMetrics().averageCharWidth() * 44);
    grid->addWidget(note, 4, 0, 1, 4);
    grid->setRowStretch(5, 1);

    auto* inner = new QHBoxLayout(frame5);
    inner->addWidget(relayPicture(frame5), 0, Qt::AlignTop);
    inner->addWidget(frame6, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame1);
    layout->addWidget(frame5, 1);
    return page;
}

void frmZoneControl::Form_Load()
{
    try {
        m_control = std::make_unique<XmlDocument>(QString());
        m_config = std::make_unique<XmlDocument>(QString());
        centreOnMainWindow();
        setWindowTitle(tr("Zone Control ->  ") + profileName());
        m_control = std::make_unique<XmlDocument>(bvs.GetZoneControl());
        m_config = std::make_unique<XmlDocument>(bvs.GetZoneConfig());
        windowparts::listZones(*cmbZoneID, m_zoneIds, m_control->selectNodes(QStringLiteral("ZoneControl/Cards/Card/Zones/Zone")),
                               [this](const XmlNode& zone) { return bvs.GetNumberFromID(config::firstAttributeValue(zone)); });
    } catch (const Failure& f) {
        showError(f.number(), f.description());
        return;
    }
    cmbZoneID_Click();
}

// Catches Failure here because the call can come from a Qt signal, which an exception must not
// pass through. The chosen ID is stored before the fill and stays stored if the fill fails.
void frmZoneControl::cmbZoneID_Click()
{
    try {
        m_zoneId = windowparts::chosenZone(*cmbZoneID, m_zoneIds);
        fillZone(m_zoneId);
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmZoneControl::fillZone(const QString& zoneId)
{
    const QString zc = QStringLiteral("ZoneControl/Cards/Card/Zones/Zone[@zoneID='") + zoneId + QStringLiteral("']");
    // Used only for the check below; no displayed value comes from ZoneConfig.
    const QString zcfg = QStringLiteral("ZoneConfig/Cards/Card/Zones/Zone[@zoneID='") + zoneId + QStringLiteral("']");
    auto textAt = [&](const QString& path) { return bvs.DecryptText(m_control->selectSingleNode(zc + path).text()); };

    // A zone the ZoneConfig view does not describe (or describes without
    // its Valves element) cannot be shown.
    (void)m_config->selectSingleNode(zcfg + QStringLiteral("/Valves")).childNodes();

    // No control has been changed before this point, so a zone rejected by the check above leaves
    // the previous zone's values intact. A Failure further down leaves the window partly refilled.
    for (QCheckBox* box : chkDaysEnabled)
        box->setEnabled(false);
    // Decrypted once and shown on both tabs, so the zone name stays visible whichever tab is in
    // front.
    const QString description = textAt(QStringLiteral("/Description/text()"));
    lblDescription[0]->setText(description);
    lblDescription[1]->setText(description);

    const XmlNode schedule = m_control->selectSingleNode(zc + QStringLiteral("/ValveSettings/ValveAutoTestingSchedule"));
    // The days are matched by position, not by element name, so the order of the child nodes
    // decides which box each one sets.
    const std::vector<XmlNode> days = schedule.childNodes();
    for (int d = 0; d < 7; ++d) {
        // Guards against a short schedule: with five child nodes, days 5 and 6 get an empty node
        // instead of an index past the end of the vector. Children after the seventh are not
        // looked at.
        const XmlNode day = size_t(d) < days.size() ? days[size_t(d)] : XmlNode();
        // The flag is the decrypted text of the day's first child, which dayFlag turns into a
        // checked state. A disabled box can still be set from code.
        chkDaysEnabled[size_t(d)]->setChecked(config::dayFlag(bvs.DecryptText(day.firstChild().text())));
    }

    dtValveTestInterval->setTime(config::timeOfDay(textAt(QStringLiteral("/ValveSettings/ValveTestingInterval/text()"))));
    dtStartTime->setTime(config::timeOfDay(textAt(QStringLiteral("/ValveSettings/ValveTestingStartTime/text()"))));
    dtEndTime->setTime(config::timeOfDay(textAt(QStringLiteral("/ValveSettings/ValveTestingEndTime/text()"))));
    // The duration is a count of seconds, not a clock time, so it goes into the seconds part of a
    // QTime: 5 becomes 00:00:05 and shows as 05. QTime accepts only 0 to 59 there.
    dtSprayDuration->setTime(QTime(0, 0, config::wholeSeconds(textAt(QStringLiteral("/ValveSettings/ValveSprayDuration/text()")))));

    // The thresholds are shown as the decrypted text, with no conversion to a number.
    txtSparkThreshold->setText(textAt(QStringLiteral("/RelaySettings/SparkThreshold/text()")));
    txtTimeThreshold->setText(textAt(QStringLiteral("/RelaySettings/TimeThreshold/text()")));

    // Repeats the state set when the tabs were built, so a refill always ends with these controls
    // disabled. The time threshold box is left out here, as it was there.
    for (QTimeEdit* picker : {dtValveTestInterval, dtStartTime, dtEndTime, dtSprayDuration})
        picker->setEnabled(false);
    txtSparkThreshold->setEnabled(false);
}

void frmZoneControl::showError(long number, const QString& description)
{
    showErrorReport(tr("Zone Control"), number, description, true);
}

} // namespace tarn
