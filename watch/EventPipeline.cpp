// The live event pipeline: fetching the new events, handing each to the zone
// state (tables, indicators, sounds) and on to live printing and
// notifications, and giving the list the rows it keeps.
#include "watch/EventPipeline.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/EventRecord.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "platform/SoundPlayer.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace tarn {

namespace {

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
            cardText = QCoreApplication::translate("EventPipeline", "Sum");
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

    // `zoneName` gives a known zone's name as shown (decrypted).
    template <typename ZoneName>
    QString zoneText(ZoneName&& zoneName) const
    {
        if (event.card == 0)
            return QCoreApplication::translate("EventPipeline", "N/A");
        if (zoneNumberText.isEmpty())
            return QStringLiteral("%1 & %2").arg(2 * event.card - 1).arg(2 * event.card);
        if (!zoneKnown)
            return zoneNumberText;
        return zoneNumberText + QStringLiteral(" - ") + zoneName(*event.zone);
    }
};

template <typename ZoneName>
CurrentEventRow listRow(const FetchedEvent& e, const QString& description, ZoneName&& zoneName)
{
    CurrentEventRow row;
    row.card = e.cardText;
    row.zone = e.zoneText(zoneName);
    row.description = description;
    row.dateTime = e.dateTime;
    if (e.sparks > 0)
        row.sparks = QString::number(e.sparks);
    const event::Rgb rgb = event::rowColour(e.code, event::isTroubleGroup(e.event.group));
    row.colour = rgb;
    row.event = e.event;
    return row;
}

} // namespace

EventPipeline::EventPipeline(PipelineHost& host, PlatformServices& platform, QObject* parent)
    : QObject(parent), m_host(host), m_platform(platform)
{
    setObjectName(QStringLiteral("EventPipeline"));
}

EventPipeline::~EventPipeline() = default;

void EventPipeline::showError(const QString& text)
{
    if (m_platform.prompt)
        m_platform.prompt->message(text, MsgIcon::None, MsgButtons::Ok, QString());
}

void EventPipeline::advance(int count)
{
    if (count <= 0)
        return;
    // The settings the hand-over reads once per event (sounds, live
    // printing) come from one look at the settings file.
    std::optional<SettingsStore::OneLook> oneLook;
    if (m_platform.settings)
        oneLook.emplace(*m_platform.settings);
    try {
        CBVDatabase* db = m_host.databaseIfAny();
        if (!db)
            throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        if (db->CurrentIndex == 0)
            return;
        m_rows = db->GetCurrentEvents(count);
        if (!m_rows || m_rows->RecordCount() == 0)
            return;
    } catch (const std::exception&) {
        showError(tr("Error occured within Current Events!"));
        return;
    }
    processBatch(*m_rows, m_rows->RecordCount(), true);
}

void EventPipeline::reload(int handedOver)
{
    struct Flag {
        bool& on;
        explicit Flag(bool& flag) : on(flag) { on = true; }
        ~Flag() { on = false; }
    } flag(m_reloading);

    resetZones();
    const int stateRows = handedOver > 0 ? handedOver : std::max(m_host.shownRows(), 0);
    emit rowsDropped();
    try {
        CBVDatabase* db = m_host.databaseIfAny();
        if (!db)
            throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        if (db->CurrentIndex == 0)
            return;
        m_rows = db->GetCurrentEvents(std::max(stateRows, m_host.keptRows()));
        if (!m_rows)
            return;
        emit rowsOfStation(db->CurrentIndex, db->ProfilePath);
        if (m_rows->RecordCount() == 0)
            return;
    } catch (const std::exception&) {
        showError(tr("Error occured within Current Events!"));
        return;
    }
    processBatch(*m_rows, stateRows, false);
    emit reloaded();
}

void EventPipeline::resetZones()
{
    m_zones.reset(*this);
}

