#pragma once
// The one object that talks to the stations' event databases: a watched
// station per profile slot 1..6 (WatchedStation.h: its worker, which owns
// the connection, and what the poll has seen of it), the profile in use,
// this computer's mask table and the reachability tests. Nothing here
// touches a station's folder on the window thread.
#include "data/RecordSet.h"
#include "data/ShellHooks.h"
#include "platform/Prompt.h"
#include "data/StationStore.h"
#include "data/WatchedStation.h"

#include <QDateTime>
#include <QObject>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarn {

class CBrandvaleServer;
class StationInbox;
struct PlatformServices;

class CBVDatabase {
public:
    static constexpr int Slots = 7; // 0..6; 0 is never opened

    // Creation: reads the profile in use, builds the mask table name,
    // connects every profile (on the stations' workers).
    CBVDatabase(CBrandvaleServer& server, ShellHooks& shell, const PlatformServices& platform);
    // Release: stops every station's worker (one stuck on a share is left
    // to end by itself, never waited for).
    ~CBVDatabase();

    // ---- public fields ----------------------------------------------------
    QString ProfileName;
    QString ProfilePath;
    int CurrentIndex = 0;
    QString MaskTableName;
    int MaxPing = 200;

    // ---- connections --------------------------------------------------------
    // Reads the profile list and the profile in use, and has every listed
    // station's worker open its database afresh. A worker keeps watching its
    // folder when the folder moves to another slot.
    void ConnectDatabase();
    int checkConnection(const QString& testPath);
    // Whether `folder` holds each of `names` (any letter case), looked at on
    // a thread of its own while the main window waits; nothing when the
    // wait was cancelled.
    std::optional<QList<bool>> stationFilesPresent(const QString& folder, const QStringList& names);
    QString DetermineRootPC(QString& path);

    // ---- codes ----------------------------------------------------------------
    // The description of a code of the events handed over (the language the
    // installation asks for); "Unknown event code EE" for a code the station
    // does not know.
    QString GetEventDescription(const QString& eventCode);
    QString GetEventCodeGroup(const QString& eventCode);

    // ---- polling ---------------------------------------------------------------
    // One poll tick of every listed profile, in list order: each station's
    // echo and step, unless its echo is still out or its worker owes an
    // answer. What each step found reaches the facade later
    // (CBrandvaleServer::stationStepped). A fault of one station never keeps
    // the others from being polled.
    void pollStations();
    // True while a step or setup asked of the slot's worker has not been
    // answered (a tick then leaves the slot alone).
    bool stepOutstanding(int slot) const;
    // True while any station's echo is out or its worker owes an answer.
    bool anyOutstanding() const;
    // Marks stations whose worker has not answered for NotAnsweringAfterMs.
    void checkAnswering();
    static constexpr int NotAnsweringAfterMs = 3000;
    // The last seen event number of a slot; -1 until its database has been read.
    qint64 NumberofEvents(int index) const;
    // The newest `count` events of the profile in use (oldest first), or
    // nothing when its station has not been read. During a hand-over these
    // are the rows handed over; otherwise the events the poll has seen, so
    // that a reload never shows an event that the poll will hand over later.
    // Nothing here reads the station.
    std::optional<RecordSet> GetCurrentEvents(int count);
    // The newest events the poll has seen of any slot (oldest first), up to
    // `count`, and the description of a code there; nothing reads the station.
    RecordSet seenEvents(int slot, int count) const;
    QString describeSeen(int slot, const QString& eventCode) const;
    // What a slot's station is known by: its folder as listed, cleaned
    // (empty for a slot without a profile). It stays the same across
    // restarts and when the profile is renamed or moves to another slot.
    QString stationKey(int slot) const;
    // The profile name a slot's station is listed under (empty: none).
    QString profileName(int slot) const;
    // The installation's configuration of a slot as its worker read it;
    // null until read.
    const InstallationViews* installation(int slot) const;

    // ---- the watch of each slot ---------------------------------------------------
    using StationHealth = ShellHooks::StationHealth;
    // The poll waits this long for a station's lock, then tries again at the
    // next tick (milliseconds).
    static constexpr int PollLockWaitMs = 40;
    // A station locked for longer than this shows as busy (milliseconds).
    int busyAfterMs = 10000;

