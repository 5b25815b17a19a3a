#pragma once
// The one object that talks to the stations' event databases: one
// connection per profile slot 1..6, the profile in use, this computer's
// mask table, the reachability tests, and the event fetches of the poll.
#include "data/RecordSet.h"
#include "data/StationStore.h"

#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace tarn {

class CBrandvaleServer;
class ShellHooks;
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
    qint64 GetMaxEventNumber(int index);
    // The last seen event number of a slot; -1 until its database has been read.
    qint64 NumberofEvents(int index) const;
    void SetNumberofEvents(qint64 lastSeen, int index);
    // The newest `count` events of the profile in use (oldest first), or
    // nothing after a failure. During a poll hand-over the newest event is the
    // tick's maximum, so exactly the rows the tick counted are fetched.
    std::optional<RecordSet> GetCurrentEvents(int count);
    void GetRemoteEvents(int index, qint64 count);

    // The poll brackets a hand-over to the current events window with these,
    // fixing the upper end of what GetCurrentEvents and GetRemoteEvents read.
    void beginHandOver(qint64 tickMaximum) { m_handOverMaximum = tickMaximum; }
    void endHandOver() { m_handOverMaximum.reset(); }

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
    int statusRetryCount() const { return StatusRetryCount; }
    // Connection and command time-outs in seconds (15 and 15; 5 for tests).
    void setTimeouts(int connectSeconds, int commandSeconds);
    int Ping(const QString& address);
    bool TableExists(const QString& name, int slot);

private:
    void showDatabaseError(int procedure, long number, const QString& description);
    // The open connection of a slot, or a Failure (not open).
    StationStore& opened(int slot);
    StationStore& current();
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
    int StatusRetryCount = 0;
    int ProcedureNumber = 0;

    // Last seen event numbers by database folder, kept across reconnections
    // so that events raised during an outage are still reported.
    QHash<QString, qint64> m_lastSeenByFolder;
    std::array<QString, Slots> m_slotKeys;
    std::optional<qint64> m_handOverMaximum;
    int m_connectTimeout;
    int m_commandTimeout;
};

} // namespace tarn
