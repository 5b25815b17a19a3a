/*
 * Writes the report as plain text, in pages of a head followed by three-line blocks, and makes the
 * time-stamped file names. writeReportText has each record formatted by the ReportRowFormatter,
 * turns it into lines with reportBlock and passes them to a TextFile. The file is committed only
 * when the loop has gone through all rows; a cancel or a Failure leaves before that.
 */
#include "data/history/ReportText.h"
#include "data/history/TextFile.h"

namespace tarn::history {

QStringList reportPageHead(const ReportHeader& h, int page)
{
    return {QString(),
            QString(),
            h.customerName + padding(37, h.customerName.size()) + QStringLiteral("Page ") + QString::number(page)
                + padding(30, h.customerLocation.size()) + h.customerLocation,
            QStringLiteral("Console: ") + h.profileName,
            QString(),
            QStringLiteral("Zone ID     Event Description                Date        Time         Sparks"),
            QString(76, QLatin1Char('_')),
            QString()};
}

// The block is a line with label, name, date and sparks, a line with the description, and an empty
// line. Card number 15 in rack 2 without a zone gives "Zone 29", " and 30" and "(Rack 2, Card
// 15)".
QStringList reportBlock(const ReportRow& r)
{
    QString label, second, name;
    if (r.isSummationController()) {
        label = QStringLiteral("<SUM>");
        second = QStringLiteral("     ");
        name = QStringLiteral("Summation Controller");
    } else if (r.zoneNumber != 0) {
        label = QStringLiteral("Zone ") + QString::number(r.zoneNumber);
        second = QStringLiteral("     ");
        name = r.zoneName;
    } else {
        label = QStringLiteral("Zone ") + QString::number(2 * r.cardNumber - 1);
        second = QStringLiteral(" and ") + QString::number(2 * r.cardNumber);
        name = QStringLiteral("(Rack ") + r.rack + QStringLiteral(", Card ") + r.card + QLatin1Char(')');
    }
    return {label + QLatin1Char('\t') + name + padding(35, name.size()) + r.dateText + QLatin1Char('\t') + r.sparks,
            second + QLatin1Char('\t') + r.description, QString()};
}

JobOutcome writeReportText(const QString& path, ReportRowFormatter& rows, const ReportHeader& header,
                           const JobControl& control)
{
    JobOutcome outcome;
    const qint64 total = rows.report().RecordCount();
    Pacer pacer(control, total);
    try {
        TextFile file(path);
        int page = 1;
        qint64 row = 0;
        // The head is written only while rows remain, so a row count that fills the last page
        // exactly adds no empty page after it.
        while (row < total) {
            for (const QString& line : reportPageHead(header, page))
                file.line(line);
            for (int block = 0; block < TextBlocksPerPage && row < total; ++block, ++row) {
                // Unlike writeBackup, a cancel returns before the commit; the row count then tells
                // how far the job got.
                if (pacer.tick(row)) {
                    outcome.kind = JobOutcome::Kind::Cancelled;
                    outcome.rows = row;
                    return outcome; // the file is dropped unwritten
                }
                for (const QString& line : reportBlock(rows.format(int(row))))
                    file.line(line);
                // Only a full page ends in a form feed and raises the page number; a shorter last
                // page simply stops.
                if (block == TextBlocksPerPage - 1) {
                    file.line(QStringLiteral("\f"));
                    ++page;
                }
            }
        }
        file.commit();
        outcome.rows = row;
        pacer.finish(row);
    } catch (const Failure& f) {
        outcome.kind = JobOutcome::Kind::Failed;
        outcome.failure = f;
    }
    return outcome;
}

namespace {
// The parts are joined without leading zeros: the fifth of March 2031 at 09:07:02 gives 352031_972
// between prefix and suffix.
QString stamped(const char* prefix, const QDateTime& now, const char* suffix)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return QString::fromLatin1(prefix) + QStringLiteral("%1%2%3_%4%5%6").arg(d.month()).arg(d.day()).arg(d.year()).arg(t.hour()).arg(t.minute()).arg(t.second())
        + QString::fromLatin1(suffix);
}
} // namespace

// The report name carries no extension, while the backup name includes its own.
QString reportFileName(const QDateTime& now) { return stamped("EventReport_", now, ""); }
QString backupFileName(const QDateTime& now) { return stamped("EventBackup_", now, ".txt"); }

} // namespace tarn::history
