#include "data/StationWatch.h"
#include "data/StationStore.h"
#include "platform/Failure.h"
#include "platform/NetworkProbe.h"
#include "platform/PlatformServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace tarn {

namespace {
const QString kStationFile = QStringLiteral("brandvale.mdb");
} // namespace

QString determineRootPC(NetworkProbe& network, QString& path, bool* servedHere)
{
    if (servedHere)
        *servedHere = false;
    QString host;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(QLatin1String("//"))) {
        // A share name as such: the host is what stands between "//" and the next "/".
        const int slash = p.indexOf(QLatin1Char('/'), 2);
        if (slash < 0)
            throw Failure(err::InvalidProcedureCall, QCoreApplication::translate("StationWatch", "Invalid procedure call or argument"));
        host = p.mid(2, slash - 2);
    } else if (path.isEmpty()) {
        return QString();
    } else {
        // A folder on this computer: the mount tells whether a server is behind it.
        const ShareInfo share = network.shareFor(path);
        if (share.network) {
            path = share.uncName;
            host = share.host;
        } else if (servedHere) {
            *servedHere = true;
        }
    }
    return network.lookupHost(host);
}

// ---- the watch ------------------------------------------------------------------

StationWatch::StationWatch(NetworkProbe& network, StationSetup setup) : m_network(network), m_setup(std::move(setup))
{
    m_share = m_setup.folder;
    if (m_setup.knownLastSeen)
        m_lastSeen = *m_setup.knownLastSeen;
}

StationWatch::~StationWatch() { close(); }

StationWatch::FileIdentity StationWatch::identityOf(const QString& file)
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

QString StationWatch::stationFile(FileIdentity& id) const
{
    QString file = m_setup.folder + QLatin1Char('/') + kStationFile;
    id = identityOf(file);
    if (!id.valid) {
        file = findFileNoCase(m_setup.folder, kStationFile);
        id = identityOf(file);
    }
    return file;
}

// A name that does not resolve (the name server not yet up after a power
// failure, say) is looked up again at every step until it does.
void StationWatch::resolveHost()
{
    if (m_resolved || m_setup.folder.isEmpty())
        return;
    try {
        QString share = m_setup.folder;
        m_host = determineRootPC(m_network, share, &m_servedHere);
        m_share = share.isEmpty() ? m_setup.folder : share;
    } catch (const Failure&) {
        m_host.clear(); // a share name without a share: never answers
        m_servedHere = false;
    }
    m_resolved = !m_host.isEmpty();
}

void StationWatch::close()
{
    if (m_store) {
        m_store->close();
        m_store.reset();
    }
    m_open = FileIdentity{};
}

void StationWatch::fault(StationReport& report, const QString& text, MsgIcon icon)
{
    m_faultThisStep = true;
    m_workingSince = QDateTime();
    if (m_faultReported)
        return;
    m_faultReported = true;
    report.messages.append(StationMessage{text, icon});
}

void StationWatch::databaseError(StationReport& report, int procedure, long number, const QString& description)
{
    fault(report,
          QCoreApplication::translate("StationWatch", "There was an Error with Tarnwick DataBase!\r\nError# %1 Procedure# %2  %3")
              .arg(number)
              .arg(procedure)
              .arg(description),
          MsgIcon::Exclamation);
}

