#pragma once
// The Jet station store: a Jet file read by the Jet reader, never written.
// History and code operations are answered by the station evaluator over
// the file's tables; the poll's maximum and new rows come from the
// incremental event log; this computer's mask and masking switch live in
// a local mask store, since the station's file is not written.
#include "data/StationStore.h"
#include "data/jet/JetEventLog.h"
#include "data/jet/JetFile.h"
#include "data/jet/LocalMaskStore.h"
#include "data/jet/StationEvaluator.h"
#include "data/jet/TableSources.h"

#include <memory>

namespace tarn::jet {

class JetStationStore final : public StationStore {
public:
    JetStationStore() = default;
    ~JetStationStore() override;

    void open(const QString& file, const QString& password, int connectTimeoutSeconds) override;
    bool isOpen() const override { return m_file != nullptr; }
    void close() override;
    void setCommandTimeout(int seconds) override { m_commandTimeout = seconds; }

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

    // For tests and benchmarks.
    JetFile* file() const { return m_file.get(); }
    const JetEventLog& eventLog() const { return m_log; }
    LocalMaskStore* localMasks() const { return m_masks.get(); }

private:
    // Opens the file again when the station replaced it since; throws when
    // the store is closed.
    void ensureCurrent();
    std::vector<Row> eventsInRange(qint64 above, std::optional<qint64> upTo, const QStringList& columns);
    StationEvaluator& evaluator();
    LocalMaskStore& masks();

    QString m_path;
    QString m_password;
    int m_commandTimeout = 15;
    int m_codePage = 0; // of Jet 3 texts; 0 the header's
    std::unique_ptr<JetFile> m_file;
    std::unique_ptr<JetTableSource> m_source;
    std::unique_ptr<StationEvaluator> m_evaluator;
    std::unique_ptr<LocalMaskStore> m_masks;
    JetEventLog m_log;
};

} // namespace tarn::jet
