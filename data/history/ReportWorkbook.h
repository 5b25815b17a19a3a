#pragma once
// The report as a spreadsheet workbook (.xlsx, written with libxlsxwriter in
// constant-memory mode, so a big report is streamed, not held):
//   Sheet1: the report list's column titles (bold), then one row per report
//           row: card, zone text, description, date text, sparks;
//   Sheet2: per selected zone the alarms, second alarms, troubles and spark
//           sums, with two charts over them (a data table with legend keys
//           under each), when at least one zone is selected.
// The workbook is written under a temporary name and takes its own name only
// when complete: a cancel or a failure leaves no file.
#include "data/history/JobControl.h"
#include "data/history/ReportRow.h"

#include <QList>
#include <QString>
#include <array>

namespace tarn::history {

// Per-zone counters, indexed by zone number 0..96 (rows without a zone and
// the summation controller's zone -1 count under 0).
struct ZoneCounters {
    std::array<qint32, 97> alarms{};
    std::array<qint32, 97> secondAlarms{};
    std::array<qint32, 97> troubles{};
    std::array<qint32, 97> sparks{};

    // Counts one row: code value 1 an alarm, 2 a second alarm, 32..95 a
    // trouble; the sparks of codes 0x12, 0x14 and 0x15. Throws a Failure for
    // a zone outside -1..96 or a code that is not two hexadecimal digits.
    void count(const ReportRow& row);
};

// The selected zones in order: the zone filter without the summation
// controller's leading -1, its first `zoneCount` numbers. Throws a Failure
// for a piece that is not a number.
QList<int> selectedZones(const QString& zoneFilter, int zoneCount);

// The series references of the charts for n zones, as R1C1 texts
// ("=Sheet2!R1C2:R1C" + (n + 1), ...) and as the A1 texts the file holds.
QString seriesReferenceR1C1(int sheetRow, int zones);
QString seriesReferenceA1(int sheetRow, int zones);

struct WorkbookChoices {
    QString zoneFilter; // the zone page's zone filter
    int zoneCount = 0;  // the zone page's zone count
    QString dateText;   // the present date in the system's short format, for the chart titles
};

JobOutcome writeReportWorkbook(const QString& path, ReportRowFormatter& rows, const WorkbookChoices& choices,
                               const JobControl& control = {});

} // namespace tarn::history