    // ---- history and mask ------------------------------------------------------
    // Each runs on a thread of its own with a connection of its own, so
    // that the poll of every station goes on meanwhile; the caller waits in
    // the main window's wait (ShellHooks::waitForStation), which can be
    // cancelled. A station whose earlier request has not come back is not
    // asked again until it does.
    std::optional<RecordSet> GetEventList();
    std::optional<RecordSet> GetMaskedEventList();
    std::optional<RecordSet> GetEventReport(const QString& startDate, const QString& endDate,
                                            const QString& zoneFilter, const QString& eventFilter);
    std::optional<RecordSet> GetEventCodes();
    std::optional<RecordSet> GetEventMask();
    void SaveEventMask(RecordSet& rs);
    bool GetMaskingEnabled();
    void SetMaskingEnabled(bool maskingEnabled); // errors reach the caller
    QString GetEarliestEventDate();
    // True when the wait of the last history request was cancelled: nothing
    // of it was applied, and nothing is to be said.
    bool requestCancelled() const { return m_requestCancelled; }

    // ---- for tests and benchmarks ------------------------------------------------
    // True when the slot's worker has its database open.
    bool connected(int slot) const;
    QString hostAddress(int slot) const;
    QString sharePath(int slot) const;
    int Ping(const QString& address);
    // Runs `look` on the slot's worker with its open connection (null when
    // none) and waits for it to have run.
    void inspectConnection(int slot, const std::function<void(StationStore*)>& look);
    // How history requests read: events per read transaction (0: a few
    // milliseconds' worth) and what runs between two of them, on the
    // request's thread (tests).
    void setHistoryReading(int chunkEvents, std::function<void()> betweenChunks);

private:
    // What a slot watches: the profile's folder as listed, and the station
    // object of that folder (a profile moved to another slot keeps it).
    struct Slot {
        QString folder;
        QString key;  // the folder, cleaned: what a station is found by
        QString name; // the profile's name as listed
        std::shared_ptr<WatchedStation> station;
        StationHealth shownHealth = StationHealth::Working; // what the main window shows
    };

    void showDatabaseError(int procedure, long number, const QString& description);
    void reportBadIndex(const QString& stored);
    void noProfileInUse();
    WatchedStation* stationAt(int slot) const;
    std::optional<qint64> knownLastSeen(const QString& key) const;
    void stationAnswered(WatchedStation& station, StationReport& report);
    void showHealth(int slot);
    void startAnswerCheck();
    void retire(const std::shared_ptr<WatchedStation>& station);
    void forget(const WatchedStation& station);
    std::shared_ptr<WatchedStation> stationFor(const QString& key, const QString& folder);
    QString password() const;
    // Whether an echo that came back still belongs to the profile of slot
    // `slot` watching `folder`; the profile in use, or nothing.
    std::optional<bool> echoStillWanted(int slot, const QString& folder, const WatchedStation* station) const;
    // Runs `job` on a thread of its own while the main window waits without
    // holding the poll; nothing when the wait was cancelled (the answer is
    // then dropped). `finished` runs on the window thread once the job has
    // ended, also after a cancelled wait.
    // `cancel`, when given, is set when the wait is cancelled or the
    // database object goes.
    template <class R>
    std::optional<R> offWindowThread(const QString& what, std::function<R()> job, std::function<void()> finished = {},
                                     std::shared_ptr<std::atomic<bool>> cancel = {});
    // Runs `job` on a connection of its own to the database of the profile in
    // use, on a thread of its own; nothing after a failure (shown in the
    // database box with `procedure`) or a cancelled wait.
    template <class R>
    std::optional<R> onStation(int procedure, const QString& what, std::function<R(StationStore&)> job);

    CBrandvaleServer& m_server;
    ShellHooks& m_shell;
    const PlatformServices& m_platform;

    std::array<Slot, Slots> m_slots;
    std::vector<std::shared_ptr<WatchedStation>> m_stations; // every worker alive, stuck ones included
    QHash<QString, qint64> m_lastSeenByFolder;               // kept across workers of a folder
    QSet<QString> m_historyBusy;                             // folders with a history request out
    std::unique_ptr<QObject> m_receiver;                     // where the workers' reports arrive
    std::shared_ptr<StationInbox> m_inbox;
    QTimer* m_answerCheck = nullptr; // owned by m_receiver
    bool m_polling = false;          // while pollStations() runs: the profile list just read holds
    int ProcedureNumber = 0;
    struct HandOver {
        int count;
        std::optional<RecordSet> rows;
    };
    std::optional<HandOver> m_handOver;
    bool m_requestCancelled = false;
    std::vector<std::weak_ptr<std::atomic<bool>>> m_requestCancels; // of the requests waited for
    int m_historyChunkEvents = 0;
    std::function<void()> m_historyBetweenChunks;
    int m_connectTimeout;
    int m_commandTimeout;
};

} // namespace tarn