// Opens the database: the driver its first bytes name, a short wait for
// locks, the tables the program reads checked, this computer's mask created
// on first meeting, the last seen number set and the newest events read for
// the list. Throws when the database cannot be used (StationBusy while it is
// locked).
void StationWatch::connect(StationReport& report, const QString& password)
{
    close();
    const QString file = findFileNoCase(m_setup.folder, kStationFile);
    const FileIdentity id = identityOf(file);
    if (!id.valid)
        throw Failure(err::FileNotFound, QCoreApplication::translate("StationWatch", "File not found: %1").arg(file));
    auto store = createStationStore(file);
    store->setLockWaitMilliseconds(m_setup.lockWaitMs);
    store->open(file, password, m_setup.connectTimeoutSeconds);
    store->verifySchema();
    m_store = std::move(store);
    m_open = id;

    if (!m_store->tableExists(m_setup.maskTable)) {
        for (auto step : {&StationStore::copyMaskTemplate, &StationStore::addMaskingColumn, &StationStore::initMaskingColumn}) {
            try {
                (m_store.get()->*step)(m_setup.maskTable);
            } catch (const Failure&) {
                // each step on its own; a read-only station keeps its mask elsewhere
            }
        }
    }
    // Events that exist when a database is first met are never reported as
    // new. A database met again keeps its last seen number, so that events
    // raised while it was out of reach are still reported; one whose numbers
    // went down was replaced and starts from its maximum.
    m_deliveredAbove.clear();
    try {
        m_store->beginRead();
        describeAll(report);
        const qint64 m = m_store->maxEventId().value_or(0);
        if (m_lastSeen > m)
            report.renumbered = true;
        if (m_lastSeen < 0 || m_lastSeen > m)
            m_lastSeen = m;
        RecordSet recent = m_store->currentEvents(m_lastSeen - RecentEventsKept, m_lastSeen);
        recent.keepLast(RecentEventsKept);
        describe(report, recent);
        report.recent = std::move(recent);
    } catch (const StationBusy&) {
        m_store->endRead();
        throw;
    } catch (const Failure&) {
        // read at the next step
    }
    m_store->endRead();
}

bool StationWatch::ensureCurrent(StationReport& report, bool inUse, const QString& password)
{
    FileIdentity id;
    const QString file = stationFile(id);
    if (!id.valid) {
        // Deleted, moved, or its folder renamed or unreadable: nothing to
        // read; the station shows as unreachable until the file is back.
        close();
        if (inUse)
            fault(report, QCoreApplication::translate("StationWatch", "Unable to connect to Database at location: \r") + file, MsgIcon::None);
        return false;
    }
    if (m_store && m_open == id)
        return true;
    // Not open yet, or the path names another file now (replaced or moved
    // in): read the file that is there.
    try {
        connect(report, password);
    } catch (const StationBusy&) {
        close();
        throw;
    } catch (const Failure& f) {
        close();
        fault(report,
              QCoreApplication::translate("StationWatch", "The station database %1 cannot be used: %2\r\nThe station is shown as unusable and is tried "
                                                          "again at every poll.")
                  .arg(file, f.description()),
              MsgIcon::Exclamation);
        return false;
    }
    return true;
}

// The whole code table, so that any code can be described on the window
// thread without asking the station.
bool readCodeTable(StationStore& store, QHash<QString, CodeDescription>& into)
{
    try {
        const RecordSet codes = store.eventCodes();
        // EventCodeId, the group's description, the code's Description.
        if (codes.columnCount() < 3)
            return false;
        for (int r = 0; r < codes.RecordCount(); ++r) {
            if (codes.isNullAt(r, 0))
                continue;
            CodeDescription d;
            const QString code = codes.textAt(r, 0);
            d.english = codes.isNullAt(r, 2) ? QString() : codes.textAt(r, 2);
            try {
                d.chinese = store.eventDescription(code, true);
            } catch (const Failure&) {
                d.chinese = d.english;
            }
            into.insert(code, d);
        }
        return true;
    } catch (const StationBusy&) {
        throw;
    } catch (const Failure&) {
        return false; // described row by row as events arrive
    }
}

void StationWatch::describeAll(StationReport& report)
{
    report.codeTable = readCodeTable(*m_store, report.descriptions);
}

void StationWatch::describe(StationReport& report, const RecordSet& rows)
{
    const int codeColumn = rows.columnIndex(QStringLiteral("EventCode"));
    if (codeColumn < 0 || !m_store)
        return;
    for (int r = 0; r < rows.RecordCount(); ++r) {
        if (rows.isNullAt(r, codeColumn))
            continue;
        const QString code = rows.textAt(r, codeColumn);
        if (report.descriptions.contains(code))
            continue;
        CodeDescription d;
        try {
            d.english = m_store->eventDescription(code, false);
            try {
                d.chinese = m_store->eventDescription(code, true);
            } catch (const Failure&) {
                d.chinese = d.english;
            }
        } catch (const Failure& f) {
            // A code the station's EventCodes does not know is still an
            // event: it is shown and printed as such.
            if (f.number() == err::NoCurrentRecord)
                d.known = false;
            else
                databaseError(report, 2, f.number(), f.description());
        }
        report.descriptions.insert(code, d);
    }
}

