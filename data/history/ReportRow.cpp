/*
 * Converts one record into the texts and numbers of a report row. format reads the columns
 * resolved by the constructor, works out the card number first because the zone text depends on
 * it, and gets names and descriptions through the caching lookups. Values that do not fit end in a
 * Failure, which the writers catch and report.
 */
#include "data/history/ReportRow.h"
#include "data/EventRecord.h"
#include "data/history/BackupWriter.h"
#include "platform/Failure.h"

namespace tarn::history {

int HexToDecimal(const QString& text)
{
    // Gives -1 for a character that is no hexadecimal digit, which the check below turns into the
    // Failure.
    auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        return -1;
    };
    const int hi = text.size() == 2 ? digit(text[0]) : -1;
    const int lo = text.size() == 2 ? digit(text[1]) : -1;
    if (hi < 0 || lo < 0)
        throw Failure(err::TypeMismatch, QStringLiteral("Type mismatch"));
    // For example "1F" gives 1 * 16 + 15 = 31.
    return hi * 16 + lo;
}

// The record set is held by reference and must outlive the formatter.
ReportRowFormatter::ReportRowFormatter(const RecordSet& report, NameZone zoneName, DescribeCode describe)
    : m_report(report),
      m_zoneName(std::move(zoneName)),
      m_describe(std::move(describe)),
      m_rack(report.requireColumn(QStringLiteral("RackID"))),
      m_card(report.requireColumn(QStringLiteral("CardID"))),
      m_code(report.requireColumn(QStringLiteral("EventCode"))),
      m_zone(report.requireColumn(QStringLiteral("ZoneNumber"))),
      m_date(report.requireColumn(QStringLiteral("EventDate"))),
      m_hundredth(report.requireColumn(QStringLiteral("HundredthSecond"))),
      m_sparks(report.requireColumn(QStringLiteral("SparkCount")))
{
}

ReportRow ReportRowFormatter::format(int row)
{
    const RecordSet& rs = m_report;
    ReportRow r;
    const qint64 rack = rs.intAt(row, m_rack);
    r.rack = QString::number(rack);
    // Six cards to a rack: rack 2, card 3 is card number 15. With no zone of its own, that card
    // covers zones 29 & 30.
    const qint64 card = rack * 6 + rs.intAt(row, m_card);
    // The sum is taken in 64 bits and tested before it is narrowed, and before a lookup is made
    // for the row.
    if (card < -32768 || card > 32767)
        throw Failure(err::Overflow, QStringLiteral("Overflow"));
    r.cardNumber = int(card);
    r.card = card == 0 ? QStringLiteral("Sum") : QString::number(card);
    // A null zone is treated like zone 0, so the row falls back to the card's pair of zones.
    const qint64 zone = rs.isNullAt(row, m_zone) ? 0 : rs.intAt(row, m_zone);
    if (zone < -32768 || zone > 32767)
        throw Failure(err::Overflow, QStringLiteral("Overflow"));
    r.zoneNumber = int(zone);
    // The summation controller's rows show no zone, so its name is not asked.
    if (r.zoneNumber != 0 && card != 0)
        r.zoneName = m_zoneName(r.zoneNumber);
    if (card == 0)
        r.zoneText = QStringLiteral("N/A");
    else if (r.zoneNumber != 0)
        r.zoneText = QString::number(r.zoneNumber) + QStringLiteral(" - ") + r.zoneName;
    else
        r.zoneText = QString::number(2 * card - 1) + QStringLiteral(" & ") + QString::number(2 * card);
    const int hundredths = rs.isNullAt(row, m_hundredth) ? 0 : int(rs.intAt(row, m_hundredth));
    r.when = rs.intAt(row, m_date);
    r.hundredth = hundredths;
    r.dateText = historyDateText(r.when, hundredths);
    // Taken from the finished date text, so both fields show the same two digits.
    r.hundredths = r.dateText.right(2);
    r.code = rs.textAt(row, m_code);
    r.description = m_describe(r.code);
    r.sparkCount = rs.isNullAt(row, m_sparks) ? 0 : rs.intAt(row, m_sparks);
    // Zero leaves the text empty while sparkCount still holds the number.
    if (r.sparkCount != 0)
        r.sparks = QString::number(r.sparkCount);
    return r;
}

} // namespace tarn::history
