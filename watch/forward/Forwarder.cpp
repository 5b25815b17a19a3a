#include "watch/forward/Forwarder.h"

#include "config/TextScrambler.h"
#include "config/ZoneId.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/EventRecord.h"
#include "data/StationWatch.h"
#include "watch/forward/EventMessage.h"
#include "platform/Failure.h"

#include <QCoreApplication>

#include <vector>

namespace tarn::forward {

namespace {

// The columns of a step's rows, found once per step.
struct Columns {
    int id, rack, card, zone, code, group, date, hundredths, sparks;
    explicit Columns(const RecordSet& rows)
        : id(rows.requireColumn(QStringLiteral("BVEventID"))), rack(rows.requireColumn(QStringLiteral("RackID"))),
          card(rows.requireColumn(QStringLiteral("CardID"))), zone(rows.requireColumn(QStringLiteral("ZoneNumber"))),
          code(rows.requireColumn(QStringLiteral("EventCode"))), group(rows.columnIndex(QStringLiteral("EventCodeGroupID"))),
          date(rows.requireColumn(QStringLiteral("EventDate"))), hundredths(rows.requireColumn(QStringLiteral("HundredthSecond"))),
          sparks(rows.requireColumn(QStringLiteral("SparkCount")))
    {
    }
};

qint64 wholeAt(const RecordSet& rows, int row, int column)
{
    if (column < 0 || rows.isNullAt(row, column))
        return 0;
    try {
        return rows.intAt(row, column);
    } catch (const std::exception&) {
        return 0;
    }
}

// What an event's code says of its station: the same rule as the toolbar
// buttons of the profiles not in use.
std::optional<StationState> stateOfCode(const QString& code)
{
    if (code == QLatin1String(event::code::Alarm))
        return StationState::Alarm;
    if (event::inWideTroubleRange(event::codeValue(code)))
        return StationState::Trouble;
    if (code == QLatin1String(event::code::Restore))
        return StationState::Normal;
    return std::nullopt;
}

} // namespace

Forwarder::Forwarder(Outbox& outbox, Publisher& publisher, QString prefix, QObject* parent)
    : QObject(parent), m_outbox(outbox), m_publisher(publisher), m_prefix(std::move(prefix))
{
}

Forwarder::~Forwarder() = default;

void Forwarder::attach(CBrandvaleServer& server)
{
    m_server = &server;
    connect(&server, &CBrandvaleServer::stationReported, this, &Forwarder::stepped);
    connect(&server, &CBrandvaleServer::stationHealthChanged, this, &Forwarder::healthChanged);
}

std::optional<qint64> Forwarder::resumeAfter(const QString& station) const
{
    return m_outbox.lastTaken(m_outbox.identity(station));
}

std::optional<qint64> Forwarder::rewindTo(const QString& station) const
{
    const auto it = m_rewind.constFind(station);
    if (it == m_rewind.cend() || m_outbox.count() >= m_outbox.bound())
        return std::nullopt;
    return it.value();
}

Forwarder::Station& Forwarder::stationOf(int slot)
{
    Station& s = m_stations[size_t(slot)];
    const CBVDatabase* db = m_server ? m_server->Database.get() : nullptr;
    const QString key = db ? db->stationKey(slot) : QString();
    const QString profile = db ? db->profileName(slot) : QString();
    if (s.key != key) {
        s = Station{};
        s.identity = key.isEmpty() ? QString() : m_outbox.identity(key);
    }
    s.key = key;
    if (s.profile != profile) {
        // A renamed profile: its state goes to the topic of its new name.
        s.profile = profile;
        s.published.reset();
    }
    return s;
}

// The installation's zone names as its ZoneControl view gives them
// (scrambled, except in a Chinese installation).
void Forwarder::readZones(int slot, Station& s)
{
    s.zonesRead = true;
    s.zoneNames.fill(QString());
    const InstallationViews* installation = m_server && m_server->Database ? m_server->Database->installation(slot) : nullptr;
    if (!installation)
        return;
    const QString location = installation->customer.text.mid(installation->customer.text.indexOf(QLatin1Char('+')) + 1);
    s.chinese = location.endsWith(QLatin1String("China")) || location.endsWith(QLatin1String("CHINA"));
    const auto view = installation->views.constFind(QStringLiteral("ZoneControl.xsl"));
    if (view == installation->views.cend() || view->failed)
        return;
    try {
        const config::ZoneNames zones = config::zoneNamesOf(view->text);
        for (size_t number = 1; number < zones.names.size(); ++number) {
            const QString& name = zones.names[number];
            try {
                s.zoneNames[number] = s.chinese || name.isEmpty() ? name : config::unscramble(name);
            } catch (const Failure&) {
                s.zoneNames[number] = name;
            }
        }
    } catch (const Failure&) {
        // A view that cannot be read: the zones go without names.
    }
}

void Forwarder::stepped(int slot, const StationReport& report)
{
    if (slot < 1 || slot >= int(m_stations.size()))
        return;
    Station& s = stationOf(slot);
    if (s.key.isEmpty())
        return;
    s.seen = true;
    if (report.status == ProfileStatus::Unreachable)
        s.unreachable = true;
    else if (report.status == ProfileStatus::Reachable)
        s.unreachable = false;
    if (report.installationChanged || !s.zonesRead)
        readZones(slot, s);
    try {
        if (report.renumbered)
            renew(s, report);
        take(s, report);
    } catch (const Failure& f) {
        emit logMessage(QCoreApplication::translate("Forwarder", "The events of %1 (%2) could not be forwarded: %3")
                            .arg(s.profile, s.key, f.description()));
    }
    publishState(s);
}

// The station's database was replaced: what the old one held is gone, and
// the new one's events are taken under an identity of their own from where
// its watch goes on (its newest event when it was found).
void Forwarder::renew(Station& s, const StationReport& report)
{
    const qint64 after = report.readAfter >= 0 ? report.readAfter : report.lastSeen;
    s.identity = m_outbox.renewIdentity(s.key, after);
    m_rewind.remove(s.key);
    emit logMessage(QCoreApplication::translate("Forwarder", "The database of %1 (%2) was replaced (its event numbers went down): "
                                                             "its events after number %3 are forwarded, with message ids under %4.")
                        .arg(s.profile, s.key)
                        .arg(after)
                        .arg(s.identity));
}

void Forwarder::take(Station& s, const StationReport& report)
{
    const int n = report.replayed.RecordCount() + report.rows.RecordCount();
    if (n == 0)
        return;
    // Events past the ones the outbox refused wait until those are read again.
    const auto pending = m_rewind.constFind(s.key);
    if (pending != m_rewind.cend()) {
        if (report.readAfter < 0 || report.readAfter > pending.value())
            return;
        m_rewind.erase(pending);
    }
    std::vector<Outbox::Entry> entries;
    entries.reserve(size_t(n));
    // Events read again for the outbox first: they come before the new ones.
    addRows(s, report, report.replayed, entries);
    addRows(s, report, report.rows, entries);
    const std::optional<qint64> before = m_outbox.lastTaken(s.identity);
    const int taken = m_outbox.add(entries);
    const std::optional<qint64> after = m_outbox.lastTaken(s.identity);
    if (after && (!before || *after > *before))
        for (const Outbox::Entry& entry : entries)
            if (entry.number > before.value_or(-1) && entry.number <= *after)
                ++m_forwarded;
    if (taken < n) {
        // Full: the station's events from the first refused one are read
        // again once the outbox has room.
        m_rewind.insert(s.key, entries[size_t(taken)].number - 1);
    }
    if (taken > 0)
        m_publisher.outboxChanged();
}

void Forwarder::addRows(Station& s, const StationReport& report, const RecordSet& rows, std::vector<Outbox::Entry>& entries)
{
    const int n = rows.RecordCount();
    if (n == 0)
        return;
    const Columns c(rows);
    const QString topic = eventsTopic(m_prefix, s.profile);
    for (int r = 0; r < n; ++r) {
        ForwardedEvent e;
        e.station = s.identity;
        e.profile = s.profile;
        e.number = wholeAt(rows, r, c.id);
        e.code = rows.isNullAt(r, c.code) ? QString() : rows.textAt(r, c.code);
        e.group = int(wholeAt(rows, r, c.group));
        const auto d = report.descriptions.constFind(e.code);
        if (d == report.descriptions.cend() || !d->known) {
            e.description = QCoreApplication::translate("CBVDatabase", "Unknown event code ") + e.code;
        } else {
            e.description = d->english;
            if (!d->chinese.isEmpty() && d->chinese != d->english)
                e.chineseDescription = d->chinese;
        }
        e.card = event::cardNumber(int(wholeAt(rows, r, c.rack)), int(wholeAt(rows, r, c.card)));
        if (e.card != 0 && !rows.isNullAt(r, c.zone)) {
            const qint64 zone = wholeAt(rows, r, c.zone);
            e.zone = int(zone);
            if (zone >= 1 && zone <= 96)
                e.zoneName = s.zoneNames[size_t(zone)];
        }
        if (!rows.isNullAt(r, c.date)) {
            // The station's wall clock, as it wrote it.
            const QDateTime naive = QDateTime::fromSecsSinceEpoch(wholeAt(rows, r, c.date), Qt::UTC);
            e.when = naive;
            e.hundredths = int(wholeAt(rows, r, c.hundredths));
            // A station on a disk of this computer keeps this computer's clock.
            if (report.servedHere)
                e.utcOffsetSeconds = QDateTime(naive.date(), naive.time(), Qt::LocalTime).offsetFromUtc();
        }
        e.sparks = int(wholeAt(rows, r, c.sparks));
        if (const auto state = stateOfCode(e.code))
            s.events = *state;
        entries.push_back({s.identity, e.number, topic, eventMessage(e)});
    }
}

void Forwarder::healthChanged(int slot, Health health)
{
    if (slot < 1 || slot >= int(m_stations.size()))
        return;
    Station& s = stationOf(slot);
    if (s.key.isEmpty())
        return;
    s.health = health;
    if (s.seen || health == Health::NotAnswering)
        publishState(s);
}

void Forwarder::publishState(Station& s)
{
    StationState state = s.events;
    if (s.health == Health::NotAnswering)
        state = StationState::NotAnswering;
    else if (s.health == Health::Fault)
        state = StationState::Fault;
    else if (s.unreachable)
        state = StationState::Unreachable;
    if (s.published == state || s.profile.isEmpty())
        return;
    s.published = state;
    m_publisher.setState(s.profile, state);
}

} // namespace tarn::forward
