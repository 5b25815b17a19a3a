/*
 * Paints report rows onto a paged device. renderReport takes the rows one at a time from the
 * formatter and places text, rules and boxes through Page, which converts inches to device units.
 * Each page is finished before the next begins, and progress and cancel are looked at only between
 * pages. The painter's state is saved at the start and restored on every outcome the function
 * returns.
 */
#include "data/history/ReportPrint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace tarn::history {

// Rounds up: 45 rows give 89 / 45 = 1 page, 46 rows give 90 / 45 = 2.
int printedPages(qint64 rows)
{
    return rows <= 0 ? 1 : int((rows + PrintedRowsPerPage - 1) / PrintedRowsPerPage);
}

namespace {

const QColor LightGrey(176, 176, 176);

// Inches to device units, text placed by its top edge as on a printer.
class Page {
public:
    Page(QPainter& p) : m_p(p), m_dpiX(p.device()->logicalDpiX()), m_dpiY(p.device()->logicalDpiY()) {}

    // At 600 dots per inch, x = 0.5 becomes 300 device units.
    QPointF at(double x, double y) const { return {x * m_dpiX, y * m_dpiY}; }
    void text(double x, double y, const QString& s)
    {
        // Measured against the painter's device, so that the text's size matches the resolution it
        // is painted at.
        const QFontMetricsF m(m_p.font(), m_p.device());
        const QPointF topLeft = at(x, y);
        if (m_p.backgroundMode() == Qt::OpaqueMode)
            m_p.fillRect(QRectF(topLeft, QSizeF(m.horizontalAdvance(s), m.height())), m_p.background());
        // drawText places the baseline, so the ascent is added to make y the top edge of the text.
        m_p.drawText(topLeft + QPointF(0, m.ascent()), s);
    }
    void line(double x1, double y1, double x2, double y2) { m_p.drawLine(at(x1, y1), at(x2, y2)); }
    void box(double x1, double y1, double x2, double y2, bool filled)
    {
        const QRectF r(at(x1, y1), at(x2, y2));
        if (filled)
            m_p.fillRect(r, LightGrey);
        else
            m_p.drawRect(r);
    }
    void bold(bool on)
    {
        QFont f = m_p.font();
        f.setBold(on);
        m_p.setFont(f);
    }

private:
    QPainter& m_p;
    double m_dpiX, m_dpiY;
};

} // namespace

JobOutcome renderReport(QPainter& painter, QPagedPaintDevice& device, ReportRowFormatter& rows,
                        const ReportHeader& header, const JobControl& control)
{
    JobOutcome outcome;
    const qint64 total = rows.report().RecordCount();
    const int pages = printedPages(total);
    painter.save();
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    painter.setFont(font);
    // A pen of width 0 is cosmetic: it draws one device pixel wide at any resolution.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBackground(LightGrey);
    painter.setBackgroundMode(Qt::TransparentMode);
    Page page(painter);
    qint64 row = 0;
    int pageNumber = 1;
    try {
        while (row < total) {
            if (control.progress)
                control.progress(pageNumber, pages);
            if (control.cancelled()) {
                outcome.kind = JobOutcome::Kind::Cancelled;
                break;
            }
            // The painter already stands on the first page when it begins, so only later pages ask
            // the device for a new one.
            if (pageNumber > 1 && !device.newPage())
                throw Failure(482, QStringLiteral("Printer error"));
            page.bold(true);
            page.text(1.0, 0.4,
                      header.customerName + QStringLiteral(" - ") + header.customerLocation + QStringLiteral("     Console: ")
                          + header.profileName);
            // The column band: titles on an opaque grey ground.
            painter.setBackgroundMode(Qt::OpaqueMode);
            page.box(0.45, 0.75, 7.3, 0.95, true);
            page.line(0.45, 0.95, 7.3, 0.95);
            page.text(0.5, 0.78, QStringLiteral("Card"));
            page.text(1.0, 0.78, QStringLiteral("Zone# - Description"));
            page.text(3.25, 0.78, QStringLiteral("Event Description"));
            page.text(5.35, 0.78, QStringLiteral("Date/Time"));
            page.text(6.85, 0.78, QStringLiteral("Sparks"));
            page.bold(false);
            painter.setBackgroundMode(Qt::TransparentMode);
            page.text(0.45, 10.25, QStringLiteral("Page: ") + QString::number(pageNumber));
            double y = 1.0;
            // A full page runs from y = 1.0 to 10.0 in steps of 0.2, which stays above the page
            // number at 10.25. Changing the row count or the step means checking that room again.
            for (int k = 0; k < PrintedRowsPerPage && row < total; ++k, ++row) {
                const ReportRow r = rows.format(int(row));
                page.text(0.5, y, r.card);
                page.text(1.0, y, r.zoneText);
                page.text(3.25, y, r.description);
                page.text(5.35, y, r.dateText);
                page.text(6.85, y, r.sparks);
                page.line(0.45, y + 0.15, 7.3, y + 0.15);
                y += 0.2;
            }
            // The frame and column rules come after the rows because their height depends on how
            // many were painted. Three rows leave y at 1.6 and the bottom edge at 1.55, on the
            // last row's rule.
            page.box(0.45, 0.75, 7.3, y - 0.05, false);
            for (double x : {0.95, 3.2, 5.3, 6.8})
                page.line(x, 0.75, x, y - 0.05);
            // Counted once the page is complete, so a page broken off by a Failure is not
            // included, although its painted rows are in the row count.
            outcome.pages = pageNumber;
            ++pageNumber;
        }
    } catch (const Failure& f) {
        outcome.kind = JobOutcome::Kind::Failed;
        outcome.failure = f;
    }
    outcome.rows = row;
    painter.restore();
    return outcome;
}

} // namespace tarn::history