// The rows above the last seen number up to the tick's maximum, read in the
// step's read transaction, so that each new event is handed over once and
// in order even while the station writes. Pages of the event table that
// cannot be read (a damaged Jet file) do not hold the rows of the others:
// those arrive, and the last seen number stays below the gap until the pages
// can be read again, so that nothing on them is lost.
void StationWatch::readNewRows(StationReport& report, qint64 maximum, bool inUse, const QDateTime& now)
{
    RecordSet rows;
    report.readAfter = m_lastSeen;
    try {
        rows = m_store->currentEvents(m_lastSeen, maximum);
    } catch (const StationBusy&) {
        if (!m_busySince.isValid())
            m_busySince = now;
        return;
    } catch (const Failure& f) {
        databaseError(report, inUse ? 13 : 14, f.number(), f.description());
        return;
    }
    const QStringList unreadable = m_store->unreadablePages();
    if (!m_deliveredAbove.isEmpty()) {
        // Drop what was handed over while pages were missing.
        const QSet<qint64> done(m_deliveredAbove.cbegin(), m_deliveredAbove.cend());
        const int id = rows.requireColumn(QStringLiteral("BVEventID"));
        RecordSet fresh = rows.newest(0);
        int from = -1;
        for (int r = 0; r < rows.RecordCount(); ++r) {
            const bool skip = done.contains(rows.intAt(r, id));
            if (skip && from >= 0) {
                fresh.appendRows(rows, from, r);
                from = -1;
            } else if (!skip && from < 0) {
                from = r;
            }
        }
        if (from >= 0)
            fresh.appendRows(rows, from, rows.RecordCount());
        rows = std::move(fresh);
    }
    describe(report, rows);
    if (unreadable.isEmpty()) {
        m_lastSeen = maximum;
        m_deliveredAbove.clear();
        m_unreadableSince = QDateTime();
    } else {
        const int id = rows.requireColumn(QStringLiteral("BVEventID"));
        for (int r = 0; r < rows.RecordCount(); ++r)
            m_deliveredAbove.append(rows.intAt(r, id));
        noteUnreadable(report, unreadable, now);
    }
    report.rows = std::move(rows);
}

void StationWatch::noteUnreadable(StationReport& report, const QStringList& pages, const QDateTime& now)
{
    if (!m_unreadableSince.isValid())
        m_unreadableSince = now;
    m_unreadableThisStep = true;
    if (m_unreadableSince.msecsTo(now) >= UnreadableFaultAfterMs)
        fault(report,
              QCoreApplication::translate("StationWatch", "There was an Error with Tarnwick DataBase!\r\n%1\r\nThe events on the pages that can be "
                                                          "read are still shown; the station is read again at every poll.")
                  .arg(pages.join(QStringLiteral("\r\n"))),
              MsgIcon::Exclamation);
}

StationReport StationWatch::setUp(bool inUse, const QDateTime& now, const QString& password)
{
    StationReport report;
    report.setup = true;
    m_faultThisStep = false;
    resolveHost();
    const QString file = findFileNoCase(m_setup.folder, kStationFile);
    if (!identityOf(file).valid) {
        // The profile in use stays in use while its database is missing;
        // the poll opens it as soon as it appears.
        close();
        if (inUse)
            fault(report, QCoreApplication::translate("StationWatch", "Unable to connect to Database at location: \r") + file, MsgIcon::None);
    } else {
        try {
            connect(report, password);
        } catch (const Failure&) {
            // Locked, damaged, wrong password or gone: the poll tries again
            // at every tick and reports a database it cannot use.
            close();
        }
    }
    if (m_store)
        report.installation = m_installation.read(m_setup.folder, true, now);
    report.hostAddress = m_host;
    report.servedHere = m_servedHere;
    report.sharePath = m_share;
    report.open = bool(m_store);
    report.lastSeen = m_lastSeen;
    finish(report, false, now, 10000);
    return report;
}

