#pragma once
// The one object that talks to the stations' event databases: one
// connection per profile slot 1..6, the profile in use, this computer's
// mask table, the reachability tests, and the event fetches of the poll.
#include "data/RecordSet.h"
#include "data/ShellHooks.h"
#include "platform/Prompt.h"
#include "data/StationStore.h"

#include <QDateTime>
#include <QObject>
#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tarn {

class CBrandvaleServer;
struct PlatformServices;

class CBVDatabase {
public:
    static constexpr int Slots = 7; // 0..6; 0 is never opened

    // Creation: reads the profile in use, builds the mask table name,
    // connects every profile.
    CBVDatabase(CBrandvaleServer& server, ShellHooks& shell, const PlatformServices& platform);
    // Release: closes every open connection.
    ~CBVDatabase();

    // ---- public fields ----------------------------------------------------
    QString ConnString;
    QString ProfileName;
    QString ProfilePath;
    int CurrentIndex = 0;
    QString MaskTableName;
    int MaxPing = 200;

    // ---- connections --------------------------------------------------------
    void ConnectDatabase();
    int checkConnection(const QString& testPath);
    void closeLocal();
    QString DetermineRootPC(QString& path);

    // ---- codes ----------------------------------------------------------------
    QString GetEventDescription(const QString& eventCode);
    QString GetEventCodeGroup(const QString& eventCode);

    // ---- polling ---------------------------------------------------------------
    bool GetConnectionStatus(int index);
    // GetConnectionStatus in two halves, so that the poll need not wait for
    // the echo: the slot's echo, whose status reaches `done` later (never
    // after `context` is gone), and what follows once that status is known.
    void startEcho(int index, QObject* context, std::function<void(int status)> done);
    bool connectionStatusAfterEcho(int index, int echoStatus);
    // The folder of the profile a slot watches; empty for a slot past the list.
    QString slotFolder(int slot) const { return m_watch.at(size_t(slot)).folder; }
    qint64 GetMaxEventNumber(int index);
    // The last seen event number of a slot; -1 until its database has been read.
    qint64 NumberofEvents(int index) const;
    void SetNumberofEvents(qint64 lastSeen, int index);
    // The newest `count` events of the profile in use (oldest first), or
    // nothing after a failure. During a poll hand-over the newest event is the
    // tick's maximum, so exactly the rows the tick counted are fetched.
    std::optional<RecordSet> GetCurrentEvents(int count);
    void GetRemoteEvents(int index, qint64 count);

    // ---- the watch of each slot ---------------------------------------------------
    using StationHealth = ShellHooks::StationHealth;
    // The poll waits this long for a station's lock, then tries again at the
    // next tick (milliseconds).
    static constexpr int PollLockWaitMs = 40;
    // A station locked for longer than this shows as busy (milliseconds).
    int busyAfterMs = 10000;

    // The poll brackets its work on one slot with these. A box raised in
    // between does not wait for its answer and is shown once per fault: not
    // again until the slot has had a clean step (`clean`) in between.
    void beginSlotPoll(int slot);
    void endSlotPoll(int slot, bool clean);
    // A fault of the poll outside any database operation (the server box).
    void reportPollFault(const QString& text, MsgIcon icon);
    // Makes the slot's connection read the file that its profile's folder
    // holds now: opens it when it is not open, reopens it when the file was
    // replaced, closes it when the file is gone. False when there is nothing
    // to read. A database that cannot be used is reported once; a lock
    // throws StationBusy.
    bool ensureCurrent(int slot);
    // The highest event number for the poll; nothing after a failure (shown
    // in the database box, once per fault) or while the station is locked.
    std::optional<qint64> pollMaximum(int slot);
    // True when the last poll operation on the slot met the station's lock.
    bool lockedLastTime(int slot) const { return m_watch.at(size_t(slot)).busySince.isValid(); }
    StationHealth health(int slot) const { return m_watch.at(size_t(slot)).health; }
    // Reopens one slot (a share that answers again).
    void reconnectSlot(int slot);

