#pragma once
// The watch of one station on a thread of its own. Everything that touches
// the station's folder or the name service runs here: file identity checks,
// opening and reopening the database, lock waits, the maximum and the new
// rows with their descriptions, Jet retries and the host-name look-up. A
// share that hangs (a dead NFS or SMB server blocks every request, for
// minutes) holds only this thread; the window thread gets what each step
// found as a StationReport, in order, and never waits for it.
#include "data/RecordSet.h"
#include "data/ShellHooks.h"
#include "data/InstallationViews.h"
#include "platform/Prompt.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarn {

class NetworkProbe;
class StationStore;

// The computer that serves a folder, as a dotted address (empty when its
// name does not resolve), and the folder's share name in `path`: "//host/
// share" as given, or found from the folder's mount; a folder on a local
// disk is served by this computer (`servedHere`, when given, tells which).
// Throws a Failure for a share name without a share.
QString determineRootPC(NetworkProbe& network, QString& path, bool* servedHere = nullptr);

// What the watch of a station needs to know; set by the window thread.
struct StationSetup {
    QString folder;                      // the profile's folder as listed
    QString maskTable;                   // this computer's mask table
    int connectTimeoutSeconds = 15;      // an open's wait for a busy database
    int lockWaitMs = 40;                 // a poll statement's wait for the station's lock
    std::optional<qint64> knownLastSeen; // the last event seen of this folder before
    int eventsPerStep = 0;               // new events read by one step at most; 0: all
};

// How many of a station's newest events are kept for reloads of the list (a
// window the height of the screens shows fewer).
constexpr int RecentEventsKept = 1000;

// One step of the watch, asked by a poll tick.
struct StepRequest {
    std::optional<int> echoStatus; // nullopt: the network is down, nothing is asked
    bool inUse = false;            // the profile in use (its missing database is said)
    QDateTime now;                 // the window thread's clock
    int busyAfterMs = 10000;       // a lock held longer shows the station as busy
    // The database password setting, for an open in this step (drivers
    // that need one); never kept by the watch.
    QString password;
    // Read the events after this number again (when below the last seen one).
    std::optional<qint64> rewindTo;
};

struct StationMessage {
    QString text;
    MsgIcon icon = MsgIcon::None;
};

// An event code's descriptions as the station's code tables give them.
struct CodeDescription {
    QString english;
    QString chinese; // falls back to the English one
    bool known = true;
};

// Reads a station's whole code table into `into`; false when it cannot be
// read (StationBusy goes to the caller).
bool readCodeTable(StationStore& store, QHash<QString, CodeDescription>& into);

// What a setup or a step found.
struct StationReport {
    bool setup = false;       // the answer to a setup (the database opened afresh)
    QString hostAddress;      // the computer serving the folder; empty until it resolves
    bool servedHere = false;  // the folder is on a disk of this computer: nothing to echo
    QString sharePath;        // the folder's share name, or the folder
    bool shareAnswers = true; // its echo came back (false while the network is down)
    bool open = false;        // the station's database is open
    // What the poll shows of the station: reachable, unreachable, or nothing
    // (a station only locked keeps its picture).
    std::optional<ProfileStatus> status;
    qint64 lastSeen = -1; // the newest event seen after this step
    // New events, (last seen before, lastSeen], ascending, in the layout of
    // the current events (with EventCodeGroupID).
    RecordSet rows;
    qint64 readAfter = -1; // `rows` are the events above this number (-1: none read)
    // Set on the window thread: the events of `rows` that were handed on
    // before and are read again because a forwarder asked for them
    // (StepRequest::rewindTo). A forwarder takes them; nothing shows, sounds
    // or prints them again.
    RecordSet replayed;
    // The station's event numbers went down (its database was replaced):
    // the watch goes on from its newest event.
    bool renumbered = false;
    // The newest events up to lastSeen (a database opened afresh): they
    // replace what the window thread holds for reloads.
    std::optional<RecordSet> recent;
    QHash<QString, CodeDescription> descriptions; // of every code of `rows` and `recent`
    bool codeTable = false;                       // `descriptions` holds the station's whole code table
    // The configuration, when it was read for the first time or changed.
    std::optional<InstallationViews> installation;
    QList<StationMessage> messages; // boxes to show, once per outage
    ShellHooks::StationHealth health = ShellHooks::StationHealth::Working;
    bool clean = false; // the station worked throughout the step
    // Set on the window thread: the first newest events known of the station.
    bool firstRead = false;
    bool installationChanged = false; // set on the window thread
};

// The station's side: lives on the worker thread, never touched by the
// window thread.
class StationWatch {
public:
    StationWatch(NetworkProbe& network, StationSetup setup);
    ~StationWatch();

    // Opens the database afresh (the profile list was read again), with the
    // database password setting where the driver needs it.
    StationReport setUp(bool inUse, const QDateTime& now, const QString& password = QString());
    StationReport step(const StepRequest& request);
    // The open connection, or null (for tests).
    StationStore* store() const { return m_store.get(); }

    // How long a fault must have been gone before a new one is said again.
    static constexpr int OutageEndsAfterMs = 30000;
    // How long pages of the event table may stay unreadable before the
    // station is in fault.
    static constexpr int UnreadableFaultAfterMs = 10000;

private:
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool valid = false;
        bool operator==(const FileIdentity& o) const { return valid == o.valid && device == o.device && inode == o.inode; }
    };
    static FileIdentity identityOf(const QString& file);
    // The station's database file (found whatever its letter case) and its
    // identity; the name as spelt is tried first, one file test when it is
    // there.
    QString stationFile(FileIdentity& id) const;

    void resolveHost();
    void connect(StationReport& report, const QString& password);
    void close();
    bool ensureCurrent(StationReport& report, bool inUse, const QString& password);
    void readNewRows(StationReport& report, qint64 maximum, bool inUse, const QDateTime& now);
    void noteUnreadable(StationReport& report, const QStringList& pages, const QDateTime& now);
    void describe(StationReport& report, const RecordSet& rows);
    void describeAll(StationReport& report);
    void fault(StationReport& report, const QString& text, MsgIcon icon);
    void databaseError(StationReport& report, int procedure, long number, const QString& description);
    void finish(StationReport& report, bool clean, const QDateTime& now, int busyAfterMs);

    NetworkProbe& m_network;
    StationSetup m_setup;
    QString m_host;
    QString m_share;
    bool m_resolved = false;
    bool m_servedHere = false;
    std::unique_ptr<StationStore> m_store;
    FileIdentity m_open;
    qint64 m_lastSeen = -1;
    bool m_shareDown = false;
    // One message per outage: a fault is said once, and again only after
    // the station has worked for OutageEndsAfterMs in a row.
    bool m_faultReported = false;
    bool m_faultThisStep = false;
    bool m_unreadableThisStep = false;
    QDateTime m_workingSince;
    QDateTime m_busySince;
    QDateTime m_unreadableSince;
    // Events above m_lastSeen already handed over while pages of the event
    // table could not be read; they are not handed over again.
    QList<qint64> m_deliveredAbove;
    InstallationReader m_installation;
};

} // namespace tarn
