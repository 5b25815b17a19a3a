#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/EventRecord.h"
#include "data/ShellHooks.h"
#include "data/jet/JetStationStore.h"
#include "platform/Failure.h"
#include "platform/Clock.h"
#include "platform/NetworkProbe.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace tarn {

namespace {
const QString kNoProfile = QStringLiteral("No Profiles Selected");
const QString kDatabaseFile = QStringLiteral("brandvale.mdb");
const QString kNotOpen = QStringLiteral("Operation is not allowed when the object is closed.");

QString folderKey(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}
} // namespace

CBVDatabase::CBVDatabase(CBrandvaleServer& server, ShellHooks& shell, const PlatformServices& platform)
    : m_server(server), m_shell(shell), m_platform(platform),
      m_connectTimeout(platform.databaseTimeoutSeconds), m_commandTimeout(platform.databaseTimeoutSeconds)
{
    LastSeenEventNumbers.fill(-1);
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
    for (auto& c : Connections)
        if (c)
            c->close();
}

void CBVDatabase::showDatabaseError(int procedure, long number, const QString& description)
{
    ProcedureNumber = procedure;
    report(QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# %1 Procedure# %2  %3")
               .arg(number)
               .arg(procedure)
               .arg(description),
           MsgIcon::Exclamation);
}

// A box raised by the poll never holds it: it does not wait for its answer,
// and a fault that persists shows its box once, until the slot has worked
// again. Outside the poll a box waits for its answer as usual.
void CBVDatabase::report(const QString& text, MsgIcon icon)
{
    if (m_pollSlot < 0) {
        m_platform.prompt->message(text, icon);
        return;
    }
    SlotWatch& w = m_watch[size_t(m_pollSlot)];
    w.faultThisStep = true;
    if (w.faultReported)
        return;
    w.faultReported = true;
    m_platform.prompt->notify(text, icon);
}

void CBVDatabase::reportPollFault(const QString& text, MsgIcon icon)
{
    report(text, icon);
}

// Said without waiting: at start the window, the menu and the poll begin
// all the same.
void CBVDatabase::reportBadIndex(const QString& stored)
{
    m_platform.prompt->notify(QStringLiteral("The setting CurrentConnection / CurrentIndex in %1 is \"%2\", which is not the "
                                             "number of a profile. No profile is in use; choose one in the Connections menu.")
                                  .arg(m_platform.settings->filePath(), stored),
                              MsgIcon::Exclamation);
}

void CBVDatabase::beginSlotPoll(int slot)
{
    m_pollSlot = slot;
    if (slot >= 0 && slot < Slots)
        m_watch[size_t(slot)].faultThisStep = false;
}

void CBVDatabase::endSlotPoll(int slot, bool clean)
{
    m_pollSlot = -1;
    if (slot < 0 || slot >= Slots)
        return;
    endSlotRead(slot);
    SlotWatch& w = m_watch[size_t(slot)];
    if (clean && !w.faultThisStep) {
        w.faultReported = false;
        w.busySince = QDateTime();
    }
    if (slot == 0)
        return; // faults of the tick as a whole: the latch only
    StationHealth h = StationHealth::Working;
    if (w.faultReported)
        h = StationHealth::Fault;
    else if (w.busySince.isValid() && w.busySince.msecsTo(m_platform.clock->now()) >= busyAfterMs)
        h = StationHealth::Busy;
    setHealth(slot, h);
}

void CBVDatabase::setHealth(int slot, StationHealth health)
{
    SlotWatch& w = m_watch[size_t(slot)];
    if (w.health == health)
        return;
    w.health = health;
    m_shell.stationHealthChanged(slot, health);
}

void CBVDatabase::noteBusy(int slot)
{
    SlotWatch& w = m_watch.at(size_t(slot));
    if (!w.busySince.isValid())
        w.busySince = m_platform.clock->now();
}

CBVDatabase::FileIdentity CBVDatabase::identityOf(const QString& file)
{
    struct stat st {};
    FileIdentity id;
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        id.device = quint64(st.st_dev);
        id.inode = quint64(st.st_ino);
        id.valid = true;
    }
    return id;
}

QString CBVDatabase::password() const
{
    return m_platform.settings->read(QStringLiteral("Settings"), QStringLiteral("DatabasePassword"), QStringLiteral("kelp947"));
}

