// The event logic of the current events window: fetching the newest events,
// handing each to the zone state (tables, status bar panels, sounds) and to
// live printing, and giving the model the rows that stay in the list.
#include "live/frmCurrentEvents.h"
#include "live/CurrentEventsModel.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/EventRecord.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SoundPlayer.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QHash>

#include <algorithm>

namespace tarn {

namespace {

// Status bar panels: the picture of ImageList1 and the text each shows lit.
struct PanelLook {
    int picture;
    QString text;
};

const PanelLook& lookOf(Indicator panel)
{
    static const PanelLook alarm{12, QStringLiteral("ALARM!")};
    static const PanelLook flow{14, QStringLiteral("FLOW")};
    static const PanelLook trouble{9, QStringLiteral("TROUBLE!")};
    static const PanelLook disabled{15, QStringLiteral("Zone Disabled")};
    switch (panel) {
    case Indicator::Alarm: return alarm;
    case Indicator::Flow: return flow;
    case Indicator::Trouble: return trouble;
    case Indicator::Disabled: break;
    }
    return disabled;
}

// Columns of a fetched row, found once per fetch.
struct EventColumns {
    int rack, card, zone, code, group, date, hundredths, sparks;

    explicit EventColumns(const RecordSet& rows)
        : rack(rows.requireColumn(QStringLiteral("RackID"))),
          card(rows.requireColumn(QStringLiteral("CardID"))),
          zone(rows.requireColumn(QStringLiteral("ZoneNumber"))),
          code(rows.requireColumn(QStringLiteral("EventCode"))),
          group(rows.requireColumn(QStringLiteral("EventCodeGroupID"))),
          date(rows.requireColumn(QStringLiteral("EventDate"))),
          hundredths(rows.requireColumn(QStringLiteral("HundredthSecond"))),
          sparks(rows.requireColumn(QStringLiteral("SparkCount")))
    {
    }
};

// One fetched event: what the zone state, the list and live printing need.
// A field that cannot be read (a zone the installation cannot have, a date
// that is no date) is left out and marks the event `bad`; the rest of it is
// shown, printed and counted all the same.
struct FetchedEvent {
    ZoneEvent event;
    QString code;
    QString cardText;
    QString zoneNumberText;
    QString dateTime;
    qint64 sparks = 0;
    bool zoneKnown = false; // the zone has a place in the zone tables
    bool bad = false;

    FetchedEvent(const RecordSet& rows, const EventColumns& c, CBrandvaleServer& server)
    {
        const auto whole = [&](int column) -> qint64 {
            try {
                if (!rows.isNull(column))
                    return rows.intValue(column);
            } catch (const std::exception&) {
            }
            bad = true;
            return 0;
        };
        const qint64 rack = whole(c.rack), card = whole(c.card);
        event.card = event::cardNumber(int(rack), int(card));
        if (event.card == 0) {
            cardText = QStringLiteral("Sum");
        } else {
            cardText = QString::number(event.card);
            if (!rows.isNull(c.zone)) {
                const qint64 z = whole(c.zone);
                zoneNumberText = QString::number(z);
                try {
                    if (z >= 0 && z <= 96) {
                        server.GetZoneName(int(z));
                        zoneKnown = true;
                    }
                } catch (const std::exception&) {
                }
                if (zoneKnown)
                    event.zone = int(z);
                else
                    bad = true; // a zone the installation cannot have: no zone state changes
            }
        }
        try {
            code = rows.text(c.code);
        } catch (const std::exception&) {
            bad = true;
        }
        event.code = event::classify(code);
        event.group = rows.isNull(c.group) ? 0 : int(whole(c.group));
        sparks = rows.isNull(c.sparks) ? 0 : whole(c.sparks);
        try {
            const int hundredths = rows.isNull(c.hundredths) ? 0 : int(rows.intValue(c.hundredths));
            dateTime = event::dateTimeTextFromNaive(rows.intValue(c.date), hundredths);
        } catch (const std::exception&) {
            bad = true; // shown without its time
        }
    }

