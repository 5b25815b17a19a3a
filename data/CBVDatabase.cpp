#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/ShellHooks.h"
#include "data/StationInbox.h"
#include "data/jet/JetStationStore.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/NetworkProbe.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTimer>

namespace tarn {

namespace {

// What a worker watches: the folder as listed, cleaned. (Resolving links
// would ask the file system, which a hung share never answers.)
QString folderKey(const QString& folder) { return QDir::cleanPath(folder); }
} // namespace

CBVDatabase::CBVDatabase(CBrandvaleServer& server, ShellHooks& shell, const PlatformServices& platform)
    : m_server(server), m_shell(shell), m_platform(platform), m_receiver(std::make_unique<QObject>()),
      m_inbox(std::make_shared<StationInbox>(m_receiver.get())), m_connectTimeout(platform.databaseTimeoutSeconds),
      m_commandTimeout(platform.databaseTimeoutSeconds)
{
    m_answerCheck = new QTimer(m_receiver.get());
    m_answerCheck->setSingleShot(true);
    m_answerCheck->setInterval(NotAnsweringAfterMs + 50);
    QObject::connect(m_answerCheck, &QTimer::timeout, m_receiver.get(), [this] {
        checkAnswering();
        if (anyOutstanding())
            m_answerCheck->start();
    });
    try {
        // 1. This computer's mask table: "EventMask" + the first Ethernet adapter's address.
        QByteArray mac = m_platform.network->ethernetAddress();
        mac = mac.left(6);
        while (mac.size() < 6)
            mac.append('\0');
        MaskTableName = QStringLiteral("EventMask") + QString::fromLatin1(mac.toHex().toUpper());

        // 2. The profile in use; 7 marks a store that never held one. A value
        // that is no whole number means no profile in use, and says so.
        const QString stored = m_platform.settings->read(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QStringLiteral("7"));
        bool ok = false;
        const int index = stored.trimmed().toInt(&ok);
        if (!ok) {
            reportBadIndex(stored);
            CurrentIndex = 0;
        } else if (index == 7) {
            m_platform.settings->write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QStringLiteral("0"));
            CurrentIndex = 0;
        } else {
            CurrentIndex = index;
        }
        // 3.
        MaxPing = 200;
        // 4.
        ConnectDatabase();
    } catch (const Failure& f) {
        ProcedureNumber = 0;
        showDatabaseError(0, f.number(), f.description());
    }
}

CBVDatabase::~CBVDatabase()
{
    // Requests still out end at their next step.
    for (const auto& weak : m_requestCancels)
        if (const auto cancel = weak.lock())
            cancel->store(true);
    m_inbox->close();
    m_receiver.reset();
    for (Slot& s : m_slots)
        s.station.reset();
    // Idle workers close their connections at once; one stuck on a share
    // is left to end by itself.
    m_stations.clear();
}

void CBVDatabase::showDatabaseError(int procedure, long number, const QString& description)
{
    ProcedureNumber = procedure;
    m_platform.prompt->message(QCoreApplication::translate("CBVDatabase", "There was an Error with Tarnwick DataBase!\r\nError# %1 Procedure# %2  %3")
                                   .arg(number)
                                   .arg(procedure)
                                   .arg(description),
                               MsgIcon::Exclamation);
}

// Said without waiting: at start the window, the menu and the poll begin
// all the same.
void CBVDatabase::reportBadIndex(const QString& stored)
{
    // It does not wait for its answer: the watch starts all the same.
    m_platform.prompt->notify(QCoreApplication::translate("CBVDatabase", "The setting CurrentConnection / CurrentIndex in %1 is \"%2\", which is not the "
                                                                         "number of a profile. No profile is in use; choose one in the Connections menu.")
                                  .arg(m_platform.settings->filePath(), stored),
                              MsgIcon::Exclamation);
}

QString CBVDatabase::password() const
{
    return m_platform.settings->read(QStringLiteral("Settings"), QStringLiteral("DatabasePassword"), QStringLiteral("kelp947"));
}

void CBVDatabase::noProfileInUse()
{
    ProfileName = QCoreApplication::translate("CBVDatabase", "No Profiles Selected");
    ProfilePath = m_platform.programFolder;
    CurrentIndex = 0;
    m_shell.ClearStatusBar();
}

// ---- stations -------------------------------------------------------------------