    // The poll brackets a hand-over to the current events window with these,
    // fixing the upper end of what GetCurrentEvents and GetRemoteEvents read.
    void beginHandOver(qint64 tickMaximum)
    {
        m_handOverMaximum = tickMaximum;
        m_handOverFailed = false;
    }
    void endHandOver();
    // Reads the `count` rows of a hand-over to the current events window in
    // the slot's read transaction and ends that transaction, so that the
    // window's work on them (boxes, printing) never holds the station's
    // database; GetCurrentEvents(count) then answers with these rows.
    void prefetchHandOver(int slot, int count);
    // Ends the read transaction the poll opened on a slot, if any.
    void endSlotRead(int slot);
    // True when the rows of the hand-over could not be read: the poll then
    // keeps its last seen number and hands them over at the next tick.
    bool handOverFailed() const { return m_handOverFailed; }

    // ---- history and mask ------------------------------------------------------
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

    // ---- for tests and benchmarks ------------------------------------------------
    StationStore* connection(int slot) const;
    QString hostAddress(int slot) const { return HostAddresses.at(size_t(slot)); }
    QString sharePath(int slot) const { return SharePaths.at(size_t(slot)); }
    // Connection and command time-outs in seconds (15 and 15; 5 for tests).
    void setTimeouts(int connectSeconds, int commandSeconds);
    int Ping(const QString& address);
    bool TableExists(const QString& name, int slot);

private:
    void showDatabaseError(int procedure, long number, const QString& description);
    void report(const QString& text, MsgIcon icon);
    void connectSlot(int slot);
    void closeSlot(int slot);
    void noteBusy(int slot);
    void noteNotBusy(int slot) { m_watch.at(size_t(slot)).busySince = QDateTime(); }
    void setHealth(int slot, StationHealth health);
    void reportBadIndex(const QString& stored);
    // The open connection of a slot, or a Failure (not open).
    StationStore& opened(int slot);
    StationStore& current();
    std::unique_ptr<StationStore> createStore(const QString& databaseFile) const;
    std::unique_ptr<StationStore> openStore(const QString& databaseFile, int timeoutSeconds);
    QString connectionString(const QString& databaseFile) const;
    QString password() const;
    void noProfileInUse();

    CBrandvaleServer& m_server;
    ShellHooks& m_shell;
    const PlatformServices& m_platform;

    QString DatabasePath;
    std::array<std::unique_ptr<StationStore>, Slots> Connections;
    std::array<QString, Slots> SharePaths;
    std::array<QString, Slots> HostAddresses;
    std::array<qint64, Slots> LastSeenEventNumbers{};
    int ProcedureNumber = 0;

    // Where each slot's database file is and which file is open.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool valid = false;
        bool operator==(const FileIdentity& o) const { return valid == o.valid && device == o.device && inode == o.inode; }
    };
    static FileIdentity identityOf(const QString& file);
    struct SlotWatch {
        QString folder;             // the profile's folder as listed
        FileIdentity open;          // the file the connection reads
        bool faultReported = false; // its box has been shown
        bool faultThisStep = false;
        QDateTime busySince; // first lock met, while it lasts
        StationHealth health = StationHealth::Working;
    };
    std::array<SlotWatch, Slots> m_watch;
    int m_pollSlot = -1; // the slot the poll works on, 0 outside a slot, -1 outside the poll

    // Last seen event numbers by database folder, kept across reconnections
    // so that events raised during an outage are still reported.
    QHash<QString, qint64> m_lastSeenByFolder;
    std::array<QString, Slots> m_slotKeys;
    std::optional<qint64> m_handOverMaximum;
    struct Prefetched {
        int count;
        std::optional<RecordSet> rows;
    };
    std::optional<Prefetched> m_prefetched;
    bool m_handOverFailed = false;
    int m_connectTimeout;
    int m_commandTimeout;
};

} // namespace tarn
