#include "data/CBrandvaleServer.h"
#include "data/CustomerIni.h"
#include "data/ShellHooks.h"
#include "config/ConfigDocument.h"
#include "config/TextScrambler.h"
#include "config/ZoneId.h"
#include "platform/Failure.h"
#include "platform/NetworkProbe.h"
#include "platform/PlatformServices.h"
#include "platform/ProgramPaths.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

namespace tarn {

CBrandvaleServer::CBrandvaleServer(ShellHooks& shell, const PlatformServices& platform, QObject* parent)
    : QObject(parent), m_shell(shell), m_platform(platform)
{
    NetShareConnection.fill(true);
    // 1. Customer.ini in the program folder (installed: the computer's, under etc/).
    const QString iniPath = customerIniPath(platform);
    if (!QFileInfo(iniPath).isFile()) {
        m_platform.prompt->message(QStringLiteral("Unable to locate the Customer.ini File!"));
        m_mustQuit = true;
        return;
    }
    try {
        ProcedureNumber = 0;
        QFile file(iniPath);
        // 2. Line 2: the polling rate; line 3: the echo time-out. A value
        // that cannot be used gets one message and its default; the watch
        // goes on. So does a file that cannot be read: every value has its
        // default.
        CustomerIni ini;
        if (file.open(QIODevice::ReadOnly)) {
            ini = CustomerIni::parse(file.read(64 * 1024));
            file.close();
        } else {
            ini.problems << QStringLiteral("The file cannot be read (%1); the polling rate of %2 ms and the time-out of %3 ms are used.")
                                .arg(file.errorString())
                                .arg(CustomerIni::DefaultPollingRate)
                                .arg(CustomerIni::DefaultMaxPing);
        }
        // The message does not wait for its answer: an unattended start
        // (after a power failure, say) begins watching at once.
        if (!ini.problems.isEmpty())
            m_platform.prompt->notify(ini.message(iniPath), MsgIcon::Exclamation);
        m_pollingRate = ini.pollingRate;

        // The network flag is known from the start, so that the first title
        // already shows the installation.
        NetworkAlive = m_platform.network->networkAlive();

        // 3. The database object picks the profile in use and connects.
        Database = std::make_unique<CBVDatabase>(*this, m_shell, m_platform);

        // 4. The poll. A tick that falls due while one runs is skipped.
        CheckBufferTimer = std::make_unique<QTimer>();
        CheckBufferTimer->setInterval(m_pollingRate);
        connect(CheckBufferTimer.get(), &QTimer::timeout, this, [this] { CheckBufferTimer_Timer(0); });
        CheckBufferTimer->start();

        // 5. Every share counts as reachable until the poll finds otherwise.
        NetShareConnection.fill(true);

        // 6. The echo time-out.
        Database->MaxPing = ini.maxPing;
    } catch (const Failure& f) {
        showServerError(0, f.number(), f.description());
    }
}

CBrandvaleServer::~CBrandvaleServer()
{
    if (CheckBufferTimer) {
        CheckBufferTimer->stop();
        CheckBufferTimer.reset();
    }
    Database.reset();
}

void CBrandvaleServer::showServerError(int procedure, long number, const QString& description)
{
    ProcedureNumber = procedure;
    m_platform.prompt->message(QStringLiteral("There was an Error with Tarnwick Remote Server!\r\nError# %1 Procedure# %2  %3")
                                   .arg(number)
                                   .arg(procedure)
                                   .arg(description),
                               MsgIcon::Exclamation);
}

CBVDatabase& CBrandvaleServer::db() const
{
    if (!Database)
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *Database;
}

// ---- forwarded -----------------------------------------------------------------

QString CBrandvaleServer::GetEventCodeGroup(const QString& eventCode) { return db().GetEventCodeGroup(eventCode); }
QString CBrandvaleServer::GetEventDescription(const QString& eventCode) { return db().GetEventDescription(eventCode); }
std::optional<RecordSet> CBrandvaleServer::GetEventCodes() { return db().GetEventCodes(); }
std::optional<RecordSet> CBrandvaleServer::GetEventList(bool useMask)
{
    return useMask ? db().GetMaskedEventList() : db().GetEventList();
}
std::optional<RecordSet> CBrandvaleServer::GetEventMask() { return db().GetEventMask(); }
std::optional<RecordSet> CBrandvaleServer::GetEventReport(const QString& startDate, const QString& endDate,
                                                          const QString& zoneFilter, const QString& eventFilter)
{
    return db().GetEventReport(startDate, endDate, zoneFilter, eventFilter);
}
bool CBrandvaleServer::GetMaskingEnabled() { return db().GetMaskingEnabled(); }
void CBrandvaleServer::SaveEventMask(RecordSet& rs) { db().SaveEventMask(rs); }
void CBrandvaleServer::SetMaskingEnabled(bool enabled) { db().SetMaskingEnabled(enabled); }
QString CBrandvaleServer::GetEarliestEventDate() { return db().GetEarliestEventDate(); }

// ---- configuration ----------------------------------------------------------------

QString CBrandvaleServer::EncryptText(const QString& text)
{
    if (m_shell.chineseDescriptions())
        return text;
    try {
        return config::scramble(text);
    } catch (const Failure& f) {
        showServerError(1, f.number(), f.description());
        return QString();
    }
}

QString CBrandvaleServer::DecryptText(const QString& text)
{
    if (m_shell.chineseDescriptions())
        return text;
    try {
        return config::unscramble(text);
    } catch (const Failure&) {
        m_platform.prompt->message(QStringLiteral("There is a DecryptiOn Error with Configuration File!\r\nPlease Contact Ashdown's for Technical Assistance."));
        return QString();
    }
}

// The view of the profile in use made with `styleSheet`; a failure (naming
// the file and line) reaches the caller.
QString CBrandvaleServer::viewOf(const QString& styleSheet) const
{
    const int index = Database ? Database->CurrentIndex : 0;
    // Without a profile in use, with its share out of reach or its database
    // not open (its folder missing), there is no view.
    if (index == 0 || !GetNetShareConnection(index) || !Database->connection(index))
        return QString();
    const QString folder = Database->ProfilePath;
    return config::transformFiles(findFileNoCase(folder, QStringLiteral("TarnConfig.xml")), findFileNoCase(folder, styleSheet));
}

QString CBrandvaleServer::produceView(int procedure, const QString& styleSheet)
{
    try {
        return viewOf(styleSheet);
    } catch (const Failure& f) {
        showServerError(procedure, f.number(), f.description());
        return QString();
    }
}

QString CBrandvaleServer::GetConsoleControl() { return produceView(3, QStringLiteral("ConsoleControl.xsl")); }
QString CBrandvaleServer::GetZoneConfig() { return produceView(9, QStringLiteral("ZoneConfig.xsl")); }
QString CBrandvaleServer::GetZoneControl() { return produceView(10, QStringLiteral("ZoneControl.xsl")); }
QString CBrandvaleServer::GetZoneList() { return produceView(13, QStringLiteral("ZoneList.xsl")); }

QString CBrandvaleServer::GetCustomerInfo(const QString& filePath)
{
    const int index = Database ? Database->CurrentIndex : 0;
    // No profile in use, or its station not open: no installation to name.
    if (index == 0 || !GetNetShareConnection(index) || !NetworkAlive || !Database->connection(index))
        return QString();
    return config::topLevelNodeText(findFileNoCase(filePath, QStringLiteral("TarnConfig.xml")), 1);
}

int CBrandvaleServer::GetNumberFromID(const QString& id)
{
    return config::numberFromId(id);
}

QString CBrandvaleServer::GetZoneIDFromZoneIDNumber(int zoneIdNumber)
{
    try {
        return config::zoneIdFromNumber(zoneIdNumber);
    } catch (const Failure& f) {
        showServerError(14, f.number(), f.description());
        return QString();
    }
}

void CBrandvaleServer::InitializeZoneName()
{
    for (int i = 1; i <= 96; ++i)
        m_zoneNames[size_t(i)].clear();
    // A view that cannot be made is no box here: the caller says so without
    // holding the start or the profile switch, and the zones have no names.
    const config::XmlDocument doc(viewOf(QStringLiteral("ZoneControl.xsl")));
    // A zone whose ID names no zone of an installation keeps no name; the
    // others keep theirs, and the faulty ones are named after the loop.
    QStringList unusable;
    int unusableCount = 0;
    for (const config::XmlNode& zone : doc.selectNodes(QStringLiteral("ZoneControl/Cards/Card/Zones/Zone"))) {
        const QString id = zone.selectSingleNode(QStringLiteral("@zoneID")).text();
        const QString name = zone.selectSingleNode(QStringLiteral("Description/text()")).text();
        int number = -1;
        try {
            number = GetNumberFromID(id);
        } catch (const Failure&) {
        }
        if (number < 0 || number > 96) {
            if (++unusableCount <= 3)
                unusable << QLatin1Char('"') + id.left(40) + QLatin1Char('"');
            continue;
        }
        m_zoneNames[size_t(number)] = name;
    }
    if (unusableCount > 0) {
        QString list = unusable.join(QStringLiteral(", "));
        if (unusableCount > unusable.size())
            list += QStringLiteral(" \u2026 and %1 more").arg(unusableCount - unusable.size());
        throw Failure(err::SubscriptRange,
                      QStringLiteral("%1 gives %2 zone IDs that name no zone of an installation: %3; those zones have no names.")
                          .arg(findFileNoCase(Database->ProfilePath, QStringLiteral("ZoneControl.xsl")))
                          .arg(unusableCount)
                          .arg(list));
    }
}

QString CBrandvaleServer::GetZoneName(int zoneIdNumber)
{
    if (zoneIdNumber == -1)
        return QStringLiteral("N/A");
    if (zoneIdNumber < 0 || zoneIdNumber > 96)
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
    return m_zoneNames[size_t(zoneIdNumber)];
}

// ---- communication and polling --------------------------------------------------------

bool CBrandvaleServer::TestCommunications()
{
    const int r = db().checkConnection(db().ProfilePath);
    if (r == 1) {
        m_platform.prompt->message(QStringLiteral("Communication with the Master database is good"));
        return true;
    }
    m_platform.prompt->message(QStringLiteral("Communication test with Master database has failed"));
    return false;
}

bool CBrandvaleServer::GetNetShareConnection(int index) const
{
    if (index < 0 || index >= CBVDatabase::Slots)
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
    return NetShareConnection[size_t(index)];
}

void CBrandvaleServer::SetNetShareConnection(int index, bool state)
{
    if (index < 0 || index >= CBVDatabase::Slots)
        throw Failure(err::SubscriptRange, QStringLiteral("Subscript out of range"));
    if (!NetShareConnection[size_t(index)] && state && Database) {
        // A share came back: open its database again. Its last seen number
        // is kept, so the events raised meanwhile are reported once.
        Database->reconnectSlot(index);
    }
    NetShareConnection[size_t(index)] = state;
}

void CBrandvaleServer::CheckBufferTimer_Timer(int /*milliseconds*/)
{
    // A tick that falls due while one runs (its echoes still out, or a modal
    // box of a window) is skipped, never nested. The poll's own boxes do not
    // wait.
    if (m_inTick || !Database)
        return;
    m_inTick = true;
    m_startingTick = true;
    Database->beginSlotPoll(0);
    bool clean = true;
    try {
        tick();
    } catch (const Failure& f) {
        reportTickFailure(f);
        clean = false;
    } catch (const std::exception& e) {
        reportTickFailure(Failure(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what())));
        clean = false;
    }
    Database->endSlotPoll(0, clean);
    m_startingTick = false;
    // Echoes still out end the tick when the last one is known.
    if (m_echoesOut == 0)
        m_inTick = false;
}

