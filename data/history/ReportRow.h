#pragma once
// The report's row formatter: the texts of one report row as the report
// list, the text file, the printout and the workbook show them; and the
// conversion of a two-digit hexadecimal event code to its value.
#include "data/RecordSet.h"
#include "data/history/Descriptions.h"

#include <QString>

namespace tarn::history {

// The value of a text of exactly two hexadecimal digits (either case);
// anything else throws a Failure (type mismatch).
int HexToDecimal(const QString& text);

struct ReportRow {
    QString rack;        // RackID
    int cardNumber = 0;  // RackID x 6 + CardID
    QString card;        // the card number; "Sum" for 0
    int zoneNumber = 0;  // ZoneNumber; 0 when null
    QString zoneName;    // the zone's name, for a nonzero zone number
    QString zoneText;    // "N/A"; "z - name"; or "2c-1 & 2c"
    QString hundredths;  // two digits
    QString dateText;    // "mm/dd/yyyy  hh:mm:ss:HH"
    qint64 when = 0;     // EventDate as wall-clock seconds since 1970-01-01 00:00:00
    int hundredth = 0;   // HundredthSecond as a number
    QString code;        // EventCode
    QString description; // the code's description
    QString sparks;      // SparkCount; empty when 0
    qint64 sparkCount = 0;

    bool isSummationController() const { return cardNumber == 0; }
};

// Formats rows of a report set (BVEventID, RackID, CardID, EventCode,
// ZoneNumber, EventDate, HundredthSecond, SparkCount). Zone names and code
// descriptions are asked once each. Throws a Failure for a row it cannot
// format (a null where a number is needed, a zone number out of 16 bits).
class ReportRowFormatter {
public:
    ReportRowFormatter(const RecordSet& report, NameZone zoneName, DescribeCode describe);
    ReportRow format(int row);
    const RecordSet& report() const { return m_report; }

private:
    const RecordSet& m_report;
    CachedLookup<int> m_zoneName;
    CachedLookup<QString> m_describe;
    int m_rack, m_card, m_code, m_zone, m_date, m_hundredth, m_sparks;
};

} // namespace tarn::history