QString CBVDatabase::connectionString(const QString& databaseFile) const
{
    return QStringLiteral("PROVIDER = MICROSOFT.JET.OLEDB.4.0; Data Source=") + databaseFile
        + QStringLiteral(";Jet OLEDB:Database Password=") + password() + QStringLiteral(";");
}

// The driver the file's first bytes name; Jet 3 texts in the code page the
// settings name (empty: each file's header decides).
std::unique_ptr<StationStore> CBVDatabase::createStore(const QString& databaseFile) const
{
    setJetTextCodePage(jetTextCodePageFromText(m_platform.settings->read(QStringLiteral("Settings"), QStringLiteral("JetTextCodePage"))));
    return createStationStore(databaseFile);
}

std::unique_ptr<StationStore> CBVDatabase::openStore(const QString& databaseFile, int timeoutSeconds)
{
    auto store = createStore(databaseFile);
    store->open(databaseFile, password(), timeoutSeconds);
    return store;
}

void CBVDatabase::setTimeouts(int connectSeconds, int commandSeconds)
{
    m_connectTimeout = connectSeconds;
    m_commandTimeout = commandSeconds;
}

StationStore* CBVDatabase::connection(int slot) const
{
    return Connections.at(size_t(slot)).get();
}

void CBVDatabase::noProfileInUse()
{
    ProfileName = kNoProfile;
    ProfilePath = m_platform.programFolder;
    CurrentIndex = 0;
    LastSeenEventNumbers[0] = 0;
    m_shell.ClearStatusBar();
}

void CBVDatabase::ConnectDatabase()
{
    // 1. No profile in use: nothing is connected and the poll stays idle.
    if (CurrentIndex == 0) {
        noProfileInUse();
        return;
    }
    // 2. The profile in use. An index that names no profile (a settings file
    // changed by hand) means none is in use.
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    const qsizetype listed = profiles ? qMin<qsizetype>(profiles->size(), Slots - 1) : 0;
    if (CurrentIndex < 0 || CurrentIndex > listed) {
        reportBadIndex(QString::number(CurrentIndex));
        noProfileInUse();
        return;
    }
    ProfileName = profiles->at(CurrentIndex - 1).first;
    ProfilePath = profiles->at(CurrentIndex - 1).second;
    DatabasePath = findFileNoCase(ProfilePath, kDatabaseFile);

    // The database of the profile in use should exist. When it does not, say
    // so once; the profile stays in use and the poll opens its database as
    // soon as it appears.
    if (!QFileInfo(DatabasePath).isFile()) {
        const int saved = m_pollSlot;
        m_pollSlot = CurrentIndex;
        m_watch[size_t(CurrentIndex)].faultReported = false;
        if (saved < 0) {
            // Outside the poll (at start, or a profile deleted) the box does
            // not wait for its answer either: at start the poll is not
            // running yet, and an unattended start must begin watching. The
            // slot's fault counts as reported all the same.
            m_platform.prompt->notify(QStringLiteral("Unable to connect to Database at location: \r") + DatabasePath);
            m_watch[size_t(CurrentIndex)].faultReported = true;
        } else {
            report(QStringLiteral("Unable to connect to Database at location: \r") + DatabasePath, MsgIcon::None);
        }
        m_pollSlot = saved;
    }

    // 3. One connection per listed profile, in list order. Every profile gets
    // its host, whether its database can be opened now or not, so that the
    // poll can test it and open it later.
    for (int k = 1; k <= int(listed); ++k) {
        const QString folder = profiles->at(k - 1).second;
        closeSlot(k);
        SlotWatch& w = m_watch[size_t(k)];
        w.folder = folder;
        w.busySince = QDateTime();
        SharePaths[k] = folder;
        HostAddresses[k].clear();
        m_slotKeys[k] = folderKey(folder);
        try {
            QString share = folder;
            HostAddresses[k] = DetermineRootPC(share);
            SharePaths[k] = share.isEmpty() ? folder : share;
        } catch (const Failure&) {
            ProcedureNumber = 1; // an unsplittable share name leaves the address empty
        }
        if (!QFileInfo(findFileNoCase(folder, kDatabaseFile)).isFile()) {
            ProcedureNumber = 1;
            const auto known = m_lastSeenByFolder.constFind(m_slotKeys[k]);
            LastSeenEventNumbers[k] = known != m_lastSeenByFolder.cend() ? known.value() : -1;
            continue;
        }
        try {
            connectSlot(k);
        } catch (const Failure&) {
            // Locked, damaged, wrong password or gone: the poll tries again
            // at every tick and reports a database it cannot use.
            ProcedureNumber = 1;
        }
    }
    // Slots past the end of the list hold nothing.
    for (int k = int(listed) + 1; k < Slots; ++k) {
        closeSlot(k);
        m_watch[size_t(k)] = SlotWatch{};
        SharePaths[k].clear();
        HostAddresses[k].clear();
        m_slotKeys[k].clear();
        LastSeenEventNumbers[k] = -1;
    }
}