WatchedStation* CBVDatabase::stationAt(int slot) const
{
    if (slot < 1 || slot >= Slots)
        return nullptr;
    return m_slots[size_t(slot)].station.get();
}

// The station watching `key`: the one that watches it already (a profile
// moved to another slot keeps its worker, its connection and its last seen
// number; a stuck one is never doubled), or a new one.
std::shared_ptr<WatchedStation> CBVDatabase::stationFor(const QString& key, const QString& folder)
{
    for (const auto& station : m_stations)
        if (station->key() == key) {
            station->setRetired(false);
            return station;
        }
    StationSetup setup;
    setup.folder = folder;
    setup.maskTable = MaskTableName;
    setup.connectTimeoutSeconds = m_connectTimeout;
    setup.lockWaitMs = PollLockWaitMs;
    setup.knownLastSeen = knownLastSeen(key);
    setup.eventsPerStep = m_shell.eventsPerStep();
    auto station = std::make_shared<WatchedStation>(*m_platform.network, *m_platform.clock, m_inbox, key, std::move(setup),
                                                    [this](WatchedStation& s, StationReport& report) { stationAnswered(s, report); });
    station->onAsk([this] { startAnswerCheck(); });
    m_stations.push_back(station);
    return station;
}

// The last event seen of a folder by an earlier worker in this run, or
// where the owner wants its watch to start.
std::optional<qint64> CBVDatabase::knownLastSeen(const QString& key) const
{
    const auto known = m_lastSeenByFolder.constFind(key);
    if (known != m_lastSeenByFolder.cend())
        return known.value();
    return m_shell.resumeAfter(key);
}

QString CBVDatabase::stationKey(int slot) const
{
    return slot >= 1 && slot < Slots ? m_slots[size_t(slot)].key : QString();
}

QString CBVDatabase::profileName(int slot) const
{
    return slot >= 1 && slot < Slots ? m_slots[size_t(slot)].name : QString();
}

void CBVDatabase::forget(const WatchedStation& station)
{
    std::erase_if(m_stations, [&](const auto& s) { return s.get() == &station; });
}

// A station whose folder left the list ends once it has answered what it owes.
void CBVDatabase::retire(const std::shared_ptr<WatchedStation>& station)
{
    for (const Slot& s : m_slots)
        if (s.station == station)
            return;
    station->setRetired(true);
    if (!station->owesAnswer())
        forget(*station);
}

void CBVDatabase::ConnectDatabase()
{
    // The code page of Jet 3 texts, for the files the workers open from now on.
    setJetTextCodePage(jetTextCodePageFromText(m_platform.settings->read(QStringLiteral("Settings"), QStringLiteral("JetTextCodePage"))));

    // 1. The profile list; the profile in use. An index that names no
    // profile (a settings file changed by hand) means none is in use.
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    const qsizetype listed = profiles ? qMin<qsizetype>(profiles->size(), Slots - 1) : 0;
    if (CurrentIndex == 0) {
        noProfileInUse();
    } else if (CurrentIndex < 0 || CurrentIndex > listed) {
        reportBadIndex(QString::number(CurrentIndex));
        noProfileInUse();
    } else {
        ProfileName = profiles->at(CurrentIndex - 1).first;
        ProfilePath = profiles->at(CurrentIndex - 1).second;
    }

    // 2. Every listed profile is watched, whether a profile is in use or not,
    // so that its station can be tested and opened at once when one is.
    // Each slot's worker opens its database afresh; its host is found there.
    std::array<std::shared_ptr<WatchedStation>, Slots> before;
    for (int k = 1; k < Slots; ++k)
        before[size_t(k)] = m_slots[size_t(k)].station;
    for (int k = 1; k < Slots; ++k) {
        Slot& s = m_slots[size_t(k)];
        // What the main window shows of the slot stays until showHealth()
        // below, so that it follows when the slot watches another folder
        // (or none).
        if (k > int(listed)) {
            s.folder.clear();
            s.key.clear();
            s.name.clear();
            s.station.reset();
            continue;
        }
        const QString folder = profiles->at(k - 1).second;
        const QString key = folderKey(folder);
        s.station = stationFor(key, folder);
        if (s.key != key) {
            // Another folder now: what the slot knew of the old one goes, and
            // what was found of this one is found again by its setup.
            s.station->forgetFindings(knownLastSeen(key).value_or(-1));
            s.key = key;
        }
        s.folder = folder;
        s.name = profiles->at(k - 1).first;
    }
    for (int k = 1; k < Slots; ++k)
        if (before[size_t(k)])
            retire(before[size_t(k)]);
    for (int k = 1; k <= int(listed); ++k)
        m_slots[size_t(k)].station->setUp(k == CurrentIndex, password());
    // A stuck worker that moved to another slot is shown there as not
    // answering; a slot that now watches another folder (or none) shows
    // that folder's state.
    for (int k = 1; k < Slots; ++k)
        showHealth(k);
}

