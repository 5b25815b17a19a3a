#include "data/jet/JetStationStore.h"

#include "data/jet/JetErrors.h"
#include "data/jet/JetStationStoreImpl.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <sys/stat.h>

#include <atomic>

namespace tarn {

namespace {
QString& maskFolderSetting()
{
    static QString folder;
    return folder;
}
// Set by the window thread, read by the station workers opening files.
std::atomic<int>& codePageSetting()
{
    static std::atomic<int> codePage{0};
    return codePage;
}
} // namespace

void setJetTextCodePage(int codePage)
{
    // Out-of-range values fall back to 0 rather than being clamped: both -1 and 65536 store 0.
    codePageSetting() = codePage > 0 && codePage < 65536 ? codePage : 0;
}

int jetTextCodePage()
{
    return codePageSetting();
}

int jetTextCodePageFromText(const QString& text)
{
    // " cp936 " is trimmed, loses its prefix in either case and gives 936; "CP70000" parses but is
    // out of range, so it gives 0.
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("CP"), Qt::CaseInsensitive))
        t = t.mid(2);
    bool ok = false;
    const int value = t.toInt(&ok);
    return ok && value > 0 && value < 65536 ? value : 0;
}

void setJetLocalMaskFolder(const QString& folder)
{
    maskFolderSetting() = folder;
}

QString jetLocalMaskFolder()
{
    return maskFolderSetting().isEmpty() ? jet::LocalMaskStore::defaultFolder() : maskFolderSetting();
}

std::unique_ptr<StationStore> createJetStationStore()
{
    return std::make_unique<jet::JetStationStore>();
}

