#include "data/CBrandvaleServer.h"
#include "data/CustomerIni.h"
#include "data/EventRecord.h"
#include "data/StationWatch.h"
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

#include <QCoreApplication>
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
        m_platform.prompt->message(QCoreApplication::translate("CBrandvaleServer", "Unable to locate the Customer.ini File!\r\nIt was looked for at ") + iniPath
                                   + QCoreApplication::translate("CBrandvaleServer", "\r\nPut a Customer.ini there (a copy of the one installed with the program) "
                                                                                     "and start the program again."));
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
            ini.problems << QCoreApplication::translate("CBrandvaleServer", "The file cannot be read (%1); the polling rate of %2 ms and the time-out of %3 ms are used.")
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

        // 4. The poll. A station that still owes its last step is left
        // alone by a tick.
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
    m_platform.prompt->message(QCoreApplication::translate("CBrandvaleServer", "There was an Error with Tarnwick Remote Server!\r\nError# %1 Procedure# %2  %3")
                                   .arg(number)
                                   .arg(procedure)
                                   .arg(description),
                               MsgIcon::Exclamation);
}

CBVDatabase& CBrandvaleServer::db() const
{
    if (!Database)
        throw Failure(err::ObjectNotSet, QCoreApplication::translate("CBrandvaleServer", "Object variable or With block variable not set"));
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
        m_platform.prompt->message(QCoreApplication::translate("CBrandvaleServer", "There is a DecryptiOn Error with Configuration File!\r\nPlease Contact Ashdown's for Technical Assistance."));
        return QString();
    }
}

// The view of the profile in use made with `styleSheet`; a failure (naming
// the file and line) reaches the caller.
QString CBrandvaleServer::viewOf(const QString& styleSheet) const
{
    const int index = Database ? Database->CurrentIndex : 0;
    // Without a profile in use, with its share out of reach or its station
    // not read yet, there is no view. The views are made by the station's
    // worker; nothing here reads the share. A view that could not be made
    // throws its failure (naming the file and line).
    const InstallationViews* installation = Database ? Database->installation(index) : nullptr;
    if (index == 0 || !GetNetShareConnection(index) || !installation)
        return QString();
    const auto it = installation->views.constFind(styleSheet);
    if (it == installation->views.cend())
        return QString();
    if (it->failed)
        throw Failure(it->number, it->description);
    return it->text;
}

// The style sheet a view was made from, as the station's worker found it.
QString CBrandvaleServer::styleSheetFile(const QString& styleSheet) const
{
    const InstallationViews* installation = Database ? Database->installation(Database->CurrentIndex) : nullptr;
    const auto it = installation ? installation->views.constFind(styleSheet) : QHash<QString, InstallationViews::Result>::const_iterator();
    return installation && it != installation->views.cend() ? it->file : styleSheet;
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
    (void)filePath; // the folder of the profile in use, whose worker read it
    const int index = Database ? Database->CurrentIndex : 0;
    const InstallationViews* installation = Database ? Database->installation(index) : nullptr;
    // No profile in use, or its station not read: no installation to name.
    if (index == 0 || !GetNetShareConnection(index) || !NetworkAlive || !installation)
        return QString();
    if (installation->customer.failed)
        throw Failure(installation->customer.number, installation->customer.description);
    return installation->customer.text;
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
    // A zone whose ID names no zone of an installation keeps no name; the
    // others keep theirs, and the faulty ones are named after.
    const config::ZoneNames zones = config::zoneNamesOf(viewOf(QStringLiteral("ZoneControl.xsl")));
    m_zoneNames = zones.names;
    const QStringList& unusable = zones.unusable;
    const int unusableCount = zones.unusableCount;
    if (unusableCount > 0) {
        QString list = unusable.join(QStringLiteral(", "));
        if (unusableCount > unusable.size())
            list += QCoreApplication::translate("CBrandvaleServer", " \u2026 and %1 more").arg(unusableCount - unusable.size());
        throw Failure(err::SubscriptRange,
                      QCoreApplication::translate("CBrandvaleServer", "%1 gives %2 zone IDs that name no zone of an installation: %3; those zones have no names.")
                          .arg(styleSheetFile(QStringLiteral("ZoneControl.xsl")))
                          .arg(unusableCount)
                          .arg(list));
    }
}

QString CBrandvaleServer::GetZoneName(int zoneIdNumber)
{
    if (zoneIdNumber == -1)
        return QStringLiteral("N/A");
    if (zoneIdNumber < 0 || zoneIdNumber > 96)
        throw Failure(err::SubscriptRange, QCoreApplication::translate("CBrandvaleServer", "Subscript out of range"));
    return m_zoneNames[size_t(zoneIdNumber)];
}

// ---- communication and polling --------------------------------------------------------

bool CBrandvaleServer::TestCommunications()
{
    const int r = db().checkConnection(db().ProfilePath);
    if (r == 1) {
        m_platform.prompt->message(QCoreApplication::translate("CBrandvaleServer", "Communication with the Master database is good"));
        return true;
    }
    m_platform.prompt->message(QCoreApplication::translate("CBrandvaleServer", "Communication test with Master database has failed"));
    return false;
}