    QString zoneText(CBrandvaleServer& server) const
    {
        if (event.card == 0)
            return QStringLiteral("N/A");
        if (zoneNumberText.isEmpty())
            return QStringLiteral("%1 & %2").arg(2 * event.card - 1).arg(2 * event.card);
        if (!zoneKnown)
            return zoneNumberText;
        return zoneNumberText + QStringLiteral(" - ") + server.DecryptText(server.GetZoneName(*event.zone));
    }
};

CurrentEventRow listRow(const FetchedEvent& e, const QString& description, CBrandvaleServer& server)
{
    CurrentEventRow row;
    row.card = e.cardText;
    row.zone = e.zoneText(server);
    row.description = description;
    row.dateTime = e.dateTime;
    if (e.sparks > 0)
        row.sparks = QString::number(e.sparks);
    const event::Rgb rgb = event::rowColour(e.code, event::isTroubleGroup(e.event.group));
    row.colour = QColor(rgb.red, rgb.green, rgb.blue);
    row.event = e.event;
    return row;
}

} // namespace

void frmCurrentEvents::showError(const QString& text)
{
    m_main.platform().prompt->message(text, MsgIcon::None, MsgButtons::Ok, QString());
}

void frmCurrentEvents::Advance_Event()
{
    const int handed = m_main.state().NewEventCount();
    // A call with Reloading set is a reload, whatever count is left over.
    if (handed != 0 && !Reloading)
        advanceNew(handed);
    else
        loadAfresh(handed != 0 ? handed : std::max<int>(m_main.state().VisibleRows(), 0), NewRows::None, 0);
}

void frmCurrentEvents::advanceNew(int count)
{
    try {
        CBVDatabase& db = m_main.database();
        if (db.CurrentIndex == 0)
            return;
        EventRows = db.GetCurrentEvents(count);
        if (!EventRows || EventRows->RecordCount() == 0)
            return;
    } catch (const std::exception&) {
        showError(QStringLiteral("Error occured within Current Events!"));
        return;
    }
    processBatch(*EventRows, EventRows->RecordCount(), NewRows::All, 0);
}

void frmCurrentEvents::loadAfresh(int stateRows, NewRows newRows, qint64 lastSeen)
{
    m_model->forget();
    try {
        CBVDatabase& db = m_main.database();
        if (db.CurrentIndex == 0)
            return;
        EventRows = db.GetCurrentEvents(std::max(stateRows, m_model->capacity()));
        if (!EventRows)
            return;
        m_model->holdStation(db.CurrentIndex, db.ProfilePath);
        if (EventRows->RecordCount() == 0)
            return;
    } catch (const std::exception&) {
        showError(QStringLiteral("Error occured within Current Events!"));
        return;
    }
    processBatch(*EventRows, stateRows, newRows, lastSeen);
    // A reload of an open window (a switch, a profile change): the layout
    // follows the new station's texts and the newest row is in view.
    if (!Resizing)
        fitToWindow();
}

// Processes the fetched events oldest first. The newest `stateRows` go
// through the zone state, sounds and (when new) live printing; list rows are
// made only for the events the model can keep, and reach it in one batch.
// Only events of a poll hand-over are live-printed: rows reloaded at opening
// or a connection switch were printed when they arrived. Each row stands on
// its own: a row that cannot be read whole is shown and printed with what
// can be read, the call's bad rows are reported in one box, and the rows
// after them go through as usual.
void frmCurrentEvents::processBatch(RecordSet& rows, int stateRows, NewRows newRows, qint64 lastSeen)
{
    CBrandvaleServer& server = m_main.server();
    const int total = rows.RecordCount();
    const int capacity = std::max(m_model->capacity(), std::max<int>(m_main.state().VisibleRows(), 0));
    const int stateFrom = std::max(total - stateRows, 0);
    const int keepFrom = std::max(total - capacity, 0);
    const int first = std::min(stateFrom, keepFrom);
    const bool sounds = soundsOn();

    // Descriptions found in this batch (the connection keeps the code table;
    // this spares the lookups). A code whose lookup failed is asked again.
    QHash<QString, QString> descriptions;
    const auto describe = [&](const QString& code) {
        if (const auto it = descriptions.constFind(code); it != descriptions.cend())
            return *it;
        const QString d = server.GetEventDescription(code);
        if (!d.isEmpty())
            descriptions.insert(code, d);
        return d;
    };

    std::vector<CurrentEventRow> batch;
    batch.reserve(size_t(total - keepFrom));
    bool badRows = false;
    try {
        const EventColumns columns(rows);
        const int idColumn = rows.requireColumn(QStringLiteral("BVEventID"));
        const auto zoneNamed = [&server](int zone) { return !server.GetZoneName(zone).isEmpty(); };
        for (int i = first; i < total; ++i) {
            rows.SetAbsolutePosition(i + 1);
            const FetchedEvent e(rows, columns, server);
            badRows = badRows || e.bad;
            const bool keep = i >= keepFrom;
            const bool affectsState = i >= stateFrom;
            bool isNew = newRows == NewRows::All;
            if (newRows == NewRows::AboveLastSeen) {
                try {
                    isNew = rows.intValue(idColumn) > lastSeen;
                } catch (const std::exception&) {
                    badRows = true;
                }
            }
            const bool print = m_main.state().LivePrintEnabled() && isNew && affectsState;

            QString description;
            if (keep || print)
                description = describe(e.code);
            if (affectsState) {
                try {
                    // A handed-over event of a reopened window sounds
                    // although the rows before it are a reload.
                    const EventSounds wanted = m_zones.apply(e.event, Reloading && !isNew, *this, zoneNamed);
                    if (sounds)
                        playSounds(wanted);
                } catch (const std::exception&) {
                    badRows = true; // a card whose zones the installation cannot have
                }
            }
            if (keep)
                batch.push_back(listRow(e, description, server));
            if (print)
                m_main.PrintEvent(e.cardText, description, e.zoneNumberText, e.dateTime, e.sparks);
        }
    } catch (const std::exception&) {
        badRows = true; // the rows lack a column the list needs
    }
    m_model->append(std::move(batch), m_main.state().VisibleRows());
    if (badRows)
        reportBadRows();
}

// The box of rows that could not be read whole. During a poll hand-over it
// does not wait for its answer, so the watch goes on.
void frmCurrentEvents::reportBadRows()
{
    const QString text = QStringLiteral("Error occured within Current Events!");
    if (m_main.state().NewEventCount() != 0 && !Reloading)
        m_main.platform().prompt->notify(text, MsgIcon::None, QString());
    else
        showError(text);
}

void frmCurrentEvents::replayHeld(int count)
{
    try {
        CBrandvaleServer& server = m_main.server();
        const auto zoneNamed = [&server](int zone) { return !server.GetZoneName(zone).isEmpty(); };
        const bool sounds = soundsOn();
        const int held = m_model->heldCount();
        for (int i = std::max(held - count, 0); i < held; ++i) {
            const EventSounds wanted = m_zones.apply(m_model->held(i).event, Reloading, *this, zoneNamed);
            if (sounds)
                playSounds(wanted);
        }
    } catch (const std::exception&) {
        showError(QStringLiteral("Error occured within Current Events!"));
    }
}

bool frmCurrentEvents::soundsOn() const
{
    return m_main.state().SoundsEnabled() && m_main.platform().sound;
}

// A new sound replaces one still playing.
void frmCurrentEvents::playSounds(const EventSounds& sounds)
{
    SoundPlayer* player = m_main.platform().sound;
    if (sounds.trouble)
        player->play(m_main.state().TroublePath());
    if (sounds.alarm)
        player->play(m_main.state().AlarmPath());
}

bool frmCurrentEvents::isLit(Indicator panel) const
{
    return m_main.panelText(int(panel)) == lookOf(panel).text;
}

void frmCurrentEvents::light(Indicator panel)
{
    const PanelLook& look = lookOf(panel);
    m_main.lightPanel(int(panel), look.picture, look.text);
}

void frmCurrentEvents::putOut(Indicator panel)
{
    m_main.darkPanel(int(panel));
}

void frmCurrentEvents::UpdateZoneIcon()
{
    try {
        m_zones.updateDisabledPanel(*this);
    } catch (const std::exception&) {
        showError(QStringLiteral("Error Current Events"));
    }
}

void frmCurrentEvents::UpdateFlowIcon()
{
    try {
        m_zones.updateFlowPanel(*this);
    } catch (const std::exception&) {
        showError(QStringLiteral("Error Current Events"));
    }
}

void frmCurrentEvents::InitializeVaribles()
{
    m_zones.reset(*this);
}

} // namespace tarn
