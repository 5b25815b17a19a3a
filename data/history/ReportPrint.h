#pragma once
// The printed report: pages of 45 rows under a bold customer line and a grey
// column band, boxed and ruled, with the page number at the foot. One
// routine paints the pages for the print preview and for the printer; the
// caller begins the painter on the device (a QPrinter or a QPdfWriter) and
// ends it afterwards. Positions are inches from the painter's origin.
#include "data/history/JobControl.h"
#include "data/history/ReportRow.h"
#include "data/history/ReportText.h"

class QPainter;
class QPagedPaintDevice;

namespace tarn::history {

constexpr int PrintedRowsPerPage = 45;

// Number of printed pages of `rows` report rows (at least 1).
int printedPages(qint64 rows);

// Paints every row of the formatter's report set, from the first. Before
// each page the progress callback gets (page number, page count) and the
// cancel flag is read: once it is set, painting stops (the caller clears
// its flag and discards the document). The outcome counts the rows and pages painted. A Failure of
// the row formatter ends painting as a failure.
JobOutcome renderReport(QPainter& painter, QPagedPaintDevice& device, ReportRowFormatter& rows,
                        const ReportHeader& header, const JobControl& control = {});

} // namespace tarn::history
