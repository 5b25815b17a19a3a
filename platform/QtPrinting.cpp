#include "platform/QtPrinting.h"
#include "platform/Failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPrinter>
#include <QPrinterInfo>

namespace tarn {

namespace {

[[noreturn]] void printerError()
{
    throw Failure(err::PrinterError, QCoreApplication::translate("tarn::QtPrintJob", "Printer error"));
}

// Tabs go to the next multiple of eight characters (the printouts use a
// fixed-pitch font).
QString expandTabs(const QString& text)
{
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // At least one space is added, even at a tab stop: "ab" and a tab give six spaces,
            // eight characters and a tab give eight more. Columns count from the start of the
            // text, so it should hold a single line.
            do
                out.append(QLatin1Char(' '));
            while (out.size() % 8 != 0);
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

PrinterSession::PrinterSession(std::unique_ptr<QPrinter> printer) : m_printer(std::move(printer))
{
    m_outputFile = m_printer->outputFileName();
    // A printer queue has no output file name; m_partFile then stays empty and finishFile does
    // nothing. For a file, the name must change before painting begins, because that is when the
    // printer opens its output.
    if (!m_outputFile.isEmpty()) {
        m_partFile = m_outputFile + QStringLiteral(".part");
        m_printer->setOutputFileName(m_partFile);
    }
    if (!m_painter.begin(m_printer.get())) {
        // The destructor does not run when a constructor throws, so the temporary file is removed
        // here.
        finishFile(false);
        printerError();
    }
    m_open = true;
}

PrinterSession::~PrinterSession()
{
    if (m_open)
        abort();
}

void PrinterSession::end()
{
    if (!m_open)
        printerError();
    // Cleared before anything can throw, so that the destructor does not abort a session that has
    // already been closed.
    m_open = false;
    // Ending the painter completes the output, so it comes before the check of the printer's state
    // and before the file is renamed.
    const bool painted = m_painter.end();
    const bool ok = painted && m_printer->printerState() != QPrinter::Error;
    finishFile(ok);
    if (!ok)
        printerError();
}

void PrinterSession::abort()
{
    if (!m_open)
        return;
    m_open = false;
    // The printer is told to abort while the painter is still active; ending the painter first
    // would finish the job normally.
    m_printer->abort();
    if (m_painter.isActive())
        m_painter.end();
    finishFile(false);
}

void PrinterSession::finishFile(bool keep)
{
    if (m_partFile.isEmpty())
        return;
    if (keep) {
        // QFile::rename refuses to replace an existing file, so the old one has to go first.
        QFile::remove(m_outputFile);
        if (!QFile::rename(m_partFile, m_outputFile)) {
            QFile::remove(m_partFile);
            printerError();
        }
    } else {
        QFile::remove(m_partFile);
    }
}

QtPrintJob::QtPrintJob(std::unique_ptr<QPrinter> printer, double leftInches) : m_session(std::move(printer))
{
    const int dpi = m_session.printer().resolution();
    // Inches become printer pixels: a margin of 0.5 at 1200 dpi is 600.
    m_left = leftInches * dpi;
    m_pageHeight = m_session.printer().pageLayout().paintRectPixels(dpi).height();
    // The session is painting by now, which setting a painter's font requires. Without this, the
    // first line would use the painter's default font.
    setFont(PrintFont{});
}

QtPrintJob::~QtPrintJob() = default;

std::unique_ptr<PrintJob> QtPrintJob::toPdf(const QString& file, int copies, double leftInches)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setCopyCount(copies);
    printer->setDocName(QStringLiteral("Tarnwick Remote"));
    return std::make_unique<QtPrintJob>(std::move(printer), leftInches);
}

void QtPrintJob::setFont(const PrintFont& font)
{
    QFont f(font.name);
    // A size of zero or less falls back to 8 points.
    f.setPointSize(font.size > 0 ? font.size : 8);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    m_session.painter().setFont(f);
}

void QtPrintJob::startPage()
{
    if (!m_session.printer().newPage())
        printerError();
    m_top = 0;
}

void QtPrintJob::printLine(const QString& text)
{
    if (!m_session.isOpen())
        printerError();
    // A requested break waits for the next line, so a break after the last line adds no empty page
    // and several in a row count as one.
    if (m_pageBreak) {
        m_pageBreak = false;
        startPage();
    }
    QPainter& painter = m_session.painter();
    // Measured for the printer, not the screen, so that heights share their unit with
    // m_pageHeight.
    const QFontMetricsF metrics(painter.font(), &m_session.printer());
    // With a page height of 1000 and a line height of 100, a line at 900 still fits and one at 901
    // starts a new page. A line taller than the page is printed at the top instead of turning
    // pages for nothing.
    if (m_top > 0 && m_top + metrics.height() > m_pageHeight)
        startPage();
    // drawText takes the baseline, hence the ascent. An empty text draws nothing but still moves
    // down one line.
    if (!text.isEmpty())
        painter.drawText(QPointF(m_left, m_top + metrics.ascent()), expandTabs(text));
    m_top += metrics.lineSpacing();
}

void QtPrintJob::newPage()
{
    m_pageBreak = true;
}

void QtPrintJob::end()
{
    m_session.end();
}

void QtPrintJob::abort()
{
    m_session.abort();
}

QStringList QtPrinters::names() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinters::defaultName() const
{
    return QPrinterInfo::defaultPrinterName();
}

namespace {

// A named printer of the system, set up for `copies` copies.
std::unique_ptr<QPrinter> queuePrinter(const QString& printer, int copies)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    // An empty or unknown name throws instead of falling back to the default printer.
    if (printer.isEmpty() || info.isNull())
        printerError();
    auto device = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Zero or negative counts print one copy.
    device->setCopyCount(std::max(copies, 1));
    device->setDocName(QStringLiteral("Tarnwick Remote"));
    return device;
}

} // namespace

std::unique_ptr<PrintJob> QtPrinters::begin(const QString& printer, int copies, double leftInches)
{
    return std::make_unique<QtPrintJob>(queuePrinter(printer, copies), leftInches);
}

std::unique_ptr<PageJob> QtPrinters::beginPages(const QString& printer, int copies)
{
    return std::make_unique<QtPageJob>(queuePrinter(printer, copies));
}

QtPageJob::QtPageJob(std::unique_ptr<QPrinter> printer) : m_session(std::move(printer)) {}

QtPageJob::~QtPageJob() = default;

std::unique_ptr<PageJob> QtPageJob::toPdf(const QString& file, int copies)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setCopyCount(std::max(copies, 1));
    printer->setPageSize(QPageSize(QPageSize::Letter));
    // Coordinates start at the corner of the paper, not at the margins.
    printer->setFullPage(true);
    printer->setDocName(QStringLiteral("Tarnwick Remote"));
    return std::make_unique<QtPageJob>(std::move(printer));
}

// The reference is valid only as long as the job exists.
QPagedPaintDevice& QtPageJob::device()
{
    return m_session.printer();
}

void QtPageJob::end()
{
    m_session.end();
}

void QtPageJob::abort()
{
    m_session.abort();
}

} // namespace tarn