StationReport StationWatch::step(const StepRequest& request)
{
    StationReport report;
    m_faultThisStep = false;
    m_unreadableThisStep = false;
    const QDateTime& now = request.now;
    resolveHost();
    bool clean = false;
    const auto unreachable = [&] {
        // A station that is only locked keeps its picture.
        if (!m_busySince.isValid())
            report.status = ProfileStatus::Unreachable;
    };
    try {
        if (!request.echoStatus || *request.echoStatus != 0) {
            // Without a network, or a share that does not answer: nothing is
            // asked of the station; its database is opened again when the
            // share answers.
            m_shareDown = true;
            report.shareAnswers = false;
            unreachable();
        } else {
            if (m_shareDown) {
                // The share answers again: its database is opened afresh below.
                m_shareDown = false;
                close();
            }
            if (!ensureCurrent(report, request.inUse, request.password)) {
                unreachable();
            } else {
                m_store->beginRead();
                const bool communicating = m_store->communication();
                m_busySince = QDateTime();
                std::optional<qint64> maximum;
                if (communicating) {
                    try {
                        maximum = m_store->maxEventId().value_or(0);
                    } catch (const StationBusy&) {
                        if (!m_busySince.isValid())
                            m_busySince = now;
                    } catch (const Failure& f) {
                        databaseError(report, 15, f.number(), f.description());
                    }
                }
                if (!maximum) {
                    unreachable();
                } else {
                    report.status = ProfileStatus::Reachable;
                    if (auto views = m_installation.read(m_setup.folder, false, now))
                        report.installation = std::move(views);
                    if (request.rewindTo && *request.rewindTo >= 0 && *request.rewindTo < m_lastSeen && m_deliveredAbove.isEmpty())
                        m_lastSeen = *request.rewindTo;
                    // A long backlog is read in parts: this step's, the next
                    // one's at the next tick.
                    const qint64 m = m_setup.eventsPerStep > 0 && m_lastSeen >= 0 ? std::min(*maximum, m_lastSeen + m_setup.eventsPerStep) : *maximum;
                    const QStringList unreadable = m_store->unreadablePages();
                    if (!unreadable.isEmpty() && m <= m_lastSeen) {
                        // The newest events are on a page that cannot be
                        // read: that is no new database, the number stays.
                        noteUnreadable(report, unreadable, now);
                    } else if (m_lastSeen < 0 || m < m_lastSeen) {
                        // First answer of a database that could not be read
                        // when it was opened: its events so far are not
                        // new. A maximum that went down means a new
                        // database: it starts again from its maximum.
                        report.renumbered = m_lastSeen >= 0;
                        m_lastSeen = m;
                        m_deliveredAbove.clear();
                        clean = true;
                    } else if (m == m_lastSeen) {
                        clean = true;
                    } else {
                        readNewRows(report, m, request.inUse, now);
                        clean = m_lastSeen == m && !m_busySince.isValid();
                    }
                }
                m_store->endRead();
            }
        }
    } catch (const StationBusy&) {
        if (m_store)
            m_store->endRead();
        if (!m_busySince.isValid())
            m_busySince = now;
    } catch (const Failure&) {
        // The database went away under its connection: it is opened again
        // when the share answers.
        close();
        m_shareDown = true;
        report.shareAnswers = false;
        report.status = ProfileStatus::Unreachable;
    }
    report.hostAddress = m_host;
    report.servedHere = m_servedHere;
    report.sharePath = m_share;
    report.open = bool(m_store);
    report.lastSeen = m_lastSeen;
    finish(report, clean && !m_unreadableThisStep, now, request.busyAfterMs);
    return report;
}

// One message per outage: an outage ends only when the station has worked
// for OutageEndsAfterMs in a row; until then faults that come and go give no
// new box.
void StationWatch::finish(StationReport& report, bool clean, const QDateTime& now, int busyAfterMs)
{
    clean = clean && !m_faultThisStep;
    report.clean = clean;
    if (clean) {
        m_busySince = QDateTime();
        if (m_faultReported) {
            if (!m_workingSince.isValid())
                m_workingSince = now;
            if (m_workingSince.msecsTo(now) >= OutageEndsAfterMs) {
                m_faultReported = false;
                m_workingSince = QDateTime();
            }
        }
    } else {
        m_workingSince = QDateTime();
    }
    // The button and title show the state of the moment, also while the
    // outage's box keeps quiet.
    using H = ShellHooks::StationHealth;
    if (m_faultThisStep)
        report.health = H::Fault;
    else if (m_busySince.isValid() && m_busySince.msecsTo(now) >= busyAfterMs)
        report.health = H::Busy;
    else
        report.health = H::Working;
}

} // namespace tarn