void CBVDatabase::closeSlot(int slot)
{
    if (Connections[size_t(slot)]) {
        Connections[size_t(slot)]->close();
        Connections[size_t(slot)].reset();
    }
    m_watch[size_t(slot)].open = FileIdentity{};
}

// Opens the slot's database: the driver its first bytes name, a short wait
// for locks, the tables the program reads checked, this computer's mask
// created on first meeting, and the last seen number set. Throws when the
// database cannot be used (StationBusy while it is locked).
void CBVDatabase::connectSlot(int k)
{
    closeSlot(k);
    const QString file = findFileNoCase(m_watch[size_t(k)].folder, kDatabaseFile);
    const FileIdentity id = identityOf(file);
    if (!id.valid)
        throw Failure(err::FileNotFound, QStringLiteral("File not found: %1").arg(file));
    DatabasePath = file;
    ConnString = connectionString(DatabasePath);
    auto store = createStore(file);
    store->setLockWaitMilliseconds(PollLockWaitMs);
    store->open(file, password(), m_connectTimeout);
    store->verifySchema();
    Connections[size_t(k)] = std::move(store);
    m_watch[size_t(k)].open = id;

    if (!TableExists(MaskTableName, k)) {
        for (auto step : {&StationStore::copyMaskTemplate, &StationStore::addMaskingColumn, &StationStore::initMaskingColumn}) {
            try {
                (Connections[k].get()->*step)(MaskTableName);
            } catch (const Failure&) {
                ProcedureNumber = 1;
            }
        }
    }
    // Events that exist when a database is first met are never reported
    // as new. A database met again keeps its last seen number, so that
    // events raised while it was out of reach are still reported; one
    // whose numbers went down was replaced and starts from its maximum.
    const QString& key = m_slotKeys[k];
    const auto known = m_lastSeenByFolder.constFind(key);
    try {
        const qint64 m = Connections[k]->maxEventId().value_or(0);
        qint64 last = m;
        if (known != m_lastSeenByFolder.cend() && known.value() <= m)
            last = known.value();
        LastSeenEventNumbers[k] = last;
        m_lastSeenByFolder.insert(key, last);
    } catch (const Failure&) {
        ProcedureNumber = 1;
        LastSeenEventNumbers[k] = known != m_lastSeenByFolder.cend() ? known.value() : -1;
    }
}

void CBVDatabase::reconnectSlot(int slot)
{
    if (slot < 1 || slot >= Slots || m_watch[size_t(slot)].folder.isEmpty())
        return;
    try {
        connectSlot(slot);
    } catch (const Failure&) {
        ProcedureNumber = 1; // the poll's next look at the slot reports it
    }
}

bool CBVDatabase::ensureCurrent(int slot)
{
    SlotWatch& w = m_watch.at(size_t(slot));
    if (w.folder.isEmpty())
        return false;
    const QString file = findFileNoCase(w.folder, kDatabaseFile);
    const FileIdentity id = identityOf(file);
    if (!id.valid) {
        // Deleted, moved, or its folder renamed or unreadable: nothing to
        // read; the station shows as unreachable until the file is back.
        closeSlot(slot);
        if (slot == CurrentIndex && !w.faultReported)
            report(QStringLiteral("Unable to connect to Database at location: \r") + file, MsgIcon::None);
        return false;
    }
    if (Connections[size_t(slot)] && w.open == id)
        return true;
    // Not open yet, or the path names another file now (replaced or moved
    // in): read the file that is there.
    try {
        connectSlot(slot);
    } catch (const StationBusy&) {
        closeSlot(slot);
        throw;
    } catch (const Failure& f) {
        closeSlot(slot);
        report(QStringLiteral("The station database %1 cannot be used: %2\r\nThe station is shown as unusable and is tried "
                              "again at every poll.")
                   .arg(file, f.description()),
               MsgIcon::Exclamation);
        return false;
    }
    return true;
}

