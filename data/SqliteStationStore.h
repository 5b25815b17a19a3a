#pragma once
// The station database driver for SQLite files. Sends the statements the
// program needs, with every variable part bound or strictly validated.
#include "data/StationStore.h"

#include <QElapsedTimer>
#include <QHash>
#include <atomic>

struct sqlite3;
struct sqlite3_stmt;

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
    void beginRead() override;
    void endRead() override;
    void setHistoryReading(HistoryReading reading) override { m_reading = std::move(reading); }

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

    // How often the code table has been read since the connection opened
    // (tests: it is read again only when the database changed).
    int codeTableReads() const { return m_codeTableReads; }
    // Statements the connection holds prepared (tests: they are prepared
    // once, not per call).
    int preparedStatements() const;
    // Read transactions of the last history load, and the times one of them
    // met the station's lock and waited (tests, benchmarks).
    int lastLoadTransactions() const { return m_loadTransactions; }
    int lastLoadLockWaits() const { return m_loadLockWaits; }

private:
    class Statement;
    // One event code as EventCodes (and EventCodesCH) give it.
    struct CodeEntry {
        QString description;
        QString chinese;
        std::optional<qint64> group;
    };
    // The code table of this connection, read again when the database
    // changed since it was read (PRAGMA data_version).
    const QHash<QString, CodeEntry>& codes();
    void loadCodes();
    void finaliseStatements();
    sqlite3* db();
    [[noreturn]] void fail(int rc) const;
    static int busyWait(void* self, int count);
    RecordSet query(Statement& st, std::vector<RecordSet::ColumnSpec> columns);
    // Appends the statement's rows to `rs`. With `stopAfterMs` (> 0) it stops
    // once that long has passed, at the first row whose column 0 differs from
    // the last appended one (that row is not appended); true when it stopped
    // early.
    bool appendRows(Statement& st, RecordSet& rs, qint64 stopAfterMs = 0);
    // One read transaction of a history load: `read` runs again while it
    // meets the station's lock; see HistoryReading.
    class LoadScope;
    void loadStep(const std::function<void()>& read);
    std::pair<std::optional<qint64>, std::optional<qint64>> idBounds();
    static QString quotedName(const QString& maskTable);

    sqlite3* m_db = nullptr;
    int m_lockWaitMs = -1;   // set: the wait of every later open too
    int m_busyTimeoutMs = 0; // the wait of a statement on the station's lock
    int m_busyWaitMs = 0;    // the same, or a load's shorter try
    QElapsedTimer m_busyClock;
    HistoryReading m_reading;
    std::atomic<int> m_loadTransactions = 0; // read by tests while a load runs
    std::atomic<int> m_loadLockWaits = 0;

    // Statements prepared once per connection, by their text; `inUse` while
    // a Statement holds one (a second use at the same time prepares its own).
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    QHash<QString, Prepared> m_prepared;

    QHash<QString, CodeEntry> m_codes;
    bool m_codesLoaded = false;
    qint64 m_codesVersion = -1;        // data_version when the codes were last checked
    quint64 m_codesPrint = 0;          // what the code tables held then (codesPrint)
    bool m_codesCheckedInRead = false; // checked in the read transaction running
    bool m_inRead = false;             // a read transaction of ours is open
    int m_codeTableReads = 0;

    quint64 codesPrint();
};

// Date-times are stored as text "YYYY-MM-DD HH:MM:SS".
QString sqliteDateText(const QDateTime& dt);
QDateTime parseSqliteDate(const QString& text);

} // namespace tarn