void CBrandvaleServer::reportTickFailure(const Failure& f)
{
    Database->endHandOver();
    ProcedureNumber = 16;
    Database->reportPollFault(QStringLiteral("There was an Error with Tarnwick Remote Server!\r\nError# %1 Procedure# %2  %3")
                                  .arg(f.number())
                                  .arg(16)
                                  .arg(f.description()),
                              MsgIcon::Exclamation);
}

void CBrandvaleServer::tick()
{
    CBVDatabase& db = *Database;
    // 1-2. Is the computer's network up?
    if (m_platform.network->networkAlive()) {
        NetworkAlive = true;
        m_shell.reportNetwork(true, db.ProfileName);
    } else {
        NetworkAlive = false;
        NetShareConnection.fill(false);
        m_shell.reportNetwork(false, db.ProfileName);
    }
    // 3. Nothing to watch without a profile in use.
    if (db.CurrentIndex == 0)
        return;
    // 4. Every profile, in list order; a fault of one never keeps the
    // others from being polled. The echoes of all profiles go out at once
    // and nobody waits for them: each profile's step runs when its answer or
    // its time-out is known, so a silent station never holds the window or
    // the stations that answer.
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    const int count = profiles ? int(qMin<qsizetype>(profiles->size(), CBVDatabase::Slots - 1)) : 0;
    for (int k = 1; k <= count; ++k) {
        if (!NetworkAlive) {
            // Without a network nothing is asked of any station.
            runSlot(k, std::nullopt);
            continue;
        }
        m_awaitingEcho[size_t(k)] = true;
        ++m_echoesOut;
        try {
            db.startEcho(k, this, [this, k, folder = db.slotFolder(k)](int status) { echoAnswered(k, folder, status); });
        } catch (...) {
            if (m_awaitingEcho[size_t(k)]) {
                m_awaitingEcho[size_t(k)] = false;
                --m_echoesOut;
            }
            throw;
        }
    }
}

