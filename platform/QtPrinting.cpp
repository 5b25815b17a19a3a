#include "platform/QtPrinting.h"
#include "platform/Failure.h"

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
    throw Failure(err::PrinterError, QStringLiteral("Printer error"));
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

QtPrintJob::QtPrintJob(std::unique_ptr<QPrinter> printer, double leftInches) : m_printer(std::move(printer))
{
    m_outputFile = m_printer->outputFileName();
    if (!m_outputFile.isEmpty()) {
        m_partFile = m_outputFile + QStringLiteral(".part");
        m_printer->setOutputFileName(m_partFile);
    }
    if (!m_painter.begin(m_printer.get())) {
        finishFile(false);
        printerError();
    }
    m_open = true;
    const int dpi = m_printer->resolution();
    m_left = leftInches * dpi;
    m_pageHeight = m_printer->pageLayout().paintRectPixels(dpi).height();
    setFont(PrintFont{});
}

QtPrintJob::~QtPrintJob()
{
    if (m_open)
        abort();
}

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
    f.setPointSize(font.size > 0 ? font.size : 8);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    m_painter.setFont(f);
}

void QtPrintJob::startPage()
{
    if (!m_printer->newPage())
        printerError();
    m_top = 0;
}

void QtPrintJob::printLine(const QString& text)
{
    if (!m_open)
        printerError();
    if (m_pageBreak) {
        m_pageBreak = false;
        startPage();
    }
    const QFontMetricsF metrics(m_painter.font(), m_printer.get());
    if (m_top > 0 && m_top + metrics.height() > m_pageHeight)
        startPage();
    if (!text.isEmpty())
        m_painter.drawText(QPointF(m_left, m_top + metrics.ascent()), expandTabs(text));
    m_top += metrics.lineSpacing();
}

void QtPrintJob::newPage()
{
    m_pageBreak = true;
}

void QtPrintJob::end()
{
    if (!m_open)
        printerError();
    m_open = false;
    const bool painted = m_painter.end();
    const bool ok = painted && m_printer->printerState() != QPrinter::Error;
    finishFile(ok);
    if (!ok)
        printerError();
}

void QtPrintJob::abort()
{
    if (!m_open)
        return;
    m_open = false;
    m_printer->abort();
    if (m_painter.isActive())
        m_painter.end();
    finishFile(false);
}

// A file output is written under a temporary name and takes its own name
// only when the job ends well, so a discarded job leaves no file.
void QtPrintJob::finishFile(bool keep)
{
    if (m_partFile.isEmpty())
        return;
    if (keep) {
        QFile::remove(m_outputFile);
        if (!QFile::rename(m_partFile, m_outputFile)) {
            QFile::remove(m_partFile);
            printerError();
        }
    } else {
        QFile::remove(m_partFile);
    }
}

QStringList QtPrinters::names() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString QtPrinters::defaultName() const
{
    return QPrinterInfo::defaultPrinterName();
}

std::unique_ptr<PrintJob> QtPrinters::begin(const QString& printer, int copies, double leftInches)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (printer.isEmpty() || info.isNull())
        printerError();
    auto device = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    device->setCopyCount(std::max(copies, 1));
    device->setDocName(QStringLiteral("Tarnwick Remote"));
    return std::make_unique<QtPrintJob>(std::move(device), leftInches);
}

std::unique_ptr<PageJob> QtPrinters::beginPages(const QString& printer, int copies)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer);
    if (printer.isEmpty() || info.isNull())
        printerError();
    auto device = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    device->setCopyCount(std::max(copies, 1));
    device->setDocName(QStringLiteral("Tarnwick Remote"));
    return std::make_unique<QtPageJob>(std::move(device));
}

QtPageJob::QtPageJob(std::unique_ptr<QPrinter> printer) : m_printer(std::move(printer))
{
    m_outputFile = m_printer->outputFileName();
    if (!m_outputFile.isEmpty()) {
        m_partFile = m_outputFile + QStringLiteral(".part");
        m_printer->setOutputFileName(m_partFile);
    }
    if (!m_painter.begin(m_printer.get())) {
        finishFile(false);
        printerError();
    }
    m_open = true;
}

QtPageJob::~QtPageJob()
{
    if (m_open)
        abort();
}

std::unique_ptr<PageJob> QtPageJob::toPdf(const QString& file, int copies)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setCopyCount(std::max(copies, 1));
    printer->setPageSize(QPageSize(QPageSize::Letter));
    printer->setFullPage(true);
    printer->setDocName(QStringLiteral("Tarnwick Remote"));
    return std::make_unique<QtPageJob>(std::move(printer));
}

QPagedPaintDevice& QtPageJob::device()
{
    return *m_printer;
}

void QtPageJob::end()
{
    if (!m_open)
        printerError();
    m_open = false;
    const bool painted = m_painter.end();
    const bool ok = painted && m_printer->printerState() != QPrinter::Error;
    finishFile(ok);
    if (!ok)
        printerError();
}

void QtPageJob::abort()
{
    if (!m_open)
        return;
    m_open = false;
    m_printer->abort();
    if (m_painter.isActive())
        m_painter.end();
    finishFile(false);
}

void QtPageJob::finishFile(bool keep)
{
    if (m_partFile.isEmpty())
        return;
    if (keep) {
        QFile::remove(m_outputFile);
        if (!QFile::rename(m_partFile, m_outputFile)) {
            QFile::remove(m_partFile);
            printerError();
        }
    } else {
        QFile::remove(m_partFile);
    }
}

} // namespace tarn
