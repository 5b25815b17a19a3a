#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/EventRecord.h"
#include "data/ShellHooks.h"
#include "data/StationWorker.h"
#include "data/jet/JetStationStore.h"
#include "platform/Failure.h"
#include "platform/Clock.h"
#include "platform/NetworkProbe.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace tarn {

namespace {
const QString kNoProfile = QStringLiteral("No Profiles Selected");
const QString kDatabaseFile = QStringLiteral("brandvale.mdb");
const QString kNotOpen = QStringLiteral("Operation is not allowed when the object is closed.");

// What a worker watches: the folder as listed, cleaned. (Resolving links
// would ask the file system, which a hung share never answers.)
QString folderKey(const QString& folder) { return QDir::cleanPath(folder); }
} // namespace

// The window thread's side of a station worker.
struct CBVDatabase::Link {
    quint64 id = 0;
    QString key;
    std::unique_ptr<StationWorker> worker;
    int outstanding = 0; // setups and steps asked, not yet answered
    QDateTime askedAt;   // when the oldest of them was asked
    bool notAnswering = false;
    bool notAnsweringSaid = false; // the outage's message shown (not answering, or the worker's fault)
    QDateTime workingSince;        // clean answers since, ending the outage after 30 s
    bool retired = false;          // its folder left the list; it ends once it answers
};

// Where the workers' reports go: the receiver lives on the window thread;
// once it is gone, nothing more is delivered.
struct CBVDatabase::Inbox {
    std::mutex mutex;
    QObject* receiver = nullptr;
    void deliver(std::function<void()> call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    }
};

CBVDatabase::CBVDatabase(CBrandvaleServer& server, ShellHooks& shell, const PlatformServices& platform)
    : m_server(server), m_shell(shell), m_platform(platform), m_receiver(std::make_unique<QObject>()),
      m_inbox(std::make_shared<Inbox>()), m_connectTimeout(platform.databaseTimeoutSeconds),
      m_commandTimeout(platform.databaseTimeoutSeconds)
{
    m_inbox->receiver = m_receiver.get();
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
    {
        std::lock_guard<std::mutex> lock(m_inbox->mutex);
        m_inbox->receiver = nullptr;
    }
    m_receiver.reset();
    for (Slot& s : m_slots)
        s.link.reset();
    // Idle workers close their connections at once; one stuck on a share
    // is left to end by itself.
    m_links.clear();
}

