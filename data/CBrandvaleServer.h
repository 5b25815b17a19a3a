#pragma once
// The single gateway between the windows and the data: owns the database
// object and the polling timer, reads Customer.ini, and answers the
// configuration questions (views, scrambler, zone names, customer text).
#include "data/CBVDatabase.h"
#include "data/RecordSet.h"
#include "data/ShellHooks.h"
#include "data/StationWatch.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

namespace tarn {

class Failure;
class ShellHooks;
struct PlatformServices;

class CBrandvaleServer : public QObject {
    Q_OBJECT
public:
    // Creation. When Customer.ini is missing, shows the message and sets
    // `mustQuit()`: the program ends at once.
    CBrandvaleServer(ShellHooks& shell, const PlatformServices& platform, QObject* parent = nullptr);
    // Release: stops the timer, then releases the database object.
    ~CBrandvaleServer() override;

    bool mustQuit() const { return m_mustQuit; }
    // The database object; a Failure (object not set, 91) when creation failed.
    CBVDatabase& db() const;

    // ---- public fields --------------------------------------------------------
    std::unique_ptr<CBVDatabase> Database;
    std::unique_ptr<QTimer> CheckBufferTimer;
    bool NetworkAlive = false;

    // ---- forwarded to the database object ---------------------------------------
    QString GetEventCodeGroup(const QString& eventCode);
    QString GetEventDescription(const QString& eventCode);
    std::optional<RecordSet> GetEventCodes();
    std::optional<RecordSet> GetEventList(bool useMask);
    std::optional<RecordSet> GetEventMask();
    std::optional<RecordSet> GetEventReport(const QString& startDate, const QString& endDate,
                                            const QString& zoneFilter, const QString& eventFilter);
    bool GetMaskingEnabled();
    void SaveEventMask(RecordSet& rs);
    void SetMaskingEnabled(bool enabled);
    QString GetEarliestEventDate();

    // ---- configuration ----------------------------------------------------------
    QString EncryptText(const QString& text);
    QString DecryptText(const QString& text);
    QString GetConsoleControl();
    QString GetZoneConfig();
    QString GetZoneControl();
    QString GetZoneList();
    QString GetCustomerInfo(const QString& filePath);
    int GetNumberFromID(const QString& id); // errors reach the caller
    QString GetZoneIDFromZoneIDNumber(int zoneIdNumber);
    // Zone names of the profile in use. Errors reach the caller, a view
    // that cannot be made among them (its description names the file);
    // the zones then have no names.
    void InitializeZoneName();
    QString GetZoneName(int zoneIdNumber); // errors reach the caller

    // ---- communication and polling -----------------------------------------------
    bool TestCommunications();
    bool GetNetShareConnection(int index) const;
    void SetNetShareConnection(int index, bool state);
    void CheckBufferTimer_Timer(int milliseconds = 0);
    // True while echoes of stations are out or a station's worker owes the
    // answer to a step; a tick leaves such a station alone.
    bool tickInProgress() const;

    // What a station's worker found in a step (CBVDatabase hands it over):
    // the station's picture, and its new events, to the current events
    // window for the profile in use, to its connection button otherwise.
    void stationStepped(int slot, const StationReport& report);
    // A station's worker has not answered for a while (a share that hangs).
    void stationNotAnswering(int slot);

    // Polling rate read from Customer.ini (ms).
    int pollingRate() const { return m_pollingRate; }

signals:
    // Every step of every watched station, the profile in use and the
    // others alike, before its events are shown: its new rows (ascending,
    // each once) with their descriptions. For a forwarder of all events.
    void stationReported(int slot, const tarn::StationReport& report);
    // The health a slot's station shows changed (CBVDatabase says so).
    void stationHealthChanged(int slot, tarn::ShellHooks::StationHealth health);

private:
    void showServerError(int procedure, long number, const QString& description);
    QString produceView(int procedure, const QString& styleSheet);
    QString viewOf(const QString& styleSheet) const;
    QString styleSheetFile(const QString& styleSheet) const;
    void tick();
    void reportTickFailure(const Failure& f);

    ShellHooks& m_shell;
    const PlatformServices& m_platform;
    std::array<bool, CBVDatabase::Slots> NetShareConnection{};
    std::array<QString, 97> m_zoneNames;
    int ProcedureNumber = 0;
    int m_pollingRate = 1000;
    bool m_mustQuit = false;
};

} // namespace tarn