std::optional<qint64> CBVDatabase::pollMaximum(int slot)
{
    try {
        const qint64 m = opened(slot).maxEventId().value_or(0);
        noteNotBusy(slot);
        return m;
    } catch (const StationBusy&) {
        noteBusy(slot);
        return std::nullopt;
    } catch (const Failure& f) {
        showDatabaseError(15, f.number(), f.description());
        return std::nullopt;
    }
}

bool CBVDatabase::TableExists(const QString& name, int slot)
{
    StationStore* c = Connections.at(size_t(slot)).get();
    return c && c->tableExists(name);
}

int CBVDatabase::checkConnection(const QString& testPath)
{
    int result = 0;
    QString lastError;
    const QString file = findFileNoCase(testPath, QStringLiteral("Brandvale.mdb"));
    if (QFileInfo(file).isFile()) {
        try {
            const int timeout = qMin(5, m_connectTimeout);
            auto store = openStore(file, timeout);
            store->setCommandTimeout(timeout);
            result = store->isOpen() ? 1 : 0;
            store->close();
        } catch (const Failure& f) {
            lastError = f.description();
        }
    }
    if (result != 1) {
        m_shell.setStatusLabel(QString());
        m_shell.setStatusLabelBold(false);
        m_shell.restoreCursor();
        m_platform.prompt->message(QStringLiteral("There was an Error connecting to the database!\r\n") + lastError, MsgIcon::Exclamation);
    }
    return result;
}

void CBVDatabase::closeLocal()
{
    if (CurrentIndex == 0)
        return;
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    const int count = profiles ? int(qMin<qsizetype>(profiles->size(), Slots - 1)) : 0;
    for (int k = 1; k <= count; ++k) {
        if (m_server.GetNetShareConnection(k) && Connections[k]) {
            Connections[k]->close();
            Connections[k].reset();
        }
    }
}

QString CBVDatabase::DetermineRootPC(QString& path)
{
    QString host;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(QLatin1String("//"))) {
        // A share name as such: the host is what stands between "//" and the next "/".
        const int slash = p.indexOf(QLatin1Char('/'), 2);
        if (slash < 0)
            throw Failure(err::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
        host = p.mid(2, slash - 2);
    } else if (path.isEmpty()) {
        return QString();
    } else {
        // A folder on this computer: the mount tells whether a server is behind it.
        const ShareInfo share = m_platform.network->shareFor(path);
        if (share.network) {
            path = share.uncName;
            host = share.host;
        }
    }
    return m_platform.network->lookupHost(host);
}

int CBVDatabase::Ping(const QString& address)
{
    return m_platform.network->ping(address, MaxPing, QByteArrayLiteral("Hello"));
}

StationStore& CBVDatabase::opened(int slot)
{
    if (slot < 1 || slot >= Slots || !Connections[size_t(slot)])
        throw Failure(3704, kNotOpen);
    return *Connections[size_t(slot)];
}

StationStore& CBVDatabase::current()
{
    return opened(CurrentIndex);
}

// ---- codes -----------------------------------------------------------------

QString CBVDatabase::GetEventDescription(const QString& eventCode)
{
    try {
        return current().eventDescription(eventCode, m_shell.chineseDescriptions());
    } catch (const StationBusy& f) {
        showDatabaseError(2, f.number(), f.description());
        return QString();
    } catch (const Failure& f) {
        // A code the station's EventCodes does not know is still an event:
        // it is shown and printed as such.
        if (f.number() == err::NoCurrentRecord)
            return QStringLiteral("Unknown event code ") + eventCode;
        showDatabaseError(2, f.number(), f.description());
        return QString();
    }
}

QString CBVDatabase::GetEventCodeGroup(const QString& eventCode)
{
    try {
        return current().eventCodeGroup(eventCode);
    } catch (const Failure& f) {
        showDatabaseError(3, f.number(), f.description());
        return QString();
    }
}

// ---- polling ----------------------------------------------------------------

bool CBVDatabase::GetConnectionStatus(int index)
{
    return connectionStatusAfterEcho(index, Ping(HostAddresses.at(size_t(index))));
}

void CBVDatabase::startEcho(int index, QObject* context, std::function<void(int)> done)
{
    m_platform.network->startEcho(HostAddresses.at(size_t(index)), MaxPing, QByteArrayLiteral("Hello"), context,
                                  std::move(done));
}