void CBrandvaleServer::echoAnswered(int k, const QString& folder, int status)
{
    if (!m_awaitingEcho[size_t(k)])
        return;
    m_awaitingEcho[size_t(k)] = false;
    --m_echoesOut;
    if (answerStillFits(k, folder))
        runSlot(k, status);
    if (!m_startingTick && m_echoesOut == 0)
        m_inTick = false;
}

// An answer belongs to the profile whose station was echoed. One that comes
// back after that profile left the list (or left use, or the slot moved to
// another profile) changes nothing: the next tick echoes every listed
// profile again.
bool CBrandvaleServer::answerStillFits(int k, const QString& folder) const
{
    if (!Database || Database->CurrentIndex == 0 || Database->slotFolder(k) != folder)
        return false;
    // While the tick starts, the list it has just read holds.
    if (m_startingTick)
        return true;
    // The file may have been changed by another program meanwhile.
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    return profiles && k <= profiles->size() && profiles->at(k - 1).second == folder;
}

void CBrandvaleServer::runSlot(int k, std::optional<int> echoStatus)
{
    CBVDatabase& db = *Database;
    db.beginSlotPoll(k);
    bool clean = false;
    try {
        clean = pollSlot(k, echoStatus);
    } catch (const Failure& f) {
        reportTickFailure(f);
    } catch (const std::exception& e) {
        reportTickFailure(Failure(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what())));
    }
    db.endSlotPoll(k, clean);
    // An answer known at once arrives while the tick is still starting.
    if (m_startingTick)
        db.beginSlotPoll(0);
}

