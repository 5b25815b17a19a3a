#pragma once
// The report as a text file: pages of 25 event blocks under a page header,
// a form-feed line after every full page; UTF-8, CR LF line ends. A customer
// name, location or name column wider than its padding is written whole
// without padding. The file is written under a temporary name and takes its
// own name only when it is complete: a failure part-way (or a cancel)
// leaves no file and an older file of the same name as it was.
#include "data/history/JobControl.h"
#include "data/history/ReportRow.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tarn::history {

struct ReportHeader {
    QString customerName;
    QString customerLocation;
    QString profileName; // the console: the profile in use
};

constexpr int TextBlocksPerPage = 25;

// The lines of one page's head (two empty lines, customer and page number,
// console, column titles, underscores, empty line).
QStringList reportPageHead(const ReportHeader& header, int page);
// The three lines of one event block.
QStringList reportBlock(const ReportRow& row);

// Writes every row of the formatter's report set, from the first, to `path`.
JobOutcome writeReportText(const QString& path, ReportRowFormatter& rows, const ReportHeader& header,
                           const JobControl& control = {});

// "EventReport_" / "EventBackup_" + month day year "_" hour minute second
// (plain numbers): the names the save dialogs propose (the backup's with
// ".txt"; the report's dialog adds its default extension).
QString reportFileName(const QDateTime& now);
QString backupFileName(const QDateTime& now);

} // namespace tarn::history
