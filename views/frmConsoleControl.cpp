#include "views/frmConsoleControl.h"

#include "config/ConfigDocument.h"
#include "views/ConfigValues.h"
#include "views/WindowParts.h"
#include "data/CBrandvaleServer.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tarn {

using config::XmlDocument;
using config::XmlNode;
using namespace windowparts;

// "True" and "False" as the configuration stores them.
const QString frmConsoleControl::DayOnWord = QStringLiteral(u"z\u0153\u2122\u2030");
const QString frmConsoleControl::DayOffWord = QStringLiteral(u"h\u008D\u201A\u203A\u2030");

namespace {

// UseZoneMapping finds the day elements by these names, whereas PopulateForm reads them by
// position. The two agree only while the document lists the days Sunday first.
const char* const DayElements[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The leading "//" finds the relay's element at any depth of the document.
QString relayPath(int relay)
{
    return QStringLiteral("//Relay") + QString::number(relay);
}

// Relays count from 1 and their number indexes the control arrays directly, so 0 is refused as
// well as a number above Relays.
void checkRelay(int relay)
{
    if (relay < 1 || relay > frmConsoleControl::Relays)
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
}

} // namespace

frmConsoleControl::frmConsoleControl(MainWindow& main, QWidget* parent)
    : ConfigWindow(main, parent)
{
    setObjectName(QStringLiteral("frmConsoleControl"));
    setWindowTitle(tr("Console Control"));
    buildControls();
}

// Defined here because deleting the document held by m_doc needs the complete XmlDocument type.
frmConsoleControl::~frmConsoleControl() = default;

void frmConsoleControl::buildControls()
{
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // Every tab caption shown whole: the window is as wide as its tabs.
    SSTab1->setUsesScrollButtons(false);
    SSTab1->setElideMode(Qt::ElideNone);
    for (int relay = 1; relay <= Relays; ++relay)
        SSTab1->addTab(buildRelayTab(relay), tr("PGM Relay %1").arg(relay));
    SSTab1->addTab(buildSensorTab(), tr("&Sensor Auto Testing"));

    QPushButton* btnOK = makeButton("btnOK", tr("OK"));
    QPushButton* btnCancel = makeButton("btnCancel", tr("Cancel"));
    QPushButton* btnHelp = makeButton("btnHelp", tr("&Help"));
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(SSTab1, 1);
    placeBody(body, buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
}

QWidget* frmConsoleControl::buildRelayTab(int relay)
{
    auto* page = new QWidget;
    QGroupBox* schedule = frame(page, QString(), tr("Schedule Settings"));

    QGroupBox* activation = frame(schedule, QString(), tr("Activation Times:"));
    auto* times = new QGridLayout(activation);
    dtRelayOn[size_t(relay)] = timePicker(activation, indexed("dtRelayOn", relay), "  hh:mm tt");
    dtRelayOff[size_t(relay)] = timePicker(activation, indexed("dtRelayOff", relay), "  hh:mm tt");
    times->addWidget(label(activation, QString(), tr("Turn ON at:")), 0, 0);
    times->addWidget(dtRelayOn[size_t(relay)], 0, 1);
    times->addWidget(label(activation, QString(), tr("Turn OFF at:")), 1, 0);
    times->addWidget(dtRelayOff[size_t(relay)], 1, 1);
    times->setColumnStretch(2, 1);
    // A viewer: the schedule is shown, not edited; every control is still reached with Tab.
    for (QTimeEdit* picker : {dtRelayOn[size_t(relay)], dtRelayOff[size_t(relay)]})
        showReadOnly(*picker);

    auto* daysFrame = new DaysBox(schedule, QString(), tr("Days Enabled:"), "chkRelayDays", (relay - 1) * 7, 2, true);
    std::copy(daysFrame->days.begin(), daysFrame->days.end(), chkRelayDays.begin() + (relay - 1) * 7);

    auto* scheduleLayout = new QVBoxLayout(schedule);
    scheduleLayout->addWidget(activation);
    scheduleLayout->addWidget(daysFrame);
    scheduleLayout->addStretch();

    QGroupBox* mapping = frame(page, QString(), tr("Zone Mapping"));
    QListWidget* list = listBox(mapping, indexed("RelayMapping", relay), 28, 12);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    RelayMapping[size_t(relay)] = list;
    (new QVBoxLayout(mapping))->addWidget(list);

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(schedule);
    layout->addWidget(mapping, 1);
    return page;
}

QWidget* frmConsoleControl::buildSensorTab()
{
    auto* page = new QWidget;
    auto* frame4 = new TestingTimesBox(page, {"Frame4", tr("Sensor Testing Times:"), "dtSensorInterval", "Label6", tr("Sensors test every:"), "Label7", "Label8", "Label10"});
    dtSensorInterval = frame4->interval;
    dtStartTime = frame4->start;
    dtEndTime = frame4->end;
    for (QTimeEdit* picker : {dtSensorInterval, dtStartTime, dtEndTime})
        showReadOnly(*picker);

    auto* frame2 = new DaysBox(page, QStringLiteral("Frame2"), tr("Days Enabled:"), "chkSensorDaysEnabled", 0, 1, true);
    chkSensorDaysEnabled = frame2->days;

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(frame4, 1);
    layout->addWidget(frame2);
    return page;
}

void frmConsoleControl::Form_Load()
{
    try {
        centreOnMainWindow();
        setWindowTitle(tr("Console Control ->  ") + profileName());
    } catch (const Failure& f) {
        showError(f.number(), f.description());
        return;
    }
    for (QString& id : m_zoneIds)
        id.clear();
    PopulateForm(0);
}

void frmConsoleControl::PopulateForm(qint16 tab)
{
    try {
        m_doc = std::make_unique<XmlDocument>(bvs.GetConsoleControl());
        const XmlDocument zoneControl(bvs.GetZoneControl());

        for (const XmlNode& zone : zoneControl.selectNodes(QStringLiteral("ZoneControl/Cards/Card/Zones/Zone"))) {
            const QString id = zone.selectSingleNode(QStringLiteral("@zoneID")).text();
            const int number = bvs.GetNumberFromID(id);
            if (number < 0 || number > 96)
                throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
            m_zoneIds[size_t(number)] = id;
        }

        auto dayAt = [&](const XmlNode& schedule, int d) {
            const std::vector<XmlNode> children = schedule.childNodes();
            const XmlNode day = size_t(d) < children.size() ? children[size_t(d)] : XmlNode();
            return config::dayFlag(bvs.DecryptText(day.firstChild().text()));
        };
        auto timeAt = [&](const QString& path) {
            return config::timeOfDay(bvs.DecryptText(m_doc->selectSingleNode(path).firstChild().text()));
        };

        for (int r = 1; r <= Relays; ++r) {
            m_scheduledDay[size_t(r)] = false;
            const XmlNode schedule = m_doc->selectSingleNode(relayPath(r) + QStringLiteral("/RelayAutoTestingSchedule"));
            for (int d = 0; d < 7; ++d) {
                const bool on = dayAt(schedule, d);
                chkRelayDays[size_t(r - 1) * 7 + size_t(d)]->setChecked(on);
                if (on)
                    m_scheduledDay[size_t(r)] = true;
            }
            dtRelayOn[size_t(r)]->setTime(timeAt(relayPath(r) + QStringLiteral("/OnTime")));
            dtRelayOff[size_t(r)]->setTime(timeAt(relayPath(r) + QStringLiteral("/OffTime")));
        }

        const XmlNode sensorSchedule = m_doc->selectSingleNode(QStringLiteral("//SensorSection/SensorAutoTestingSchedule"));
        for (int d = 0; d < 7; ++d)
            chkSensorDaysEnabled[size_t(d)]->setChecked(dayAt(sensorSchedule, d));
        dtSensorInterval->setTime(timeAt(QStringLiteral("//SensorSection/SensorTestingInterval")));
        dtStartTime->setTime(timeAt(QStringLiteral("//SensorSection/SensorTestingStartTime")));
        dtEndTime->setTime(timeAt(QStringLiteral("//SensorSection/SensorTestingEndTime")));

        for (int n = 1; n <= 96; ++n) {
            if (m_zoneIds[size_t(n)].isEmpty())
                continue;
            const QString text = QStringLiteral("Z") + QString::number(n) + QLatin1Char(' ')
                + bvs.DecryptText(bvs.GetZoneName(n));
            for (int r = 1; r <= Relays; ++r) {
                auto* item = new QListWidgetItem(text);
                item->setData(Qt::UserRole, n);
                RelayMapping[size_t(r)]->addItem(item);
            }
        }

        for (int r = 1; r <= Relays; ++r) {
            m_mappedZone[size_t(r)] = false;
            QListWidget* list = RelayMapping[size_t(r)];
            const std::vector<XmlNode> mapped = m_doc->selectNodes(relayPath(r) + QStringLiteral("/MappedZones/Zone"));
            if (!mapped.empty()) {
                for (const XmlNode& zone : mapped) {
                    const int number = bvs.GetNumberFromID(config::firstAttributeValue(zone));
                    for (int i = 0; i < list->count(); ++i) {
                        QListWidgetItem* item = list->item(i);
                        if (item->data(Qt::UserRole).toInt() == number) {
                            item->setSelected(true);
                            m_mappedZone[size_t(r)] = true;
                        }
                    }
                }
            }
            list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }

        // Zone mapping only for a relay with mapped zones and no scheduled
        // day; a scheduled day wins over mapped zones.
        for (int r = 1; r <= Relays; ++r) {
            if (m_mappedZone[size_t(r)] && !m_scheduledDay[size_t(r)])
                UseZoneMapping(r);
            else
                UseSchedule(r);
        }

        SSTab1->setCurrentIndex(tab);
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

// Puts a relay on its schedule by removing its zone mapping. It throws for a bad relay number or
// when no document is loaded, and PopulateForm turns that into a report.
void frmConsoleControl::UseSchedule(int RelayNumber)
{
    checkRelay(RelayNumber);
    RelayMapping[size_t(RelayNumber)]->clearSelection();
    if (!m_doc)
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    const QString path = QStringLiteral("ConsoleControl/RelaySection/Relay") + QString::number(RelayNumber);
    XmlNode relay = m_doc->selectSingleNode(path);
    // Replacing the whole element by an empty one drops all its mapped zones at once and still
    // leaves a MappedZones element in the document.
    relay.removeChild(m_doc->selectSingleNode(path + QStringLiteral("/MappedZones")));
    relay.appendElement(QStringLiteral("MappedZones"));
}

void frmConsoleControl::UseZoneMapping(int RelayNumber)
{
    checkRelay(RelayNumber);
    for (int d = 0; d < 7; ++d)
        chkRelayDays[size_t(RelayNumber - 1) * 7 + size_t(d)]->setChecked(false);
    if (!m_doc)
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    const QString path = QStringLiteral("ConsoleControl/RelaySection/Relay") + QString::number(RelayNumber)
        + QStringLiteral("/RelayAutoTestingSchedule/");
    for (const char* day : DayElements)
        m_doc->selectSingleNode(path + QLatin1String(day)).firstChild().setText(DayOffWord);
}

void frmConsoleControl::showError(long number, const QString& description)
{
    showErrorReport(tr("Console Control"), number, description, true);
}

} // namespace tarn