void CBVDatabase::showDatabaseError(int procedure, long number, const QString& description)
{
    ProcedureNumber = procedure;
    m_platform.prompt->message(QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# %1 Procedure# %2  %3")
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
    m_platform.prompt->notify(QStringLiteral("The setting CurrentConnection / CurrentIndex in %1 is \"%2\", which is not the "
                                             "number of a profile. No profile is in use; choose one in the Connections menu.")
                                  .arg(m_platform.settings->filePath(), stored),
                              MsgIcon::Exclamation);
}

QString CBVDatabase::password() const
{
    return m_platform.settings->read(QStringLiteral("Settings"), QStringLiteral("DatabasePassword"), QStringLiteral("kelp947"));
}

void CBVDatabase::setTimeouts(int connectSeconds, int commandSeconds)
{
    m_connectTimeout = connectSeconds;
    m_commandTimeout = commandSeconds;
}

void CBVDatabase::noProfileInUse()
{
    ProfileName = kNoProfile;
    ProfilePath = m_platform.programFolder;
    CurrentIndex = 0;
    m_shell.ClearStatusBar();
}

// ---- workers --------------------------------------------------------------------

// The worker watching `key`: the one that watches it already (a profile
// moved to another slot keeps its worker, its connection and its last seen
// number; a stuck one is never doubled), or a new one.
std::shared_ptr<CBVDatabase::Link> CBVDatabase::linkFor(const QString& key, const QString& folder)
{
    for (const auto& l : m_links)
        if (l->key == key) {
            l->retired = false;
            return l;
        }
    StationSetup setup;
    setup.folder = folder;
    setup.maskTable = MaskTableName;
    setup.password = password();
    setup.connectTimeoutSeconds = m_connectTimeout;
    setup.lockWaitMs = PollLockWaitMs;
    const auto known = m_lastSeenByFolder.constFind(key);
    if (known != m_lastSeenByFolder.cend())
        setup.knownLastSeen = known.value();
    auto link = std::make_shared<Link>();
    link->id = m_nextLinkId++;
    link->key = key;
    link->worker = std::make_unique<StationWorker>(*m_platform.network, std::move(setup));
    m_links.push_back(link);
    return link;
}

// A worker whose folder left the list ends once it has answered what it owes.
void CBVDatabase::retire(const std::shared_ptr<Link>& link)
{
    for (const Slot& s : m_slots)
        if (s.link == link)
            return;
    link->retired = true;
    if (link->outstanding == 0)
        m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void CBVDatabase::post(int slot, bool setup, std::optional<int> echoStatus)
{
    Slot& s = m_slots.at(size_t(slot));
    if (!s.link)
        return;
    Link& link = *s.link;
    if (link.outstanding == 0)
        link.askedAt = m_platform.clock->now();
    ++link.outstanding;
    const bool inUse = slot == CurrentIndex;
    const QDateTime now = m_platform.clock->now();
    const quint64 id = link.id;
    std::shared_ptr<Inbox> inbox = m_inbox;
    if (setup) {
        link.worker->post([inbox, id, inUse, now, this](StationWatch& w) {
            auto report = std::make_shared<StationReport>(w.setUp(inUse, now));
            inbox->deliver([this, id, report] { received(id, report); });
        });
    } else {
        StepRequest request;
        request.echoStatus = echoStatus;
        request.inUse = inUse;
        request.now = now;
        request.busyAfterMs = busyAfterMs;
        link.worker->post([inbox, id, request, this](StationWatch& w) {
            auto report = std::make_shared<StationReport>(w.step(request));
            inbox->deliver([this, id, report] { received(id, report); });
        });
    }
    // Not answering is noticed even when no tick comes in time (a long
    // polling rate): one timer while anything is owed.
    if (!m_answerCheck->isActive())
        m_answerCheck->start();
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
    std::array<std::shared_ptr<Link>, Slots> before;
    for (int k = 1; k < Slots; ++k)
        before[size_t(k)] = m_slots[size_t(k)].link;
    for (int k = 1; k < Slots; ++k) {
        Slot& s = m_slots[size_t(k)];
        // What the main window shows of the slot now, so that it follows
        // below when the slot watches another folder (or none).
        const StationHealth shown = s.shownHealth;
        if (k > int(listed)) {
            s = Slot{};
            s.shownHealth = shown;
            continue;
        }
        const QString folder = profiles->at(k - 1).second;
        const QString key = folderKey(folder);
        if (s.key != key) {
            // Another folder now: what was known of the old one goes.
            s = Slot{};
            s.shownHealth = shown;
            s.folder = folder;
            s.key = key;
            s.sharePath = folder;
            const auto known = m_lastSeenByFolder.constFind(key);
            s.lastSeen = known != m_lastSeenByFolder.cend() ? known.value() : -1;
        }
        s.folder = folder;
        s.link = linkFor(key, folder);
    }
    for (int k = 1; k < Slots; ++k)
        if (before[size_t(k)])
            retire(before[size_t(k)]);
    for (int k = 1; k <= int(listed); ++k)
        post(k, true, std::nullopt);
    // A stuck worker that moved to another slot is shown there as not
    // answering; a slot that now watches another folder (or none) shows
    // that folder's state.
    for (int k = 1; k < Slots; ++k)
        showHealth(k);
}

void CBVDatabase::received(quint64 linkId, const std::shared_ptr<StationReport>& report)
{
    std::shared_ptr<Link> link;
    for (const auto& l : m_links)
        if (l->id == linkId)
            link = l;
    if (!link)
        return;
    link->outstanding = std::max(link->outstanding - 1, 0);
    if (link->outstanding > 0)
        link->askedAt = m_platform.clock->now();
    link->notAnswering = false; // the health the report gives is shown below
    // The outage of a worker that did not answer ends once it has worked for
    // 30 s in a row.
    const QDateTime now = m_platform.clock->now();
    if (!report->clean) {
        link->workingSince = QDateTime();
    } else if (link->notAnsweringSaid) {
        if (!link->workingSince.isValid())
            link->workingSince = now;
        if (link->workingSince.msecsTo(now) >= StationWatch::OutageEndsAfterMs)
            link->notAnsweringSaid = false;
    }
    // One box per outage, whichever way the station failed: a fault the
    // worker says after its station stopped answering (or the other way
    // round) belongs to the same outage.
    if (!report->messages.isEmpty()) {
        if (link->notAnsweringSaid)
            report->messages.clear();
        link->notAnsweringSaid = true;
    }
    if (report->lastSeen >= 0)
        m_lastSeenByFolder.insert(link->key, report->lastSeen);
    if (link->retired) {
        if (link->outstanding == 0)
            m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
        return;
    }
    for (int k = 1; k < Slots; ++k)
        if (m_slots[size_t(k)].link == link) {
            applyReport(k, *report);
            return;
        }
}

void CBVDatabase::applyReport(int k, StationReport& report)
{
    Slot& s = m_slots[size_t(k)];
    s.hostAddress = report.hostAddress;
    s.sharePath = report.sharePath.isEmpty() ? s.folder : report.sharePath;
    s.open = report.open;
    if (report.installation) {
        s.installation = std::move(report.installation);
        report.installation.reset();
        report.installationChanged = true;
    }
    if (report.codeTable) {
        s.descriptions = report.descriptions;
        s.codeTable = true;
    } else {
        for (auto it = report.descriptions.cbegin(); it != report.descriptions.cend(); ++it)
            s.descriptions.insert(it.key(), it.value());
    }
    if (report.recent) {
        report.firstRead = s.recent.columnCount() == 0;
        s.recent = std::move(*report.recent);
        report.recent.reset();
    }
    if (report.rows.RecordCount() > 0) {
        if (s.recent.columnCount() == 0) {
            s.recent = report.rows;
        } else {
            try {
                s.recent.appendRows(report.rows);
            } catch (const Failure&) {
                s.recent = report.rows;
            }
        }
        // Trimmed now and then, not at every tick: readers take the newest.
        if (s.recent.RecordCount() > 2 * RecentEventsKept)
            s.recent.keepLast(RecentEventsKept);
    }
    // Boxes of the poll never hold it: they do not wait for their answer.
    for (const StationMessage& m : report.messages)
        m_platform.prompt->notify(m.text, m.icon);
    s.reportedHealth = report.health;

    // The facade shows what the step found and hands new events over.
    if (report.rows.RecordCount() > 0 && k == CurrentIndex)
        m_handOver = HandOver{report.rows.RecordCount(), report.rows};
    s.lastSeen = report.lastSeen;
    m_server.stationStepped(k, report);
    m_handOver.reset();
    showHealth(k);
}

void CBVDatabase::showHealth(int k)
{
    Slot& s = m_slots[size_t(k)];
    StationHealth h = s.reportedHealth;
    if (s.link && s.link->notAnswering)
        h = StationHealth::NotAnswering;
    if (h == s.shownHealth)
        return;
    s.shownHealth = h;
    m_shell.stationHealthChanged(k, h);
}

void CBVDatabase::startEcho(int index, QObject* context, std::function<void(int)> done)
{
    m_platform.network->startEcho(m_slots.at(size_t(index)).hostAddress, MaxPing, QByteArrayLiteral("Hello"), context,
                                  std::move(done));
}

void CBVDatabase::startStep(int slot, std::optional<int> echoStatus)
{
    if (slot < 1 || slot >= Slots)
        return;
    post(slot, false, echoStatus);
}

bool CBVDatabase::stepOutstanding(int slot) const
{
    const auto& link = m_slots.at(size_t(slot)).link;
    return link && link->outstanding > 0;
}

bool CBVDatabase::anyOutstanding() const
{
    for (const auto& l : m_links)
        if (l->outstanding > 0 && !l->retired)
            return true;
    return false;
}

// A worker that has owed an answer for NotAnsweringAfterMs is stuck (a share
// that hangs): its station shows "not answering", said once per outage; it
// is asked nothing more until it answers, and nobody waits for it.
void CBVDatabase::checkAnswering()
{
    const QDateTime now = m_platform.clock->now();
    for (int k = 1; k < Slots; ++k) {
        Slot& s = m_slots[size_t(k)];
        if (!s.link || s.link->outstanding == 0 || s.link->notAnswering)
            continue;
        if (s.link->askedAt.msecsTo(now) < NotAnsweringAfterMs)
            continue;
        s.link->notAnswering = true;
        s.link->workingSince = QDateTime();
        m_server.stationNotAnswering(k);
        if (!s.link->notAnsweringSaid) {
            s.link->notAnsweringSaid = true;
            const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
            const QString name = profiles && k <= profiles->size() ? profiles->at(k - 1).first : s.folder;
            m_platform.prompt->notify(QStringLiteral("The station of %1 (%2) is not answering: its folder does not respond.\r\n"
                                                     "The other stations are watched as usual; its events are shown as soon "
                                                     "as it answers again.")
                                          .arg(name, s.folder),
                                      MsgIcon::Exclamation);
        }
        showHealth(k);
    }
}

qint64 CBVDatabase::NumberofEvents(int index) const
{
    return m_slots.at(size_t(index)).lastSeen;
}

std::optional<RecordSet> CBVDatabase::GetCurrentEvents(int count)
{
    if (m_handOver && m_handOver->count == count && m_handOver->rows) {
        std::optional<RecordSet> rows = std::move(m_handOver->rows);
        m_handOver->rows.reset();
        return rows;
    }
    if (CurrentIndex < 1 || CurrentIndex >= Slots)
        return std::nullopt;
    const Slot& s = m_slots[size_t(CurrentIndex)];
    // The station in use has not been read (its database missing, locked or
    // unusable): the poll reports that, and there is nothing to list yet.
    if (s.recent.columnCount() == 0)
        return s.open ? std::optional<RecordSet>(RecordSet(eventColumns(true))) : std::nullopt;
    return s.recent.newest(std::min(count, RecentEventsKept));
}

const InstallationViews* CBVDatabase::installation(int slot) const
{
    if (slot < 1 || slot >= Slots || !m_slots[size_t(slot)].installation)
        return nullptr;
    return &*m_slots[size_t(slot)].installation;
}

RecordSet CBVDatabase::seenEvents(int slot, int count) const
{
    if (slot < 1 || slot >= Slots || m_slots[size_t(slot)].recent.columnCount() == 0)
        return RecordSet(eventColumns(true));
    return m_slots[size_t(slot)].recent.newest(std::min(count, RecentEventsKept));
}

QString CBVDatabase::describeSeen(int slot, const QString& eventCode) const
{
    if (slot < 1 || slot >= Slots)
        return QString();
    const auto& descriptions = m_slots[size_t(slot)].descriptions;
    const auto it = descriptions.constFind(eventCode);
    return it == descriptions.cend() || !it->known ? QString() : it->english;
}

// ---- connections ------------------------------------------------------------------

// A test of the profile's database on demand: it opens it on a thread of
// its own, while the main window waits without holding the poll.
int CBVDatabase::checkConnection(const QString& testPath)
{
    const QString folder = testPath;
    const QString pw = password();
    const int timeout = qMin(5, m_connectTimeout);
    using Outcome = std::pair<int, QString>;
    const std::optional<Outcome> outcome = offWindowThread<Outcome>(QStringLiteral("Testing the connection to the database"), [folder, pw, timeout] {
        Outcome o{0, QString()};
        const QString file = findFileNoCase(folder, QStringLiteral("Brandvale.mdb"));
        if (QFileInfo(file).isFile()) {
            try {
                auto store = createStationStore(file);
                store->open(file, pw, timeout);
                store->setCommandTimeout(timeout);
                o.first = store->isOpen() ? 1 : 0;
                store->close();
            } catch (const Failure& f) {
                o.second = f.description();
            }
        }
        return o;
    });
    const int r = outcome ? outcome->first : 0;
    const QString lastError = outcome ? outcome->second : QStringLiteral("The database did not answer.");
    if (r != 1) {
        m_shell.setStatusLabel(QString());
        m_shell.setStatusLabelBold(false);
        m_shell.restoreCursor();
        m_platform.prompt->message(QStringLiteral("There was an Error connecting to the database!\r\n") + lastError, MsgIcon::Exclamation);
    }
    return r;
}

std::optional<QList<bool>> CBVDatabase::stationFilesPresent(const QString& folder, const QStringList& names)
{
    return offWindowThread<QList<bool>>(QStringLiteral("Looking at the station's folder"), [folder, names] {
        QList<bool> present;
        for (const QString& name : names)
            present << QFileInfo(findFileNoCase(folder, name)).isFile();
        return present;
    });
}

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
    const auto& link = m_slots.at(size_t(slot)).link;
    if (!link) {
        look(nullptr);
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    link->worker->post([look, done](StationWatch& w) {
        look(w.store());
        done->store(true);
    });
    while (!done->load())
        QThread::usleep(200);
}

// ---- codes -----------------------------------------------------------------

QString CBVDatabase::GetEventDescription(const QString& eventCode)
{
    if (CurrentIndex < 1 || CurrentIndex >= Slots)
        return QString();
    const auto& descriptions = m_slots[size_t(CurrentIndex)].descriptions;
    const auto it = descriptions.constFind(eventCode);
    if (it == descriptions.cend())
        return m_slots[size_t(CurrentIndex)].codeTable ? QStringLiteral("Unknown event code ") + eventCode : QString();
    if (!it->known)
        return QStringLiteral("Unknown event code ") + eventCode;
    return m_shell.chineseDescriptions() ? it->chinese : it->english;
}

QString CBVDatabase::GetEventCodeGroup(const QString& eventCode)
{
    const auto r = onStation<QString>(3, QStringLiteral("Reading the event codes"),
                                      [eventCode](StationStore& store) { return store.eventCodeGroup(eventCode); });
    return r.value_or(QString());
}

// ---- history and mask ----------------------------------------------------------

void CBVDatabase::setHistoryReading(int chunkEvents, std::function<void()> betweenChunks)
{
    m_historyChunkEvents = chunkEvents;
    m_historyBetweenChunks = std::move(betweenChunks);
}

template <class R>
std::optional<R> CBVDatabase::offWindowThread(const QString& what, std::function<R()> job, std::function<void()> finished,
                                              std::shared_ptr<std::atomic<bool>> cancel)
{
    struct State {
        std::mutex mutex;
        bool done = false;
        std::optional<R> value;
    };
    auto state = std::make_shared<State>();
    std::shared_ptr<Inbox> inbox = m_inbox;
    std::thread([state, inbox, job = std::move(job), finished = std::move(finished)] {
        std::optional<R> value = job();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->value = std::move(value);
            state->done = true;
        }
        // Wakes the wait; `finished` runs on the window thread, also after a
        // cancelled wait, unless the database object is gone by then.
        inbox->deliver(finished ? finished : [] {});
    }).detach();
    if (cancel) {
        std::erase_if(m_requestCancels, [](const auto& weak) { return weak.expired(); });
        m_requestCancels.push_back(cancel);
    }
    const bool answered = m_shell.waitForStation(what, [state] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->done;
    });
    if (!answered) {
        // Cancelled: the request ends at its next step, and its answer is
        // dropped.
        if (cancel)
            cancel->store(true);
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    return std::move(state->value);
}

template <class R>
std::optional<R> CBVDatabase::onStation(int procedure, const QString& what, std::function<R(StationStore&)> job)
{
    m_requestCancelled = false;
    const auto fail = [&](const Failure& f) -> std::optional<R> {
        if (procedure < 0)
            throw f;
        showDatabaseError(procedure, f.number(), f.description());
        return std::nullopt;
    };
    if (CurrentIndex < 1 || CurrentIndex >= Slots || m_slots[size_t(CurrentIndex)].folder.isEmpty())
        return fail(Failure(3704, kNotOpen));
    const Slot& s = m_slots[size_t(CurrentIndex)];
    const QString key = s.key;
    if (m_historyBusy.contains(key))
        return fail(Failure(err::InvalidProcedureCall,
                            QStringLiteral("The station of %1 has not answered an earlier request yet; try again when it answers.")
                                .arg(ProfileName)));
    // What the request's thread brings back: the answer or its failure, and
    // the code table as the same connection found it.
    struct Answer {
        std::optional<R> value;
        std::optional<Failure> failure;
        QHash<QString, CodeDescription> codes;
        bool codeTable = false;
    };
    const QString folder = s.folder;
    const QString pw = password();
    const int timeout = m_commandTimeout;
    const int connectTimeout = m_connectTimeout;
    m_historyBusy.insert(key);
    // A cancelled wait leaves the station marked until its request ends.
    auto cancelled = std::make_shared<bool>(false);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    HistoryReading reading{cancel, m_historyChunkEvents, m_historyBetweenChunks};
    std::optional<Answer> answer = offWindowThread<Answer>(
        what,
        [folder, pw, timeout, connectTimeout, reading, job = std::move(job)] {
            Answer a;
            try {
                const QString file = findFileNoCase(folder, kDatabaseFile);
                auto store = createStationStore(file);
                store->open(file, pw, connectTimeout);
                store->setCommandTimeout(timeout);
                store->setHistoryReading(reading);
                a.value = job(*store);
                if (reading.cancel->load())
                    throw LoadCancelled();
                // The rows' codes are described as the station has them now.
                try {
                    a.codeTable = readCodeTable(*store, a.codes);
                } catch (const Failure&) {
                }
                store->close();
            } catch (const Failure& f) {
                a.failure = f;
            } catch (const std::exception& e) {
                a.failure = Failure(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what()));
            }
            return a;
        },
        [this, key, cancelled] {
            if (*cancelled)
                m_historyBusy.remove(key);
        },
        cancel);
    if (!answer) {
        *cancelled = true; // the station is asked again once it has answered
        m_requestCancelled = true;
        return std::nullopt;
    }
    m_historyBusy.remove(key);
    if (answer->failure)
        return fail(*answer->failure);
    if (answer->codeTable && CurrentIndex >= 1 && CurrentIndex < Slots && m_slots[size_t(CurrentIndex)].key == key) {
        Slot& now = m_slots[size_t(CurrentIndex)];
        for (auto it = answer->codes.cbegin(); it != answer->codes.cend(); ++it)
            now.descriptions.insert(it.key(), it.value());
        now.codeTable = true;
    }
    return std::move(answer->value);
}

