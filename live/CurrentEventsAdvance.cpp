// The event logic of the current events window: fetching the newest events,
// the zone state tables, the status bar panels, sounds and the hand-off to
// live printing.
#include "live/frmCurrentEvents.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/EventRecord.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SoundPlayer.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QTreeWidget>

#include <algorithm>

namespace tarn {

namespace {

// Status bar panels and the pictures of ImageList1 they show when lit.
constexpr int AlarmPanel = 1, FlowPanel = 2, TroublePanel = 3, DisabledPanel = 4;
constexpr int AlarmPicture = 12, FlowPicture = 14, TroublePicture = 9, DisabledPicture = 15;

const QString AlarmText = QStringLiteral("ALARM!");
const QString FlowText = QStringLiteral("FLOW");
const QString TroubleText = QStringLiteral("TROUBLE!");
const QString DisabledText = QStringLiteral("Zone Disabled");

int checkedZone(int zone)
{
    if (zone < 0 || zone > frmCurrentEvents::Zones)
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
    return zone;
}

} // namespace

void frmCurrentEvents::showError(const QString& text)
{
    m_main.platform().prompt->message(text, MsgIcon::None, MsgButtons::Ok, QString());
}

void frmCurrentEvents::Advance_Event()
{
    // A call with Reloading set is a reload, whatever count is left over.
    const int handed = m_main.state().NewEventCount();
    if (handed != 0)
        runAdvance(handed, Reloading ? NewRows::None : NewRows::All, 0);
    else
        runAdvance(m_main.state().VisibleRows(), NewRows::None, 0);
}

// Fetches the newest `count` events and processes them oldest first. Only
// events of a poll hand-over are live-printed: rows reloaded at opening, on
// a resize or a connection switch were printed when they arrived.
void frmCurrentEvents::runAdvance(int count, NewRows newRows, qint64 lastSeen)
{
    try {
        CBVDatabase& db = m_main.database();
        if (db.CurrentIndex == 0)
            return;
        EventRows = db.GetCurrentEvents(count);
        if (!EventRows || EventRows->RecordCount() == 0)
            return;
        const int idColumn = EventRows->requireColumn(QStringLiteral("BVEventID"));
        for (EventRows->MoveFirst(); !EventRows->isEOF(); EventRows->MoveNext()) {
            bool isNew = newRows == NewRows::All;
            if (newRows == NewRows::AboveLastSeen)
                isNew = EventRows->intValue(idColumn) > lastSeen;
            processRow(*EventRows, isNew);
        }
    } catch (const std::exception&) {
        showError(QStringLiteral("Error occured within Current Events!"));
    }
}

void frmCurrentEvents::processRow(RecordSet& rows, bool isNew)
{
    CBrandvaleServer& server = m_main.server();

    // Card and zone texts.
    const int card = event::cardNumber(int(rows.intValue(QStringLiteral("RackID"))),
                                       int(rows.intValue(QStringLiteral("CardID"))));
    QString cardText;
    QString zoneText;
    QString zoneNumberText;
    std::optional<int> zone;
    if (card == 0) {
        cardText = QStringLiteral("Sum");
        zoneText = QStringLiteral("N/A");
    } else if (rows.isNull(QStringLiteral("ZoneNumber"))) {
        cardText = QString::number(card);
        zoneText = QStringLiteral("%1 & %2").arg(2 * card - 1).arg(2 * card);
    } else {
        zone = int(rows.intValue(QStringLiteral("ZoneNumber")));
        cardText = QString::number(card);
        zoneText = QString::number(*zone) + QStringLiteral(" - ") + server.DecryptText(server.GetZoneName(*zone));
        zoneNumberText = QString::number(*zone);
    }

    const QString code = rows.text(QStringLiteral("EventCode"));
    const QString description = server.GetEventDescription(code);
    const int group = rows.isNull(QStringLiteral("EventCodeGroupID"))
        ? 0 : int(rows.intValue(QStringLiteral("EventCodeGroupID")));
    const bool trouble = event::isTroubleGroup(group);
    // A handed-over event of a reopened window sounds although the rows
    // before it are a reload.
    const bool quiet = Reloading && !isNew;
    SoundPlayer* sound = m_main.platform().sound;
    const bool soundsOn = m_main.state().SoundsEnabled() && sound;

    if (!Resizing) {
        if (trouble) {
            lightPanel(TroublePanel, TroublePicture, TroubleText);
            if (soundsOn && !quiet)
                sound->play(m_main.state().TroublePath());
        }
        if (code == QLatin1String("01")) {
            lightPanel(AlarmPanel, AlarmPicture, AlarmText);
            if (soundsOn && !quiet)
                sound->play(m_main.state().AlarmPath());
            setZoneAlarm(zone, true);
        } else if (code == QLatin1String("02")) {
            if (soundsOn)
                sound->play(m_main.state().AlarmPath());
        } else if (code == QLatin1String("04")) {
            if (cardText != QLatin1String("Sum")) {
                for (const int z : {2 * card, 2 * card - 1})
                    if (!server.GetZoneName(z).isEmpty())
                        ZoneDisabled[size_t(checkedZone(z))] = true;
                UpdateZoneIcon();
                if (m_main.panelText(FlowPanel) == FlowText) {
                    clearZoneFlows(2 * card);
                    clearZoneFlows(2 * card - 1);
                    UpdateFlowIcon();
                }
            }
        } else if (code == QLatin1String("05")) {
            darkPanel(TroublePanel);
            ZoneAlarm[0] = std::any_of(ZoneAlarm.begin() + 1, ZoneAlarm.end(), [](bool b) { return b; });
            if (!ZoneAlarm[0])
                darkPanel(AlarmPanel);
            ZoneAlarm[0] = false;
        } else if (code == QLatin1String("10")) {
            setZoneDisabled(zone, true);
            UpdateZoneIcon();
            if (zone && m_main.panelText(FlowPanel) == FlowText) {
                clearZoneFlows(*zone);
                UpdateFlowIcon();
            }
        } else if (code == QLatin1String("11")) {
            setZoneDisabled(zone, false);
            UpdateZoneIcon();
        } else if (code == QLatin1String("12") || code == QLatin1String("14") || code == QLatin1String("15")) {
            setZoneAlarm(zone, false);
        } else if (const int on = event::flowOnSwitch(code)) {
            setZoneFlow(zone, on, true);
            UpdateFlowIcon();
        } else if (const int off = event::flowOffSwitch(code)) {
            setZoneFlow(zone, off, false);
            UpdateFlowIcon();
        }
    }

    const event::Rgb rgb = event::rowColour(code, trouble);
    const QColor colour(rgb.red, rgb.green, rgb.blue);
    const QString dateTime = event::dateTimeText(rows.dateTime(QStringLiteral("EventDate")),
                                                 int(rows.intValue(QStringLiteral("HundredthSecond"))));
    const qint64 sparks = rows.isNull(QStringLiteral("SparkCount")) ? 0 : rows.intValue(QStringLiteral("SparkCount"));

    QStringList texts{cardText, zoneText, description, dateTime};
    if (sparks > 0)
        texts << QString::number(sparks);
    auto* item = new QTreeWidgetItem(texts);
    for (int column = 0; column < texts.size(); ++column)
        item->setForeground(column, colour);
    ListView1->addTopLevelItem(item);

    if (m_main.state().LivePrintEnabled() && isNew && !Resizing)
        m_main.PrintEvent(cardText, description, zoneNumberText, dateTime, qint16(sparks));

    if (ListView1->topLevelItemCount() > m_main.state().VisibleRows())
        delete ListView1->takeTopLevelItem(0);
}

// A zone code on a row without a zone number changes no zone.
void frmCurrentEvents::setZoneAlarm(std::optional<int> zone, bool value)
{
    if (zone)
        ZoneAlarm[size_t(checkedZone(*zone))] = value;
}

void frmCurrentEvents::setZoneDisabled(std::optional<int> zone, bool value)
{
    if (zone)
        ZoneDisabled[size_t(checkedZone(*zone))] = value;
}

void frmCurrentEvents::setZoneFlow(std::optional<int> zone, int flowSwitch, bool value)
{
    if (zone)
        ZoneFlow[size_t(checkedZone(*zone))][size_t(flowSwitch)] = value;
}

void frmCurrentEvents::clearZoneFlows(int zone)
{
    auto& flows = ZoneFlow[size_t(checkedZone(zone))];
    for (int k = 1; k <= FlowSwitches; ++k)
        flows[size_t(k)] = false;
}

void frmCurrentEvents::lightPanel(int panel, int picture, const QString& text)
{
    m_main.lightPanel(panel, picture, text);
}

void frmCurrentEvents::darkPanel(int panel)
{
    m_main.darkPanel(panel);
}

void frmCurrentEvents::UpdateZoneIcon()
{
    try {
        if (std::any_of(ZoneDisabled.begin() + 1, ZoneDisabled.end(), [](bool b) { return b; }))
            lightPanel(DisabledPanel, DisabledPicture, DisabledText);
        else
            darkPanel(DisabledPanel);
    } catch (const std::exception&) {
        showError(QStringLiteral("Error Current Events"));
    }
}

void frmCurrentEvents::UpdateFlowIcon()
{
    try {
        bool any = false;
        for (const auto& flows : ZoneFlow)
            for (int k = 1; k <= FlowSwitches; ++k)
                any = any || flows[size_t(k)];
        if (any)
            lightPanel(FlowPanel, FlowPicture, FlowText);
        else
            darkPanel(FlowPanel);
    } catch (const std::exception&) {
        showError(QStringLiteral("Error Current Events"));
    }
}

void frmCurrentEvents::InitializeVaribles()
{
    ZoneAlarm.fill(false);
    ZoneDisabled.fill(false);
    for (auto& flows : ZoneFlow)
        flows.fill(false);
    UpdateZoneIcon();
    UpdateFlowIcon();
}

} // namespace tarn