bool CBrandvaleServer::GetNetShareConnection(int index) const
{
    if (index < 0 || index >= CBVDatabase::Slots)
        throw Failure(err::SubscriptRange, QCoreApplication::translate("CBrandvaleServer", "Subscript out of range"));
    return NetShareConnection[size_t(index)];
}

void CBrandvaleServer::SetNetShareConnection(int index, bool state)
{
    if (index < 0 || index >= CBVDatabase::Slots)
        throw Failure(err::SubscriptRange, QCoreApplication::translate("CBrandvaleServer", "Subscript out of range"));
    // A share that answers again has its database opened again by its
    // station's worker.
    NetShareConnection[size_t(index)] = state;
}

bool CBrandvaleServer::tickInProgress() const
{
    return Database && Database->anyOutstanding();
}

void CBrandvaleServer::CheckBufferTimer_Timer(int /*milliseconds*/)
{
    if (!Database)
        return;
    // The settings a tick reads (profiles, switches) come from one look at
    // the settings file.
    std::optional<SettingsStore::OneLook> oneLook;
    if (m_platform.settings)
        oneLook.emplace(*m_platform.settings);
    try {
        tick();
    } catch (const Failure& f) {
        reportTickFailure(f);
    } catch (const std::exception& e) {
        reportTickFailure(Failure(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what())));
    }
}

void CBrandvaleServer::reportTickFailure(const Failure& f)
{
    ProcedureNumber = 16;
    m_platform.prompt->notify(QCoreApplication::translate("CBrandvaleServer", "There was an Error with Tarnwick Remote Server!\r\nError# %1 Procedure# %2  %3")
                                  .arg(f.number())
                                  .arg(16)
                                  .arg(f.description()),
                              MsgIcon::Exclamation);
}

// A tick never waits: every station is asked for its step at once (its
// echo first, unless its folder is on this computer), and what the step
// found arrives later (stationStepped). A station whose worker still owes an
// answer, or whose echo is still out, is left alone; a worker stuck for long
// shows its station as not answering.
void CBrandvaleServer::tick()
{
    CBVDatabase& db = *Database;
    // 1-2. Is the computer's network up? Without it nothing is asked of any
    // station.
    if (m_platform.network->networkAlive()) {
        NetworkAlive = true;
        m_shell.reportNetwork(true, db.ProfileName);
    } else {
        NetworkAlive = false;
        NetShareConnection.fill(false);
        m_shell.reportNetwork(false, db.ProfileName);
    }
    // 3-4. Every profile, in list order (nothing without a profile in use).
    db.pollStations();
}

void CBrandvaleServer::stationNotAnswering(int k)
{
    if (k >= 1 && k < CBVDatabase::Slots)
        NetShareConnection[size_t(k)] = false;
}

void CBrandvaleServer::stationStepped(int k, const StationReport& report)
{
    if (k < 1 || k >= CBVDatabase::Slots || !Database)
        return;
    std::optional<SettingsStore::OneLook> oneLook;
    if (m_platform.settings)
        oneLook.emplace(*m_platform.settings);
    // A setup opens the database afresh and echoes nothing: nothing new to
    // show, but the list of the station in use shows its newest events once
    // they are first known.
    if (report.installationChanged && k == Database->CurrentIndex)
        m_shell.installationRead();
    if (report.firstRead && k == Database->CurrentIndex)
        m_shell.reloadCurrentEvents();
    if (report.setup)
        return;
    emit stationReported(k, report);
    NetShareConnection[size_t(k)] = report.shareAnswers && NetworkAlive;
    try {
        if (report.status)
            m_shell.reportProfileStatus(k, *report.status);
        const RecordSet& rows = report.rows;
        const int n = rows.RecordCount();
        if (n == 0)
            return;
        if (k == Database->CurrentIndex) {
            m_shell.setNewEventCount(n);
            m_shell.advanceEvent();
            m_shell.setNewEventCount(0);
            return;
        }
        const int codeColumn = rows.requireColumn(QStringLiteral("EventCode"));
        for (int r = 0; r < n; ++r) {
            const QString code = rows.isNullAt(r, codeColumn) ? QString() : rows.textAt(r, codeColumn);
            const int v = event::codeValue(code);
            if (code == QLatin1String("01"))
                m_shell.reportProfileStatus(k, ProfileStatus::Alarm);
            if (event::inWideTroubleRange(v))
                m_shell.reportProfileStatus(k, ProfileStatus::Trouble);
            if (code == QLatin1String("05"))
                m_shell.reportProfileStatus(k, ProfileStatus::Normal);
        }
    } catch (const Failure& f) {
        m_shell.setNewEventCount(0);
        reportTickFailure(f);
    } catch (const std::exception& e) {
        m_shell.setNewEventCount(0);
        reportTickFailure(Failure(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what())));
    }
}

} // namespace tarn
