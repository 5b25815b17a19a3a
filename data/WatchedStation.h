#pragma once
// One watched station as the window thread knows it: the worker that owns
// its connection (StationWorker.h), what that worker last found (address,
// share name, the open database, the last seen event number, the newest
// events, the code descriptions, the installation's views, the health), and
// whether the worker answers. A poll step is one call: poll() echoes the
// computer that serves the folder (never this computer's own folders), asks
// the worker for its step, and hands the answer to the owner's sink, on the
// window thread. Nothing here waits for the worker or touches its folder.
#include "data/ShellHooks.h"
#include "data/StationWorker.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarn {

class Clock;
class NetworkProbe;
class StationInbox;

class WatchedStation : public std::enable_shared_from_this<WatchedStation> {
public:
    using Health = ShellHooks::StationHealth;
    // Gets every answer of the worker, on the window thread, after the
    // station has taken in what it keeps of it.
    using Sink = std::function<void(WatchedStation&, StationReport&)>;

    // The folder's key is what the station is found by (the folder, cleaned).
    WatchedStation(NetworkProbe& network, const Clock& clock, std::shared_ptr<StationInbox> inbox, QString key,
                   StationSetup setup, Sink sink);
    ~WatchedStation();
    WatchedStation(const WatchedStation&) = delete;
    WatchedStation& operator=(const WatchedStation&) = delete;

    const QString& key() const { return m_key; }
    // Called whenever the worker is asked something (a setup or a step).
    void onAsk(std::function<void()> asked) { m_asked = std::move(asked); }

    // ---- asking the worker ------------------------------------------------------
    // Opens the database afresh (the profile list was read again), with the
    // database password setting where the driver needs one.
    void setUp(bool inUse, const QString& password);
    struct PollRequest {
        bool networkAlive = true; // false: nothing is asked of the station
        bool inUse = false;       // its profile is the one in use
        int echoTimeoutMs = 200;
        int busyAfterMs = 10000;
        QString password; // the database password setting, for a reopen
        // Asked when the echo has come back: nullopt
        // when the step is no longer wanted (the profile left the list, the
        // network went down), else whether its profile is in use.
        std::function<std::optional<bool>()> stillWanted;
        // Read the events after this number again (ShellHooks::rewindTo).
        std::optional<qint64> rewindTo;
    };
    // One poll step; nothing while the station's echo is out or its worker
    // owes an answer.
    void poll(const PollRequest& request);
    // Runs `look` on the worker with its open connection (null when none) and
    // waits for it to have run (tests).
    void inspect(const std::function<void(StationStore*)>& look);

    // ---- whether it answers -------------------------------------------------------
    // The worker owes an answer to a setup or a step.
    bool owesAnswer() const { return m_outstanding > 0; }
    // An echo is out or the worker owes an answer.
    bool busy() const { return m_echoOut || m_outstanding > 0; }
    // True when the worker has owed an answer for `afterMs` and was not yet
    // known to be stuck: from now on it is not answering.
    bool becameStuck(const QDateTime& now, int afterMs);
    // True once per outage: whether its message is still to be said.
    bool claimOutageNotice();
    // A station whose folder left the list ends once it has answered.
    bool retired() const { return m_retired; }
    void setRetired(bool retired) { m_retired = retired; }

    // ---- what the worker found ------------------------------------------------------
    // Forgets what was found, for a slot that watched another folder before:
    // it is found again by the setup that follows.
    void forgetFindings(qint64 lastSeen);
    const QString& hostAddress() const { return m_hostAddress; }
    const QString& sharePath() const { return m_sharePath; }
    bool servedHere() const { return m_servedHere; }
    bool open() const { return m_open; }
    // The last seen event number; -1 until the database has been read.
    qint64 lastSeen() const { return m_lastSeen; }
    // The newest events seen, for reloads of the list (no columns until read).
    const RecordSet& recent() const { return m_recent; }
    // A code's descriptions as the station gave them; `codeTable`: they are
    // its whole code table.
    const QHash<QString, CodeDescription>& descriptions() const { return m_descriptions; }
    bool codeTable() const { return m_codeTable; }
    // The whole code table as a history request found it.
    void learnCodes(const QHash<QString, CodeDescription>& codes);
    const InstallationViews* installation() const { return m_installation ? &*m_installation : nullptr; }
    // Fault, busy or working as the last answer said; not answering while stuck.
    Health health() const { return m_notAnswering ? Health::NotAnswering : m_reportedHealth; }

private:
    void post(std::function<StationReport(StationWatch&)> job);
    void postStep(std::optional<int> echoStatus, const PollRequest& request, bool inUse);
    void received(StationReport& report);
    void takeFindings(StationReport& report);
    void setAsideReplayed(StationReport& report);

    NetworkProbe& m_network;
    const Clock& m_clock;
    std::shared_ptr<StationInbox> m_inbox;
    QString m_key;
    QString m_folder;
    Sink m_sink;
    std::function<void()> m_asked;
    std::unique_ptr<StationWorker> m_worker;
    // Echo answers come through it; never once the station is gone.
    std::unique_ptr<QObject> m_echoContext;

    bool m_echoOut = false;
    int m_outstanding = 0; // setups and steps asked, not yet answered
    QDateTime m_askedAt;   // when the oldest of them was asked
    bool m_notAnswering = false;
    bool m_outageSaid = false; // the outage's message shown (not answering, or the worker's fault)
    QDateTime m_workingSince;  // clean answers since, ending the outage after a while
    bool m_retired = false;

    QString m_hostAddress;
    QString m_sharePath;
    bool m_servedHere = false;
    bool m_open = false;
    qint64 m_lastSeen = -1;
    // The newest event handed on as new: events read again at or below it
    // (a forwarder's rewind) are never handed on as new a second time.
    qint64 m_handedUpTo = -1;
    bool m_renumberedPending = false; // a setup found the numbers went down
    RecordSet m_recent;
    QHash<QString, CodeDescription> m_descriptions;
    bool m_codeTable = false;
    std::optional<InstallationViews> m_installation;
    Health m_reportedHealth = Health::Working;
};

} // namespace tarn