// Processes the fetched events oldest first. The newest `stateRows` go
// through the zone state and sounds, and (in a hand-over) are handed on;
// list rows are made only for the events the list can keep, and reach it in
// one batch. Rows of a reload were handed on when they arrived. Each row
// stands on its own: a row that cannot be read whole is shown and handed on
// with what can be read, the call's bad rows are reported in one box, and
// the rows after them go through as usual.
void EventPipeline::processBatch(RecordSet& rows, int stateRows, bool handedOver)
{
    CBrandvaleServer& server = m_host.server();
    const int total = rows.RecordCount();
    const int capacity = std::max({m_host.keptRows(), m_host.shownRows(), 0});
    const int stateFrom = std::max(total - stateRows, 0);
    const int keepFrom = std::max(total - capacity, 0);
    const int first = std::min(stateFrom, keepFrom);
    const bool sounds = m_host.soundsEnabled() && m_platform.sound;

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

    // Likewise the names of the zones met (decrypted once per batch); a name
    // that came out empty is asked again.
    QHash<int, QString> zoneNames;
    const auto zoneName = [&](int zone) {
        if (const auto it = zoneNames.constFind(zone); it != zoneNames.cend())
            return *it;
        const QString name = server.DecryptText(server.GetZoneName(zone));
        if (!name.isEmpty())
            zoneNames.insert(zone, name);
        return name;
    };

    std::vector<CurrentEventRow> batch;
    batch.reserve(size_t(total - keepFrom));
    bool badRows = false;
    int handed = 0;
    try {
        const EventColumns columns(rows);
        const auto zoneNamed = [&server](int zone) { return !server.GetZoneName(zone).isEmpty(); };
        for (int i = first; i < total; ++i) {
            rows.SetAbsolutePosition(i + 1);
            const FetchedEvent e(rows, columns, server);
            badRows = badRows || e.bad;
            const bool keep = i >= keepFrom;
            const bool affectsState = i >= stateFrom;
            const bool handOn = handedOver && affectsState;

            QString description;
            if (keep || handOn)
                description = describe(e.code);
            if (affectsState) {
                try {
                    const EventSounds wanted = m_zones.apply(e.event, !handedOver, *this, zoneNamed);
                    if (sounds)
                        playSounds(wanted);
                } catch (const std::exception&) {
                    badRows = true; // a card whose zones the installation cannot have
                }
            }
            if (keep || handOn) {
                CurrentEventRow row = listRow(e, description, zoneName);
                if (handOn) {
                    emit newEvent(NewEvent{row, e.zoneNumberText, e.sparks});
                    ++handed;
                }
                if (keep)
                    batch.push_back(std::move(row));
            }
        }
    } catch (const std::exception&) {
        badRows = true; // the rows lack a column the list needs
    }
    if (!batch.empty())
        emit rowsArrived(batch);
    if (badRows)
        reportBadRows(handedOver);
    if (handedOver)
        emit handOverDone(handed);
}

// The box of rows that could not be read whole. During a poll hand-over it
// does not wait for its answer, so the watch goes on.
void EventPipeline::reportBadRows(bool handedOver)
{
    const QString text = tr("Error occured within Current Events!");
    if (handedOver && m_platform.prompt)
        m_platform.prompt->notify(text, MsgIcon::None, QString());
    else
        showError(text);
}

// A new sound replaces one still playing.
void EventPipeline::playSounds(const EventSounds& sounds)
{
    SoundPlayer* player = m_platform.sound;
    if (sounds.trouble)
        player->play(m_host.troubleSound());
    if (sounds.alarm)
        player->play(m_host.alarmSound());
}

bool EventPipeline::isLit(Indicator panel) const
{
    return m_lit[size_t(panel)];
}

void EventPipeline::light(Indicator panel)
{
    if (std::exchange(m_lit[size_t(panel)], true))
        return; // a flood lights the same panel again and again
    emit indicatorChanged(panel, true);
}

void EventPipeline::putOut(Indicator panel)
{
    if (!std::exchange(m_lit[size_t(panel)], false))
        return;
    emit indicatorChanged(panel, false);
}

void EventPipeline::putOutAll()
{
    for (const Indicator panel : {Indicator::Alarm, Indicator::Flow, Indicator::Trouble, Indicator::Disabled})
        putOut(panel);
}

} // namespace tarn