// One profile's step of the tick; true when the station worked throughout.
bool CBrandvaleServer::pollSlot(int k, std::optional<int> echoStatus)
{
    CBVDatabase& db = *Database;
    const bool answers = NetworkAlive && echoStatus && db.connectionStatusAfterEcho(k, *echoStatus);
    if (!answers) {
        // A station that is only locked keeps its picture; it shows as busy
        // once the lock has lasted too long.
        if (!db.lockedLastTime(k))
            m_shell.reportProfileStatus(k, ProfileStatus::Unreachable);
        return false;
    }
    NetShareConnection[size_t(k)] = true;
    const std::optional<qint64> max = db.pollMaximum(k);
    if (!max) {
        if (!db.lockedLastTime(k))
            m_shell.reportProfileStatus(k, ProfileStatus::Unreachable);
        return false;
    }
    m_shell.reportProfileStatus(k, ProfileStatus::Reachable);
    const qint64 m = *max;
    const qint64 last = db.NumberofEvents(k);
    if (last < 0 || m < last) {
        // First answer of a database that could not be read when it was
        // connected: its events so far are not new. A maximum that went
        // down means a new database: it starts again from its maximum.
        db.SetNumberofEvents(m, k);
        return true;
    }
    if (m == last)
        return true;
    const qint64 n = m - last;
    db.beginHandOver(m);
    if (k == db.CurrentIndex) {
        const int handed = int(qMin<qint64>(n, std::numeric_limits<int>::max()));
        db.prefetchHandOver(k, handed);
        m_shell.setNewEventCount(handed);
        m_shell.advanceEvent();
        m_shell.setNewEventCount(0);
    } else {
        db.GetRemoteEvents(k, n);
    }
    db.endHandOver();
    // Rows that could not be read are handed over at the next tick.
    if (db.handOverFailed())
        return false;
    db.SetNumberofEvents(m, k);
    return true;
}

} // namespace tarn
