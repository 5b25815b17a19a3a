#pragma once
// The station database driver for SQLite files. Sends the statements the
// program needs, with every variable part bound or strictly validated.
#include "data/StationStore.h"

struct sqlite3;

namespace tarn {

class SqliteStationStore final : public StationStore {
public:
    SqliteStationStore() = default;
    ~SqliteStationStore() override;

    void open(const QString& file, const QString& password, int connectTimeoutSeconds) override;
    bool isOpen() const override { return m_db != nullptr; }
    void close() override;
    void setCommandTimeout(int seconds) override;
    void setLockWaitMilliseconds(int milliseconds) override;
    void verifySchema() override;

    bool tableExists(const QString& table) override;
    void copyMaskTemplate(const QString& maskTable) override;
    void addMaskingColumn(const QString& maskTable) override;
    void initMaskingColumn(const QString& maskTable) override;

    std::optional<qint64> maxEventId() override;
    bool communication() override;
    RecordSet currentEvents(qint64 above, std::optional<qint64> upTo) override;
    RecordSet remoteEvents(qint64 above, std::optional<qint64> upTo) override;

    QString eventDescription(const QString& code, bool chinese) override;
    QString eventCodeGroup(const QString& code) override;

    RecordSet eventList(const QString& maskTable) override;
    RecordSet eventReport(const ReportFilter& filter) override;
    RecordSet eventCodes() override;
    RecordSet eventMask(const QString& maskTable) override;
    void setMaskIncluded(const QString& maskTable, const QString& code, bool included) override;
    bool maskingEnabled(const QString& maskTable) override;
    void setMaskingEnabled(const QString& maskTable, bool enabled) override;
    QDateTime earliestEventDate() override;

    // A statement run as it stands (tests and the station tool's checks).
    void execute(const QString& sql);

private:
    class Statement;
    sqlite3* db();
    [[noreturn]] void fail(int rc) const;
    RecordSet query(Statement& st, std::vector<RecordSet::ColumnSpec> columns);
    static QString quotedName(const QString& maskTable);

    sqlite3* m_db = nullptr;
    int m_lockWaitMs = -1; // set: the wait of every later open too
};

// Date-times are stored as text "YYYY-MM-DD HH:MM:SS".
QString sqliteDateText(const QDateTime& dt);
QDateTime parseSqliteDate(const QString& text);

} // namespace tarn