bool CBVDatabase::connectionStatusAfterEcho(int index, int s)
{
    try {
        // Every profile is echoed at every tick, reachable or not, so that
        // a station that comes back is watched again at once.
        if (s != 0) {
            m_server.SetNetShareConnection(index, false);
            return false;
        }
        // A share found unreachable before reopens its database here.
        m_server.SetNetShareConnection(index, true);
        if (!ensureCurrent(index))
            return false;
        // What the poll reads of this station in this tick, in one read
        // transaction (ended by endSlotPoll or before a hand-over).
        if (m_pollSlot == index)
            opened(index).beginRead();
        const bool communicating = opened(index).communication();
        noteNotBusy(index);
        return communicating;
    } catch (const StationBusy&) {
        // Locked by the station: try again at the next tick.
        noteBusy(index);
        return false;
    } catch (const Failure&) {
        // The database went away under its connection: reopen it when the
        // share answers again.
        closeSlot(index);
        m_server.SetNetShareConnection(index, false);
        return false;
    }
}

qint64 CBVDatabase::GetMaxEventNumber(int index)
{
    if (index == 0)
        return 0;
    try {
        return opened(index).maxEventId().value_or(0);
    } catch (const Failure& f) {
        showDatabaseError(15, f.number(), f.description());
        return 0;
    }
}

qint64 CBVDatabase::NumberofEvents(int index) const
{
    return LastSeenEventNumbers.at(size_t(index));
}

void CBVDatabase::SetNumberofEvents(qint64 lastSeen, int index)
{
    LastSeenEventNumbers.at(size_t(index)) = lastSeen;
    if (!m_slotKeys.at(size_t(index)).isEmpty())
        m_lastSeenByFolder.insert(m_slotKeys[size_t(index)], lastSeen);
}

void CBVDatabase::endSlotRead(int slot)
{
    if (slot >= 1 && slot < Slots && Connections[size_t(slot)])
        Connections[size_t(slot)]->endRead();
}

void CBVDatabase::prefetchHandOver(int slot, int count)
{
    m_prefetched.reset();
    if (slot == CurrentIndex && m_handOverMaximum) {
        std::optional<RecordSet> rows = GetCurrentEvents(count);
        m_prefetched = Prefetched{count, std::move(rows)};
    }
    endSlotRead(slot);
    // The descriptions of these rows as the same transaction found them.
    if (slot >= 1 && slot < Slots && Connections[size_t(slot)])
        Connections[size_t(slot)]->holdCodes(true);
}

void CBVDatabase::endHandOver()
{
    m_handOverMaximum.reset();
    m_prefetched.reset();
    for (auto& c : Connections)
        if (c)
            c->holdCodes(false);
}

std::optional<RecordSet> CBVDatabase::GetCurrentEvents(int count)
{
    if (m_handOverMaximum && m_prefetched && m_prefetched->count == count) {
        std::optional<RecordSet> rows = std::move(m_prefetched->rows);
        m_prefetched.reset();
        return rows;
    }
    // The station in use is not open (its database missing, locked or
    // unusable): the poll reports that, and there is nothing to list yet.
    if (CurrentIndex > 0 && CurrentIndex < Slots && !Connections[size_t(CurrentIndex)])
        return std::nullopt;
    try {
        StationStore& store = current();
        // The newest event: during a hand-over the tick's maximum; otherwise
        // the last one the poll has seen, so that a reload never shows an
        // event that the next tick will hand over again.
        qint64 m;
        if (m_handOverMaximum)
            m = *m_handOverMaximum;
        else if (LastSeenEventNumbers[CurrentIndex] >= 0)
            m = LastSeenEventNumbers[CurrentIndex];
        else
            m = store.maxEventId().value_or(0);
        return store.currentEvents(m - count, m);
    } catch (const StationBusy& f) {
        if (m_handOverMaximum) {
            // Locked while the poll hands rows over: they come again at
            // the next tick.
            m_handOverFailed = true;
            noteBusy(CurrentIndex);
            return std::nullopt;
        }
        showDatabaseError(13, f.number(), f.description());
        return std::nullopt;
    } catch (const Failure& f) {
        if (m_handOverMaximum)
            m_handOverFailed = true;
        showDatabaseError(13, f.number(), f.description());
        return std::nullopt;
    }
}

