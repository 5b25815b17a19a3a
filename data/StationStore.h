#pragma once
// One station event database (brandvale.mdb) as the program uses it: the
// operations the data layer needs, each answered as a disconnected record
// set or a value. Two drivers exist, chosen by the file's first bytes:
// SQLite ("SQLite format 3") and Jet ("Standard Jet DB" / "Standard ACE DB",
// read-only). Every operation throws a Failure (number, description) when
// it cannot be carried out.
#include "data/RecordSet.h"
#include "platform/Failure.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tarn {

// The bounds of a report: moments inclusive, zones (-1 is the summation
// controller), cards (derived from the zones) and event codes.
struct ReportFilter {
    QDateTime start;
    QDateTime end;
    QList<int> cards;
    QList<int> zones;
    QStringList codes;
};

// A statement that failed only because the station holds the database
// locked; trying again later is all it takes.
class StationBusy : public Failure {
public:
    using Failure::Failure;
};

// A history load ended because its cancel flag was set.
class LoadCancelled : public Failure {
public:
    LoadCancelled() : Failure(err::InvalidProcedureCall, QStringLiteral("The load was cancelled.")) {}
};

// How the history loads of a connection read (event list, report set).
struct HistoryReading {
    // Once set, a load ends at its next step with LoadCancelled, a wait for
    // the station's lock included. Without it, a lock held for longer than
    // the command time-out fails the load (StationBusy).
    std::shared_ptr<const std::atomic<bool>> cancel;
    // Events per read transaction; 0 sizes them to a few milliseconds each.
    int chunkEvents = 0;
    // Runs between two read transactions, holding no lock (tests).
    std::function<void()> betweenChunks;
};

class StationStore {
public:
    virtual ~StationStore() = default;

    // ---- connection -----------------------------------------------------
    virtual void open(const QString& file, const QString& password, int connectTimeoutSeconds) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Waiting time of a statement on a database busy with the station's writes.
    virtual void setCommandTimeout(int seconds) = 0;
    // The same wait in milliseconds, for the poll, which must never hold
    // the window on a lock; set before open(), it is the open's wait too.
    // Drivers that take no locks ignore it.
    virtual void setLockWaitMilliseconds(int /*milliseconds*/) {}
    // Throws a Failure naming the first table or column the program relies
    // on that the database lacks. Drivers that check on opening do nothing.
    virtual void verifySchema() {}
    // The poll's reads of one station in one tick as one read transaction:
    // everything read between these sees one state of the database, and
    // the lock is taken once. endRead() never throws and may be called
    // without beginRead(). Drivers without transactions ignore them.
    virtual void beginRead() {}
    virtual void endRead() {}
    // The history loads' reading. Drivers that read a file nobody writes
    // while it is read ignore it and read in one go.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink, which the drivers move into place
    virtual void setHistoryReading(HistoryReading /*reading*/) {}

    // ---- schema and this computer's mask (creation of the mask) ----------
    // True when `table` exists and can be read; never throws.
    virtual bool tableExists(const QString& table) = 0;
    // The three steps that create a computer's mask, each on its own:
    // copy the EventMask template (ordered by code) into `maskTable`; add
    // the column `maskTable` to Settings; set it from MaskingEnabled.
    virtual void copyMaskTemplate(const QString& maskTable) = 0;
    virtual void addMaskingColumn(const QString& maskTable) = 0;
    virtual void initMaskingColumn(const QString& maskTable) = 0;

    // ---- polling --------------------------------------------------------
    // Max(BVEventID); nullopt for an empty table.
    virtual std::optional<qint64> maxEventId() = 0;
    // Settings.Communication of the first row.
    virtual bool communication() = 0;
    // Events with above < BVEventID <= upTo (no upper bound when upTo is
    // empty), joined with EventCodes (a code without a row there gives a
    // null group; the event is kept), ascending: BVEventID, RackID, CardID,
    // EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount,
    // EventCodeGroupID.
    virtual RecordSet currentEvents(qint64 above, std::optional<qint64> upTo) = 0;
    // Same range without the join: BVEventID, EventCode.
    virtual RecordSet remoteEvents(qint64 above, std::optional<qint64> upTo) = 0;
    // The pages of the event table that the last maxEventId(),
    // currentEvents() or remoteEvents() could not read, one description
    // each ("Page N of table 'BVEvent' cannot be read; the database may be
    // damaged."); empty when it read every page, and after a call that
    // threw. Such pages do not make those calls throw: maxEventId() answers
    // the highest number of the pages read (and, for a page it read at an
    // earlier call, the highest number it held then), the event calls the
    // rows of the pages read; rows that become readable later are returned
    // by the next call whose range covers them. A page is listed only when
    // it still cannot be read after a short wait (a page caught while the
    // station writes it is not damage). When the table's definition or page
    // map cannot be read, those calls throw a Failure naming the table and
    // the page. Drivers that read whole tables or nothing never list any.
    virtual QStringList unreadablePages() const { return {}; }

    // ---- codes ------------------------------------------------------------
    // Description of a code from EventCodes, or EventCodesCH when `chinese`
    // (falling back to EventCodes where EventCodesCH has no description);
    // throws when the code has no row in EventCodes.
    virtual QString eventDescription(const QString& code, bool chinese) = 0;
    virtual QString eventCodeGroup(const QString& code) = 0;

    // ---- history and mask ----------------------------------------------------
    // All events joined with EventCodes (the currentEvents layout), ascending;
    // with a mask table, only codes included there. Events numbered above
    // the maximum at the start of the call are left out. Drivers whose
    // station writes meanwhile read in short transactions, each waiting for
    // the station's lock as long as it takes (see HistoryReading), so that
    // the station's writes never wait long on this program.
    virtual RecordSet eventList(const QString& maskTable = QString()) = 0;
    // BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate,
    // HundredthSecond, SparkCount; by EventDate, HundredthSecond, then in
    // table order (BVEventID). Read like eventList.
    virtual RecordSet eventReport(const ReportFilter& filter) = 0;
    // EventCodeId, group description, Description; ascending by code.
    virtual RecordSet eventCodes() = 0;
    // EventCodeId, Description, included; ascending by code.
    virtual RecordSet eventMask(const QString& maskTable) = 0;
    virtual void setMaskIncluded(const QString& maskTable, const QString& code, bool included) = 0;
    virtual bool maskingEnabled(const QString& maskTable) = 0;
    virtual void setMaskingEnabled(const QString& maskTable, bool enabled) = 0;
    // EventDate of the earliest event; throws when the table is empty.
    virtual QDateTime earliestEventDate() = 0;
};

// Opens the right driver for a file by its first bytes (SQLite or Jet);
// throws a Failure when the file is neither or cannot be read.
std::unique_ptr<StationStore> createStationStore(const QString& file);

// A mask table name is "EventMask" followed by exactly 12 hexadecimal digits.
bool isValidMaskTableName(const QString& name);

// The 9 columns of the current-events layout, shared by the drivers.
std::vector<RecordSet::ColumnSpec> eventColumns(bool withGroup);

} // namespace tarn