// Not answering is noticed even when no tick comes in time (a long polling
// rate): one timer while anything is owed.
void CBVDatabase::startAnswerCheck()
{
    if (!m_answerCheck->isActive())
        m_answerCheck->start();
}

// What a station's worker found: the station has taken in what it keeps;
// the facade shows it and hands new events over.
void CBVDatabase::stationAnswered(WatchedStation& station, StationReport& report)
{
    if (report.lastSeen >= 0)
        m_lastSeenByFolder.insert(station.key(), report.lastSeen);
    if (station.retired()) {
        if (!station.owesAnswer())
            forget(station);
        return;
    }
    int k = 1;
    while (k < Slots && m_slots[size_t(k)].station.get() != &station)
        ++k;
    if (k == Slots)
        return;
    // Boxes of the poll never hold it: they do not wait for their answer.
    for (const StationMessage& m : report.messages)
        m_platform.prompt->notify(m.text, m.icon);
    if (report.rows.RecordCount() > 0 && k == CurrentIndex)
        m_handOver = HandOver{report.rows.RecordCount(), report.rows};
    m_server.stationStepped(k, report);
    m_handOver.reset();
    showHealth(k);
}

void CBVDatabase::showHealth(int k)
{
    Slot& s = m_slots[size_t(k)];
    const StationHealth h = s.station ? s.station->health() : StationHealth::Working;
    if (h == s.shownHealth)
        return;
    s.shownHealth = h;
    m_shell.stationHealthChanged(k, h);
    emit m_server.stationHealthChanged(k, h);
}

// ---- polling ------------------------------------------------------------------------

std::optional<bool> CBVDatabase::echoStillWanted(int k, const QString& folder, const WatchedStation* station) const
{
    const Slot& s = m_slots[size_t(k)];
    if (CurrentIndex == 0 || s.station.get() != station || s.folder != folder || !m_server.NetworkAlive)
        return std::nullopt;
    // While the tick starts, the list it has just read holds; later the file
    // may have been changed by another program.
    if (!m_polling) {
        const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
        if (!profiles || k > profiles->size() || profiles->at(k - 1).second != folder)
            return std::nullopt;
    }
    return k == CurrentIndex;
}

void CBVDatabase::pollStations()
{
    checkAnswering();
    // Nothing to watch without a profile in use.
    if (CurrentIndex == 0)
        return;
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    const int count = profiles ? int(qMin<qsizetype>(profiles->size(), Slots - 1)) : 0;
    m_polling = true;
    const auto done = qScopeGuard([this] { m_polling = false; });
    for (int k = 1; k <= count; ++k) {
        const Slot& s = m_slots[size_t(k)];
        if (!s.station)
            continue;
        WatchedStation::PollRequest request;
        request.networkAlive = m_server.NetworkAlive;
        request.inUse = k == CurrentIndex;
        request.echoTimeoutMs = MaxPing;
        request.busyAfterMs = busyAfterMs;
        request.password = password();
        request.rewindTo = m_shell.rewindTo(s.key);
        request.stillWanted = [this, k, folder = s.folder, station = s.station.get()] { return echoStillWanted(k, folder, station); };
        s.station->poll(request);
    }
}

bool CBVDatabase::stepOutstanding(int slot) const
{
    const WatchedStation* station = m_slots.at(size_t(slot)).station.get();
    return station && station->owesAnswer();
}

bool CBVDatabase::anyOutstanding() const
{
    for (const auto& station : m_stations)
        if (station->busy() && !station->retired())
            return true;
    return false;
}

