#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/EventRecord.h"
#include "data/ShellHooks.h"
#include "platform/Failure.h"
#include "platform/NetworkProbe.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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

        // 2. The profile in use; 7 marks a store that never held one.
        const QString stored = m_platform.settings->read(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QStringLiteral("7"));
        bool ok = false;
        const int index = stored.trimmed().toInt(&ok);
        if (!ok)
            throw Failure(err::TypeMismatch, QStringLiteral("Type mismatch"));
        if (index == 7) {
            m_platform.settings->write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QStringLiteral("0"));
            CurrentIndex = 0;
        } else {
            CurrentIndex = index;
        }
        // 3.
        StatusRetryCount = 0;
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
    m_platform.prompt->message(QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# %1 Procedure# %2  %3")
                                   .arg(number).arg(procedure).arg(description),
                               MsgIcon::Exclamation);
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

std::unique_ptr<StationStore> CBVDatabase::openStore(const QString& databaseFile, int timeoutSeconds)
{
    auto store = createStationStore(databaseFile);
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
    if (CurrentIndex < 0 || CurrentIndex >= Slots)
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));

    // 2. The profile in use.
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    if (!profiles || CurrentIndex > profiles->size())
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
    ProfileName = profiles->at(CurrentIndex - 1).first;
    ProfilePath = profiles->at(CurrentIndex - 1).second;
    DatabasePath = findFileNoCase(ProfilePath, kDatabaseFile);

    // The database of the profile in use must exist; otherwise no profile is
    // in use. The other profiles are still connected where their files exist.
    if (!QFileInfo(DatabasePath).isFile()) {
        m_platform.prompt->message(QStringLiteral("Unable to connect to Database at location: \r") + DatabasePath);
        noProfileInUse();
    }

    // 3. One connection per listed profile, in list order.
    const int count = int(qMin<qsizetype>(profiles->size(), Slots - 1));
    for (int i = 0; i < count; ++i) {
        const int k = i + 1;
        const QString folder = profiles->at(i).second;
        const QString file = findFileNoCase(folder, kDatabaseFile);
        if (Connections[k]) {
            Connections[k]->close();
            Connections[k].reset();
        }
        SharePaths[k] = folder;
        HostAddresses[k].clear();
        m_slotKeys[k] = folderKey(folder);
        if (!QFileInfo(file).isFile()) {
            ProcedureNumber = 1;
            continue;
        }
        DatabasePath = file;
        try {
            QString share = folder;
            HostAddresses[k] = DetermineRootPC(share);
            SharePaths[k] = share.isEmpty() ? folder : share;
        } catch (const Failure&) {
            ProcedureNumber = 1; // an unsplittable share name leaves the address empty
        }
        ConnString = connectionString(DatabasePath);
        try {
            Connections[k] = openStore(DatabasePath, m_connectTimeout);
            Connections[k]->setCommandTimeout(m_commandTimeout);
        } catch (const Failure&) {
            // Locked, corrupt, wrong password or gone: the slot stays unusable
            // until the next connection, without a message.
            ProcedureNumber = 1;
            Connections[k].reset();
            continue;
        }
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
        try {
            const auto max = Connections[k]->maxEventId();
            const qint64 m = max.value_or(0);
            const QString& key = m_slotKeys[k];
            auto known = m_lastSeenByFolder.constFind(key);
            qint64 last = m;
            if (known != m_lastSeenByFolder.cend() && known.value() <= m)
                last = known.value();
            LastSeenEventNumbers[k] = last;
            m_lastSeenByFolder.insert(key, last);
        } catch (const Failure&) {
            ProcedureNumber = 1;
            const auto known = m_lastSeenByFolder.constFind(m_slotKeys[k]);
            LastSeenEventNumbers[k] = known != m_lastSeenByFolder.cend() ? known.value() : -1;
        }
    }
    // Slots past the end of the list hold nothing.
    for (int k = count + 1; k < Slots; ++k) {
        if (Connections[k]) {
            Connections[k]->close();
            Connections[k].reset();
        }
        SharePaths[k].clear();
        HostAddresses[k].clear();
        m_slotKeys[k].clear();
        LastSeenEventNumbers[k] = -1;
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
    } catch (const Failure& f) {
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
    try {
        if (m_server.GetNetShareConnection(index)) {
            const int s = Ping(HostAddresses.at(size_t(index)));
            if (s != 0) {
                m_server.SetNetShareConnection(index, false);
                return false;
            }
            m_server.SetNetShareConnection(index, true);
            return opened(index).communication();
        }
        // Found unreachable before: one echo in six calls, the counter shared by all profiles.
        if (StatusRetryCount != 5) {
            ++StatusRetryCount;
            return false;
        }
        StatusRetryCount = 0;
        if (Ping(HostAddresses.at(size_t(index))) == 0) {
            m_server.SetNetShareConnection(index, true);
            return true;
        }
        return false;
    } catch (const Failure&) {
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

std::optional<RecordSet> CBVDatabase::GetCurrentEvents(int count)
{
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
    } catch (const Failure& f) {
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
    } catch (const Failure& f) {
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
