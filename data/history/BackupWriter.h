#pragma once
// The event backup file: every event of the event list (GetEventList), one
// line each, under a three-line header; UTF-8, CR LF line ends.
//
// A backup the user cancels keeps the lines written so far (the last line
// complete). A backup that fails part-way (disk full, folder removed, no
// permission) leaves no file at all, and an older file of the same name
// stays as it was: the file is written under a temporary name and takes its
// own name only when it is finished or cancelled.
#include "data/RecordSet.h"
#include "data/history/Descriptions.h"
#include "data/history/JobControl.h"

#include <QDate>
#include <QString>

namespace tarn::history {

struct BackupHeader {
    QString customerName;
    QString customerLocation;
    QDate date; // the present date
};

// The three header lines (without line ends).
QStringList backupHeaderLines(const BackupHeader& header);

// One event line: label, TAB, description padded with blanks to 35
// characters (a longer description is written whole, unpadded), the date
// text, two blanks and the spark text.
QString backupLine(int zone, int rack, int card, const QString& description, const QDateTime& when, int hundredths,
                   qint64 sparks);

QString backupLine(int zone, int rack, int card, const QString& description, qint64 naiveSecs, int hundredths,
                   qint64 sparks);

// "mm/dd/yyyy  hh:mm:ss:HH": two blanks between date and time, hundredths as
// two digits (a year of four digits; hours 00 to 23).
QString historyDateText(const QDateTime& when, int hundredths);
// The same of a wall-clock moment in seconds since 1970 (see naiveSeconds).
QString historyDateText(qint64 naiveSecs, int hundredths);

// Writes the backup of `events` (the event list layout: BVEventID, RackID,
// CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount, ...)
// to `path`, created or overwritten. Rows are written from the first on;
// `describe` gives a code's description. Progress counts rows.
JobOutcome writeBackup(const QString& path, const RecordSet& events, const BackupHeader& header,
                       const DescribeCode& describe, const JobControl& control);

} // namespace tarn::history