// A worker that has owed an answer for NotAnsweringAfterMs is stuck (a share
// that hangs): its station shows "not answering", said once per outage; it
// is asked nothing more until it answers, and nobody waits for it.
void CBVDatabase::checkAnswering()
{
    const QDateTime now = m_platform.clock->nowUtc();
    for (int k = 1; k < Slots; ++k) {
        Slot& s = m_slots[size_t(k)];
        if (!s.station || !s.station->becameStuck(now, NotAnsweringAfterMs))
            continue;
        m_server.stationNotAnswering(k);
        if (s.station->claimOutageNotice()) {
            const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
            const QString name = profiles && k <= profiles->size() ? profiles->at(k - 1).first : s.folder;
            m_platform.prompt->notify(QCoreApplication::translate("CBVDatabase",
                                                                  "The station of %1 (%2) is not answering: its folder does not respond.\r\n"
                                                                  "The other stations are watched as usual; its events are shown as soon "
                                                                  "as it answers again.")
                                          .arg(name, s.folder),
                                      MsgIcon::Exclamation);
        }
        showHealth(k);
    }
}

// ---- what the poll has seen -------------------------------------------------------------

qint64 CBVDatabase::NumberofEvents(int index) const
{
    const WatchedStation* station = m_slots.at(size_t(index)).station.get();
    return station ? station->lastSeen() : -1;
}

std::optional<RecordSet> CBVDatabase::GetCurrentEvents(int count)
{
    if (m_handOver && m_handOver->count == count && m_handOver->rows) {
        std::optional<RecordSet> rows = std::move(m_handOver->rows);
        m_handOver->rows.reset();
        return rows;
    }
    const WatchedStation* station = stationAt(CurrentIndex);
    if (!station)
        return std::nullopt;
    // The station in use has not been read (its database missing, locked or
    // unusable): the poll reports that, and there is nothing to list yet.
    if (station->recent().columnCount() == 0)
        return station->open() ? std::optional<RecordSet>(RecordSet(eventColumns(true))) : std::nullopt;
    return station->recent().newest(std::min(count, RecentEventsKept));
}

const InstallationViews* CBVDatabase::installation(int slot) const
{
    const WatchedStation* station = stationAt(slot);
    return station ? station->installation() : nullptr;
}

RecordSet CBVDatabase::seenEvents(int slot, int count) const
{
    const WatchedStation* station = stationAt(slot);
    if (!station || station->recent().columnCount() == 0)
        return RecordSet(eventColumns(true));
    return station->recent().newest(std::min(count, RecentEventsKept));
}

QString CBVDatabase::describeSeen(int slot, const QString& eventCode) const
{
    const WatchedStation* station = stationAt(slot);
    if (!station)
        return QString();
    const auto it = station->descriptions().constFind(eventCode);
    return it == station->descriptions().cend() || !it->known ? QString() : it->english;
}

bool CBVDatabase::connected(int slot) const
{
    const WatchedStation* station = m_slots.at(size_t(slot)).station.get();
    return station && station->open();
}

QString CBVDatabase::hostAddress(int slot) const
{
    const WatchedStation* station = m_slots.at(size_t(slot)).station.get();
    return station ? station->hostAddress() : QString();
}

QString CBVDatabase::sharePath(int slot) const
{
    const WatchedStation* station = m_slots.at(size_t(slot)).station.get();
    return station ? station->sharePath() : QString();
}

// ---- connections ------------------------------------------------------------------

QString CBVDatabase::DetermineRootPC(QString& path)
{
    return determineRootPC(*m_platform.network, path);
}

int CBVDatabase::Ping(const QString& address)
{
    return m_platform.network->ping(address, MaxPing, QByteArrayLiteral("Hello"));
}

void CBVDatabase::inspectConnection(int slot, const std::function<void(StationStore*)>& look)
{
    WatchedStation* station = m_slots.at(size_t(slot)).station.get();
    if (!station) {
        look(nullptr);
        return;
    }
    station->inspect(look);
}

// ---- codes -----------------------------------------------------------------

QString CBVDatabase::GetEventDescription(const QString& eventCode)
{
    const WatchedStation* station = stationAt(CurrentIndex);
    if (!station)
        return QString();
    const auto& descriptions = station->descriptions();
    const auto it = descriptions.constFind(eventCode);
    if (it == descriptions.cend())
        return station->codeTable() ? QCoreApplication::translate("CBVDatabase", "Unknown event code ") + eventCode : QString();
    if (!it->known)
        return QCoreApplication::translate("CBVDatabase", "Unknown event code ") + eventCode;
    return m_shell.chineseDescriptions() ? it->chinese : it->english;
}

} // namespace tarn