void CBVDatabase::GetRemoteEvents(int index, qint64 count)
{
    try {
        StationStore& store = opened(index);
        const qint64 m = m_handOverMaximum ? *m_handOverMaximum : store.maxEventId().value_or(0);
        RecordSet rs = store.remoteEvents(m - count, m);
        for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext()) {
            const QString code = rs.text(1);
            const int v = event::codeValue(code);
            if (code == QLatin1String("01"))
                m_shell.reportProfileStatus(index, ProfileStatus::Alarm);
            if (event::inWideTroubleRange(v))
                m_shell.reportProfileStatus(index, ProfileStatus::Trouble);
            if (code == QLatin1String("05"))
                m_shell.reportProfileStatus(index, ProfileStatus::Normal);
        }
    } catch (const StationBusy&) {
        m_handOverFailed = true;
        noteBusy(index);
    } catch (const Failure& f) {
        m_handOverFailed = true;
        showDatabaseError(14, f.number(), f.description());
    }
}

// ---- history and mask ----------------------------------------------------------

std::optional<RecordSet> CBVDatabase::GetEventList()
{
    try {
        return current().eventList(QString());
    } catch (const Failure& f) {
        showDatabaseError(5, f.number(), f.description());
        return std::nullopt;
    }
}

std::optional<RecordSet> CBVDatabase::GetMaskedEventList()
{
    try {
        return current().eventList(MaskTableName);
    } catch (const Failure& f) {
        showDatabaseError(4, f.number(), f.description());
        return std::nullopt;
    }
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
    try {
        ReportFilter f;
        f.start = parseReportMoment(startDate);
        f.end = parseReportMoment(endDate);
        // Cards of the selected zones: an odd zone is raised by one, then halved
        // (-1, the summation controller, gives card 0).
        for (const QString& piece : zoneFilter.split(QLatin1Char(','))) {
            int z = toInt16(piece);
            f.zones << z;
            if (z % 2 != 0)
                z += 1;
            f.cards << z / 2;
        }
        // The codes: a comma-separated list of quoted two-character codes.
        static const QRegularExpression code(QStringLiteral("^\\s*'([0-9A-Fa-f]{2})'\\s*$"));
        for (const QString& piece : eventFilter.split(QLatin1Char(','))) {
            const auto m = code.match(piece);
            if (!m.hasMatch())
                throw Failure(3075, QStringLiteral("Syntax error in query expression 'EventCode in (%1)'.").arg(eventFilter));
            f.codes << m.captured(1).toUpper();
        }
        return current().eventReport(f);
    } catch (const Failure& f) {
        showDatabaseError(6, f.number(), f.description());
        return std::nullopt;
    }
}

std::optional<RecordSet> CBVDatabase::GetEventCodes()
{
    try {
        return current().eventCodes();
    } catch (const Failure& f) {
        showDatabaseError(7, f.number(), f.description());
        return std::nullopt;
    }
}

std::optional<RecordSet> CBVDatabase::GetEventMask()
{
    try {
        return current().eventMask(MaskTableName);
    } catch (const Failure& f) {
        showDatabaseError(8, f.number(), f.description());
        return std::nullopt;
    }
}

void CBVDatabase::SaveEventMask(RecordSet& rs)
{
    try {
        StationStore& store = current();
        const int code = rs.requireColumn(QStringLiteral("eventcodeid"));
        const int included = rs.requireColumn(QStringLiteral("included"));
        for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext())
            store.setMaskIncluded(MaskTableName, rs.text(code), !rs.isNull(included) && rs.boolValue(included));
        rs = RecordSet();
    } catch (const Failure& f) {
        showDatabaseError(9, f.number(), f.description());
    }
}

bool CBVDatabase::GetMaskingEnabled()
{
    try {
        return current().maskingEnabled(MaskTableName);
    } catch (const Failure& f) {
        showDatabaseError(10, f.number(), f.description());
        return false;
    }
}

void CBVDatabase::SetMaskingEnabled(bool maskingEnabled)
{
    current().setMaskingEnabled(MaskTableName, maskingEnabled);
}

QString CBVDatabase::GetEarliestEventDate()
{
    try {
        const QDateTime first = current().earliestEventDate();
        // The general date-and-time form: 7/4/2005 9:30:12 AM
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(first, QStringLiteral("M/d/yyyy h:mm:ss AP"));
    } catch (const Failure& f) {
        showDatabaseError(12, f.number(), f.description());
        return QString();
    }
}

} // namespace tarn
