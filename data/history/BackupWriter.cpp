/*
 * Turns event records into a text backup, one line per record under three header lines.
 * writeBackup drives the job: it resolves the columns, takes each row's label, padded description
 * and spark text from per-key caches, adds the date through DayText and hands the line to a
 * TextFile. That file is committed after a full run and after a cancel, but not after a Failure.
 * backupLine builds the same line without caches, so a change of layout has to be made in both
 * places.
 */
#include "data/history/BackupWriter.h"
#include "data/EventRecord.h"
#include "data/history/TextFile.h"

namespace tarn::history {

// The date in the header has no leading zeros, unlike historyDateText: the fifth of March 2031
// reads 3/5/2031 here and 03/05/2031 in the rows.
QStringList backupHeaderLines(const BackupHeader& h)
{
    return {h.customerName + QLatin1Char(' ') + h.customerLocation,
            QStringLiteral("Backup of Brandvale System Events.         Backup Date: %1/%2/%3")
                .arg(h.date.month())
                .arg(h.date.day())
                .arg(h.date.year()),
            QStringLiteral("\r")};
}

namespace {
// Writes the last two decimal digits of v and moves the caller's pointer past them; higher digits
// are dropped, so 123 gives "23".
void two(QChar*& out, int v)
{
    *out++ = QLatin1Char(char('0' + v / 10 % 10));
    *out++ = QLatin1Char(char('0' + v % 10));
}
} // namespace

QString historyDateText(qint64 naiveSecs, int hundredths)
{
    // Wall-clock seconds since 1970-01-01 00:00:00, split without time zones.
    qint64 days = naiveSecs / 86400;
    qint64 rest = naiveSecs % 86400;
    // Division truncates toward zero, so a moment before 1970 leaves a negative rest. For -1 the
    // split is day 0, rest -1; the correction makes it day -1, rest 86399, which is 12/31/1969
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const QDate d = QDate(1970, 1, 1).addDays(days);
    // The length is exact: 10 for the date, 2 blanks, 8 for the time and 3 for the colon and
    // hundredths. The buffer starts uninitialized, so each of the 23 positions must be written
    // below.
    QString text(23, Qt::Uninitialized);
    QChar* out = text.data();
    two(out, d.month());
    *out++ = QLatin1Char('/');
    two(out, d.day());
    *out++ = QLatin1Char('/');
    const int y = d.year();
    // The year goes out as two pairs, 2031 as 20 and 31.
    two(out, y / 100);
    two(out, y % 100);
    *out++ = QLatin1Char(' ');
    *out++ = QLatin1Char(' ');
    two(out, int(rest / 3600));
    *out++ = QLatin1Char(':');
    two(out, int(rest / 60 % 60));
    *out++ = QLatin1Char(':');
    two(out, int(rest % 60));
    *out++ = QLatin1Char(':');
    two(out, hundredths);
    return text;
}

QString historyDateText(const QDateTime& when, int hundredths)
{
    return historyDateText(naiveSeconds(when), hundredths);
}

namespace {

QString sparkText(qint64 sparks)
{
    // A count of zero gives no text at all, so such a line ends in the two blanks after the date.
    if (sparks == 0)
        return QString();
    if (sparks == 1)
        return QStringLiteral("1 Spark");
    return QString::number(sparks) + QStringLiteral(" Sparks");
}

QString label(int zone, int rack, int card)
{
    // A nonzero zone takes precedence over the card; rack and card matter only when the zone is 0.
    if (zone != 0)
        return QStringLiteral("Zone ") + QString::number(zone);
    const int c = event::cardNumber(rack, card);
    return c == 0 ? QStringLiteral("SumCon") : QStringLiteral("Card ") + QString::number(c);
}

// The date text of a moment appended to a line; the "mm/dd/yyyy  " part is
// kept for the day last written, since a backup's rows come day by day.
class DayText {
public:
    void append(QString& out, qint64 naiveSecs, int hundredths)
    {
        qint64 days = naiveSecs / 86400;
        qint64 rest = naiveSecs % 86400;
        if (rest < 0) {
            rest += 86400;
            --days;
        }
        // Day 0 is a real day, 1970-01-01, and also the initial m_day, so the empty text is what
        // tells that nothing has been cached yet.
        if (days != m_day || m_text.isEmpty()) {
            m_day = days;
            // Formatting midnight of the day and cutting after 12 characters leaves the date and
            // its two blanks. Rows out of day order still come out right, they just format the
            // date again.
            m_text = historyDateText(days * 86400, 0).left(12); // "mm/dd/yyyy  "
        }
        out += m_text;
        // Eleven characters hold "hh:mm:ss:HH", the part that differs from row to row.
        QChar time[11];
        QChar* p = time;
        two(p, int(rest / 3600));
        *p++ = QLatin1Char(':');
        two(p, int(rest / 60 % 60));
        *p++ = QLatin1Char(':');
        two(p, int(rest % 60));
        *p++ = QLatin1Char(':');
        two(p, hundredths);
        out.append(time, 11);
    }

private:
    qint64 m_day = 0;
    QString m_text;
};

} // namespace

QString backupLine(int zone, int rack, int card, const QString& description, qint64 when, int hundredths,
                   qint64 sparks)
{
    return label(zone, rack, card) + QLatin1Char('\t') + description + padding(35, description.size())
        + historyDateText(when, hundredths) + QLatin1String("  ") + sparkText(sparks);
}

QString backupLine(int zone, int rack, int card, const QString& description, const QDateTime& when, int hundredths,
                   qint64 sparks)
{
    return backupLine(zone, rack, card, description, naiveSeconds(when), hundredths, sparks);
}

JobOutcome writeBackup(const QString& path, const RecordSet& events, const BackupHeader& header,
                       const DescribeCode& describe, const JobControl& control)
{
    JobOutcome outcome;
    // The columns are resolved once, ahead of the try block, so an exception raised here reaches
    // the caller instead of becoming a Failed outcome.
    const int rack = events.requireColumn(QStringLiteral("RackID"));
    const int card = events.requireColumn(QStringLiteral("CardID"));
    const int code = events.requireColumn(QStringLiteral("EventCode"));
    const int zone = events.requireColumn(QStringLiteral("ZoneNumber"));
    const int date = events.requireColumn(QStringLiteral("EventDate"));
    const int hundredth = events.requireColumn(QStringLiteral("HundredthSecond"));
    const int sparks = events.requireColumn(QStringLiteral("SparkCount"));
    // A million rows share a few dozen labels, descriptions and spark
    // texts: each is made once, and a line is put together from them in
    // one reused buffer (the same text backupLine() gives).
    CachedLookup<QString> description(describe);
    // Keyed by event code and holding the text with its blanks already added, so padding is worked
    // out once per code.
    QHash<QString, QString> paddedDescription;
    QHash<qint64, QString> labels;
    QHash<qint64, QString> sparkTexts;
    DayText day;
    QString line;
    line.reserve(160);
    const qint64 total = events.RecordCount();
    Pacer pacer(control, total);
    try {
        // Opened inside the try block, so that a Failure from opening the file is reported through
        // the outcome like one from a later write.
        TextFile file(path);
        for (const QString& l : backupHeaderLines(header))
            file.line(l);
        qint64 row = 0;
        for (; row < total; ++row) {
            // Asked before the row is written, so at a cancel the value of row equals the number
            // of complete lines in the file.
            if (pacer.tick(row)) {
                outcome.kind = JobOutcome::Kind::Cancelled;
                break;
            }
            const int r = int(row);
            const int z = events.isNullAt(r, zone) ? 0 : int(events.intAt(r, zone));
            const int rk = int(events.intAt(r, rack));
            const int cd = int(events.intAt(r, card));
            // Zones and cards share one hash. Zone 7 has key 7, card 7 has key -8 and card number
            // 0 has key -1; the offset of one keeps card number 0 off key 0, and positive zones
            // never meet the negative card keys.
            const qint64 labelKey = z != 0 ? qint64(z) : -1 - qint64(event::cardNumber(rk, cd));
            auto labelIt = labels.constFind(labelKey);
            if (labelIt == labels.cend())
                labelIt = labels.insert(labelKey, label(z, rk, cd));
            const QString eventCode = events.textAt(r, code);
            auto descriptionIt = paddedDescription.constFind(eventCode);
            // Each iterator points into its own hash, so an insertion into another cache leaves it
            // valid until the line is put together.
            if (descriptionIt == paddedDescription.cend()) {
                const QString& text = description(eventCode);
                descriptionIt = paddedDescription.insert(eventCode, text + padding(35, text.size()));
            }
            const qint64 count = events.isNullAt(r, sparks) ? 0 : events.intAt(r, sparks);
            auto sparkIt = sparkTexts.constFind(count);
            if (sparkIt == sparkTexts.cend())
                sparkIt = sparkTexts.insert(count, sparkText(count));

            line.clear();
            line += labelIt.value();
            line += QLatin1Char('\t');
            line += descriptionIt.value();
            day.append(line, events.intAt(r, date), events.isNullAt(r, hundredth) ? 0 : int(events.intAt(r, hundredth)));
            line += QLatin1String("  ");
            line += sparkIt.value();
            file.line(line);
        }
        // A cancelled loop arrives here too, which is how the lines written so far are kept. A
        // Failure skips the commit.
        file.commit();
        outcome.rows = row;
        pacer.finish(row);
    } catch (const Failure& f) {
        // The row count is set only after the commit, so a failure in the loop or in the commit
        // reports 0 rows.
        outcome.kind = JobOutcome::Kind::Failed;
        outcome.failure = f;
    }
    return outcome;
}

} // namespace tarn::history