namespace jet {

namespace {

// Looks at what cannot be read before calling it damage, and the wait
// between them: the station rewrites a page in well under this.
constexpr int kLooks = 3;
// Three looks have two waits between them, so a part that stays unreadable costs about 40 ms
// before it counts as damage.
constexpr int kLookIntervalMs = 20;

// The station's tables the program reads.
const QStringList& stationTables()
{
    static const QStringList names{QStringLiteral("BVEvent"), QStringLiteral("EventCodes"), QStringLiteral("EventCodesCH"),
                                   QStringLiteral("EventCodeGroups"), QStringLiteral("EventMask"), QStringLiteral("Settings")};
    return names;
}

// Opens a station's file and reads the definition and page maps of each of
// the station's tables it holds, so that a file damaged there fails to open
// as damaged instead of failing at every later read. A definition caught
// while the station writes it gets a few looks first.
std::unique_ptr<JetFile> openStationFile(const QString& path, const QString& password, int codePage)
{
    auto file = JetFile::open(path, password, codePage);
    for (const QString& name : stationTables()) {
        if (!file->hasTable(name))
            continue;
        // The loop has no end condition: it leaves by the break after a good read or by the throw
        // on the last look. Looks are counted afresh for each table.
        for (int look = 1;; ++look) {
            try {
                // Constructing the table is the whole test, since its constructor loads the
                // definition and both page maps and throws UnreadablePage when one cannot be read.
                // Other exceptions are not retried and leave at once.
                JetTable table(*file, name);
                break;
            } catch (const UnreadablePage& unreadable) {
                if (look == kLooks) {
                    const QString what = UnreadablePage::phrase(unreadable.holds(), unreadable.table(), unreadable.page(), true);
                    throw Failure(kEngineError, QStringLiteral("The database '%1' is damaged: %2.").arg(path, what));
                }
                QThread::msleep(kLookIntervalMs);
            }
        }
    }
    return file;
}

} // namespace

JetStationStore::~JetStationStore()
{
    close();
}

void JetStationStore::open(const QString& file, const QString& password, int /*connectTimeoutSeconds: a local read*/)
{
    // Closing first means that a failed open leaves the store closed, not still serving the
    // previous file.
    close();
    // The code page is kept with the path and password so that ensureCurrent() reopens a replaced
    // file the same way, even if the global setting has changed since.
    m_codePage = jetTextCodePage();
    m_file = openStationFile(file, password, m_codePage);
    m_path = file;
    m_password = password;
    m_source = std::make_unique<JetTableSource>(*m_file);
    m_evaluator = std::make_unique<StationEvaluator>(*m_source);
    m_masks = std::make_unique<LocalMaskStore>(jetLocalMaskFolder(), file);
}

// Also runs from the destructor and at the start of open(), so it must work on a store that holds
// nothing.
void JetStationStore::close()
{
    m_log.reset();
    m_unreadablePages.clear();
    m_descriptions[0].clear();
    m_descriptions[1].clear();
    m_groups.clear();
    m_codesStamp = FileStamp{};
    m_evaluator.reset();
    m_source.reset();
    m_masks.reset();
    m_file.reset();
    m_password.clear();
}

void JetStationStore::ensureCurrent()
{
    if (!m_file)
        throw Failure(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    if (!m_file->replacedOnDisk())
        return;
    // The station replaced its database: read the new file from now on.
    auto fresh = openStationFile(m_path, m_password, m_codePage);
    m_log.reset();
    // The evaluator goes before the source it was built on is replaced.
    m_evaluator.reset();
    m_source = std::make_unique<JetTableSource>(*fresh);
    m_evaluator = std::make_unique<StationEvaluator>(*m_source);
    // Last, because this assignment destroys the old file, which the old source was built on.
    // Moving the pointer leaves the new JetFile where it is, so the new source's reference stays
    // valid.
    m_file = std::move(fresh);
}

StationEvaluator& JetStationStore::evaluator()
{
    ensureCurrent();
    return *m_evaluator;
}

LocalMaskStore& JetStationStore::masks()
{
    // No check for a replaced file here: the mask store is tied to the station file's path, not to
    // the opened file.
    if (!m_masks)
        throw Failure(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    return *m_masks;
}

// ---- schema and this computer's mask ----------------------------------------

bool JetStationStore::tableExists(const QString& table)
{
    // A closed store answers false here, where most other calls throw 3704.
    if (!m_file)
        return false;
    // This computer's mask lives on this computer.
    if (isValidMaskTableName(table))
        return m_masks->hasMaskTable(table);
    return m_file->hasTable(table);
}

void JetStationStore::copyMaskTemplate(const QString& maskTable)
{
    // "SELECT * INTO mask FROM EventMask order by EventCodeID asc"
    std::vector<MaskEntry> rows = evaluator().maskRows(QStringLiteral("EventMask"));
    // Null codes come first, the rest follow without regard to case, and equal codes keep their
    // order: "b2", null, "A1" becomes null, "A1", "b2". Two nulls compare as equal, which the sort
    // needs for a consistent order.
    std::stable_sort(rows.begin(), rows.end(), [](const MaskEntry& a, const MaskEntry& b) {
        if (a.code.isNull() || b.code.isNull())
            return a.code.isNull() && !b.code.isNull();
        return a.code.compare(b.code, Qt::CaseInsensitive) < 0;
    });
    masks().createMaskTable(maskTable, rows);
}

void JetStationStore::addMaskingColumn(const QString& maskTable)
{
    masks().addSwitch(maskTable);
}

void JetStationStore::initMaskingColumn(const QString& maskTable)
{
    // "UPDATE Settings SET mask = MaskingEnabled": nothing to copy when the
    // station's Settings has no row.
    Cell value;
    try {
        value = evaluator().settingsValue(QStringLiteral("MaskingEnabled"));
    } catch (const Failure& f) {
        // Only the missing row is taken as nothing to copy, leaving the switch as it was; other
        // failures reach the caller.
        if (f.number() != err::NoCurrentRecord)
            throw;
        return;
    }
    masks().setSwitch(maskTable, value);
}

// ---- polling ------------------------------------------------------------------

void JetStationStore::readEventLog(const std::function<void(std::vector<quint32>&)>& read)
{
    // Cleared before anything can throw, so a failed poll does not leave the previous poll's pages
    // on show.
    m_unreadablePages.clear();
    ensureCurrent();
    std::vector<quint32> unreadable;
    for (int look = 1;; ++look) {
        if (look > 1)
            QThread::msleep(kLookIntervalMs);
        // Each look starts with an empty list, so a page that reads well on the second look is not
        // reported because of the first.
        unreadable.clear();
        if (!m_log.refresh(*m_file)) {
            if (look == kLooks)
                throw m_log.failure();
            continue;
        }
        unreadable = m_log.unreadablePages();
        // This can run up to three times in one call, so what the callback collects must stand for
        // the latest look alone, not add up over looks.
        read(unreadable);
        if (unreadable.empty() || look == kLooks)
            break;
    }
    // The log and the callback can both name the same page; sorting first brings duplicates
    // together for unique: 7, 3, 7 becomes 3, 7.
    std::sort(unreadable.begin(), unreadable.end());
    unreadable.erase(std::unique(unreadable.begin(), unreadable.end()), unreadable.end());
    for (quint32 page : unreadable)
        m_unreadablePages << UnreadablePage::text(UnreadablePage::Holds::Rows, m_log.tableName(), page);
}

std::optional<qint64> JetStationStore::maxEventId()
{
    // The callback is empty because the refreshed log already holds the maximum; pages the log
    // itself could not read still cause further looks and are reported.
    readEventLog([](std::vector<quint32>&) {});
    return m_log.maxId();
}

bool JetStationStore::communication()
{
    return evaluator().communication();
}

std::vector<Row> JetStationStore::eventsInRange(qint64 above, std::optional<qint64> upTo, const QStringList& columns)
{
    std::vector<Row> rows;
    readEventLog([&](std::vector<quint32>& unreadable) { m_log.rowsInRange(*m_file, above, upTo, columns, rows, &unreadable); });
    return rows;
}

RecordSet JetStationStore::currentEvents(qint64 above, std::optional<qint64> upTo)
{
    std::vector<Row> rows = eventsInRange(above, upTo, eventColumnNames());
    return evaluator().joinWithCodes(std::move(rows), nullptr, true);
}

RecordSet JetStationStore::remoteEvents(qint64 above, std::optional<qint64> upTo)
{
    // remoteSet is static and takes just the rows, so no code table is consulted.
    return StationEvaluator::remoteSet(eventsInRange(above, upTo, eventColumnNames()));
}

// ---- codes, history and mask -----------------------------------------------------

void JetStationStore::checkCodes()
{
    if (m_inRead && m_codesCheckedInRead)
        return;
    FileStamp now;
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) == 0) {
        now.inode = quint64(info.st_ino);
        now.size = qint64(info.st_size);
        now.mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    if (!(now == m_codesStamp)) {
        m_descriptions[0].clear();
        m_descriptions[1].clear();
        m_groups.clear();
        m_codesStamp = now;
    }
    m_codesCheckedInRead = m_inRead;
}

QString JetStationStore::eventDescription(const QString& code, bool chinese)
{
    checkCodes();
    // The reference stays good across the lookup below, since reopening the file in evaluator()
    // does not touch these tables.
    QHash<QString, CodeAnswer>& known = m_descriptions[chinese ? 1 : 0];
    const QString key = codeKey(code);
    if (const auto it = known.constFind(key); it != known.cend()) {
        if (it->missing)
            throw Failure(err::NoCurrentRecord, noRecordText());
        return it->text;
    }
    ++m_codeTableReads;
    try {
        const QString text = evaluator().eventDescription(code, chinese);
        known.insert(key, CodeAnswer{text, false});
        return text;
    } catch (const Failure& f) {
        // A code without a row is remembered too and fails again from memory; other failures are
        // not, so the next call reads the file again.
        if (f.number() == err::NoCurrentRecord)
            known.insert(key, CodeAnswer{QString(), true});
        throw;
    }
}

QString JetStationStore::eventCodeGroup(const QString& code)
{
    checkCodes();
    const QString key = codeKey(code);
    if (const auto it = m_groups.constFind(key); it != m_groups.cend()) {
        if (it->missing)
            throw Failure(err::NoCurrentRecord, noRecordText());
        return it->text;
    }
    // Counted before the read, so lookups that fail are included.
    ++m_codeTableReads;
    try {
        const QString group = evaluator().eventCodeGroup(code);
        m_groups.insert(key, CodeAnswer{group, false});
        return group;
    } catch (const Failure& f) {
        if (f.number() == err::NoCurrentRecord)
            m_groups.insert(key, CodeAnswer{QString(), true});
        throw;
    }
}

RecordSet JetStationStore::eventList(const QString& maskTable)
{
    // A null pointer asks for the list without a mask, which is distinct from passing a mask that
    // has no rows.
    if (maskTable.isEmpty())
        return evaluator().eventList(nullptr);
    const std::vector<MaskEntry> mask = masks().maskRows(maskTable);
    return evaluator().eventList(&mask);
}

RecordSet JetStationStore::eventReport(const ReportFilter& filter)
{
    return evaluator().eventReport(filter);
}

RecordSet JetStationStore::eventCodes()
{
    return evaluator().eventCodes();
}

RecordSet JetStationStore::eventMask(const QString& maskTable)
{
    const std::vector<MaskEntry> mask = masks().maskRows(maskTable);
    return evaluator().eventMask(mask);
}

void JetStationStore::setMaskIncluded(const QString& maskTable, const QString& code, bool included)
{
    masks().setIncluded(maskTable, code, included);
}

bool JetStationStore::maskingEnabled(const QString& maskTable)
{
    return masks().switchOn(maskTable);
}

void JetStationStore::setMaskingEnabled(const QString& maskTable, bool enabled)
{
    masks().setSwitch(maskTable, Cell::integer(enabled ? 1 : 0));
}

QDateTime JetStationStore::earliestEventDate()
{
    return evaluator().earliestEventDate();
}

} // namespace jet
} // namespace tarn