std::optional<RecordSet> CBVDatabase::GetEventList()
{
    return onStation<RecordSet>(5, QStringLiteral("Loading the events"), [](StationStore& store) { return store.eventList(QString()); });
}

std::optional<RecordSet> CBVDatabase::GetMaskedEventList()
{
    const QString mask = MaskTableName;
    return onStation<RecordSet>(4, QStringLiteral("Loading the events"), [mask](StationStore& store) { return store.eventList(mask); });
}

namespace {

QDateTime parseReportMoment(const QString& text)
{
    // month/day/year hour:minute:second, plain numbers.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        throw Failure(err::TypeMismatch, QStringLiteral("Syntax error in date in query expression '%1'.").arg(text));
    const QDate d(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        throw Failure(err::TypeMismatch, QStringLiteral("Syntax error in date in query expression '%1'.").arg(text));
    return QDateTime(d, t);
}

int toInt16(const QString& text)
{
    return int(textToWhole(text, -32768, 32767));
}

} // namespace

std::optional<RecordSet> CBVDatabase::GetEventReport(const QString& startDate, const QString& endDate,
                                                     const QString& zoneFilter, const QString& eventFilter)
{
    ReportFilter filter;
    try {
        filter.start = parseReportMoment(startDate);
        filter.end = parseReportMoment(endDate);
        // Cards of the selected zones: an odd zone is raised by one, then halved
        // (-1, the summation controller, gives card 0).
        for (const QString& piece : zoneFilter.split(QLatin1Char(','))) {
            int z = toInt16(piece);
            filter.zones << z;
            if (z % 2 != 0)
                z += 1;
            filter.cards << z / 2;
        }
        // The codes: a comma-separated list of quoted two-character codes.
        static const QRegularExpression code(QStringLiteral("^\\s*'([0-9A-Fa-f]{2})'\\s*$"));
        for (const QString& piece : eventFilter.split(QLatin1Char(','))) {
            const auto m = code.match(piece);
            if (!m.hasMatch())
                throw Failure(3075, QStringLiteral("Syntax error in query expression 'EventCode in (%1)'.").arg(eventFilter));
            filter.codes << m.captured(1).toUpper();
        }
    } catch (const Failure& f) {
        showDatabaseError(6, f.number(), f.description());
        return std::nullopt;
    }
    return onStation<RecordSet>(6, QStringLiteral("Loading the report"), [filter](StationStore& store) { return store.eventReport(filter); });
}

std::optional<RecordSet> CBVDatabase::GetEventCodes()
{
    return onStation<RecordSet>(7, QStringLiteral("Reading the event codes"), [](StationStore& store) { return store.eventCodes(); });
}

std::optional<RecordSet> CBVDatabase::GetEventMask()
{
    const QString mask = MaskTableName;
    return onStation<RecordSet>(8, QStringLiteral("Reading the event mask"), [mask](StationStore& store) { return store.eventMask(mask); });
}

void CBVDatabase::SaveEventMask(RecordSet& rs)
{
    const QString mask = MaskTableName;
    // The rows to write, read here; the set is released once written.
    QList<QPair<QString, bool>> rows;
    try {
        const int code = rs.requireColumn(QStringLiteral("eventcodeid"));
        const int included = rs.requireColumn(QStringLiteral("included"));
        for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext())
            rows.append({rs.text(code), !rs.isNull(included) && rs.boolValue(included)});
    } catch (const Failure& f) {
        showDatabaseError(9, f.number(), f.description());
        return;
    }
    const auto written = onStation<bool>(9, QStringLiteral("Saving the event mask"), [mask, rows](StationStore& store) {
        for (const auto& r : rows)
            store.setMaskIncluded(mask, r.first, r.second);
        return true;
    });
    if (written)
        rs = RecordSet();
}

bool CBVDatabase::GetMaskingEnabled()
{
    const QString mask = MaskTableName;
    return onStation<bool>(10, QStringLiteral("Reading the masking switch"), [mask](StationStore& store) { return store.maskingEnabled(mask); })
        .value_or(false);
}

void CBVDatabase::SetMaskingEnabled(bool maskingEnabled)
{
    const QString mask = MaskTableName;
    const auto done = onStation<bool>(-1, QStringLiteral("Saving the masking switch"), [mask, maskingEnabled](StationStore& store) {
        store.setMaskingEnabled(mask, maskingEnabled);
        return true;
    });
    if (!done)
        throw Failure(err::InvalidProcedureCall, QStringLiteral("The station did not answer; the masking switch was not stored."));
}

QString CBVDatabase::GetEarliestEventDate()
{
    const auto first = onStation<QDateTime>(12, QStringLiteral("Reading the earliest event"), [](StationStore& store) { return store.earliestEventDate(); });
    if (!first)
        return QString();
    // The general date-and-time form: 7/4/2005 9:30:12 AM
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(*first, QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

} // namespace tarn
