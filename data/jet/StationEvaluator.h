#pragma once
// The station operations answered from plain table rows: the joins with
// EventCodes, the mask filter, the report filter, the orderings, the
// maximum, the earliest date and the Settings values. A database without a
// usable SQL engine (a Jet file) is answered here; the
// same code run over an SQLite station database must give what the SQLite
// driver's statements give, which the tests check.
#include "data/RecordSet.h"
#include "data/StationStore.h"
#include "data/jet/TableSource.h"

#include <QSet>
#include <optional>

namespace tarn::jet {

// BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate,
// HundredthSecond, SparkCount: the columns read from BVEvent.
const QStringList& eventColumnNames();
enum EventColumn { Id,
                   Rack,
                   Card,
                   Code,
                   Zone,
                   Date,
                   Hundredths,
                   Sparks };

// One row of a mask table: the code and its `included` flag.
struct MaskEntry {
    QString code;
    Cell included;
};

// Codes compare as the database engine compares texts: without regard to case.
QString codeKey(const QString& code);
// A date cell (or a date written as text "YYYY-MM-DD HH:MM:SS") as naive
// seconds; nullopt for a null or unreadable value.
std::optional<qint64> dateSeconds(const Cell& cell);

class StationEvaluator {
public:
    explicit StationEvaluator(TableSource& source) : m_source(source) {}

    // ---- BVEvent rows (eventColumnNames order) ---------------------------
    std::vector<Row> eventRows(const std::function<bool(const Row&)>& keep = {});
    std::optional<qint64> maxEventId();
    QDateTime earliestEventDate(); // throws when there is no event or the first date is null

    // ---- live polling --------------------------------------------------------
    RecordSet currentEvents(qint64 above, std::optional<qint64> upTo);
    RecordSet remoteEvents(qint64 above, std::optional<qint64> upTo);
    // The current-events layout of the given events: each joined with its
    // EventCodes row (events without one left out, or kept with a null
    // group when `keepUnknownCodes`), only codes in `included` when given,
    // ascending by BVEventID.
    RecordSet joinWithCodes(std::vector<Row> events, const QSet<QString>* included, bool keepUnknownCodes = false);
    // BVEventID, EventCode of the given events, ascending by BVEventID.
    static RecordSet remoteSet(std::vector<Row> events);
    static bool inRange(const Row& event, qint64 above, std::optional<qint64> upTo);

    // ---- Settings -------------------------------------------------------------
    // The column of the first Settings row; throws when there is no row.
    Cell settingsValue(const QString& column);
    bool communication();

    // ---- codes ------------------------------------------------------------------
    QString eventDescription(const QString& code, bool chinese);
    QString eventCodeGroup(const QString& code);
    RecordSet eventCodes();

    // ---- history and mask ----------------------------------------------------------
    // All events joined with EventCodes; with a mask, only the codes it includes.
    RecordSet eventList(const std::vector<MaskEntry>* mask);
    RecordSet eventReport(const ReportFilter& filter);
    // EventCodeID and included of a mask table in table order.
    std::vector<MaskEntry> maskRows(const QString& table);
    RecordSet eventMask(const std::vector<MaskEntry>& mask);
    static QSet<QString> includedCodes(const std::vector<MaskEntry>& mask);

private:
    TableSource& m_source;
};

} // namespace tarn::jet
