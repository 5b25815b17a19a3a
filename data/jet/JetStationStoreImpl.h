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

#include <QHash>

#include <functional>

#include <memory>

namespace tarn::jet {

class JetStationStore final : public StationStore {
public:
    JetStationStore() = default;
    ~JetStationStore() override;

    // Fails with "The database '...' is damaged: ..." when the catalog, or
    // the definition or page map of a station table the file holds, cannot
    // be read (the same when the station replaces the file later).
    void open(const QString& file, const QString& password, int connectTimeoutSeconds) override;
    bool isOpen() const override { return m_file != nullptr; }
    void close() override;
    void setCommandTimeout(int seconds) override { m_commandTimeout = seconds; }
    void beginRead() override
    {
        m_inRead = true;
        m_codesCheckedInRead = false;
    }
    void endRead() override { m_inRead = false; }

    bool tableExists(const QString& table) override;
    void copyMaskTemplate(const QString& maskTable) override;
    void addMaskingColumn(const QString& maskTable) override;
    void initMaskingColumn(const QString& maskTable) override;

    std::optional<qint64> maxEventId() override;
    bool communication() override;
    RecordSet currentEvents(qint64 above, std::optional<qint64> upTo) override;
    RecordSet remoteEvents(qint64 above, std::optional<qint64> upTo) override;
    QStringList unreadablePages() const override { return m_unreadablePages; }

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
    LocalMaskStore* localMasks() const { return m_masks.get(); }
    // How often a code answer was looked up in the file (tests).
    int codeTableReads() const { return m_codeTableReads; }

private:
    // Opens the file again when the station replaced it since; throws when
    // the store is closed.
    void ensureCurrent();
    std::vector<Row> eventsInRange(qint64 above, std::optional<qint64> upTo, const QStringList& columns);
    // Brings the event log up to date and hands it to `read` (which adds
    // the pages it could not read), looking again a moment later while
    // something cannot be read: a page caught while the station writes it
    // reads whole then. What still cannot be read after the last look is
    // damage: its pages go to m_unreadablePages, and a definition or page
    // map of the event table throws its UnreadablePage.
    void readEventLog(const std::function<void(std::vector<quint32>& unreadable)>& read);
    StationEvaluator& evaluator();
    LocalMaskStore& masks();
    // Forgets the remembered code answers when the file changed since they
    // were found: checked once per read transaction, not while held, and
    // otherwise at each lookup (one look at the file's times).
    void checkCodes();

    QString m_path;
    QString m_password;
    int m_commandTimeout = 15;
    int m_codePage = 0; // of Jet 3 texts; 0 the header's
    std::unique_ptr<JetFile> m_file;
    std::unique_ptr<JetTableSource> m_source;
    std::unique_ptr<StationEvaluator> m_evaluator;
    std::unique_ptr<LocalMaskStore> m_masks;
    JetEventLog m_log;
    QStringList m_unreadablePages; // of the last poll operation

    // Code answers found in the file, kept until it changes.
    struct CodeAnswer {
        QString text;
        bool missing = false; // the code has no row: NoCurrentRecord
    };
    QHash<QString, CodeAnswer> m_descriptions[2]; // [chinese]
    QHash<QString, CodeAnswer> m_groups;
    struct FileStamp {
        quint64 inode = 0;
        qint64 size = -1, mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp m_codesStamp;
    bool m_inRead = false;
    bool m_codesCheckedInRead = false;
    int m_codeTableReads = 0;
};

} // namespace tarn::jet
