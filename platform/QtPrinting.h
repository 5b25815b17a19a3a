#pragma once
// The printers of the system through Qt Print Support (CUPS), and print jobs
// drawn with QPainter on a QPrinter (a printer queue or a PDF file).
#include "platform/Printing.h"

#include <QPainter>
#include <memory>

class QPrinter;

namespace tarn {

class QtPrintJob final : public PrintJob {
public:
    // Starts painting on `printer`, which is set up already (queue or output
    // file, copies). Throws a Failure when the printer cannot start.
    QtPrintJob(std::unique_ptr<QPrinter> printer, double leftInches);
    // A job that was neither ended nor aborted is discarded.
    ~QtPrintJob() override;

    // A job that writes a PDF file; the file appears only when the job ends.
    static std::unique_ptr<PrintJob> toPdf(const QString& file, int copies, double leftInches);

    void setFont(const PrintFont& font) override;
    void printLine(const QString& text) override;
    void newPage() override;
    void end() override;
    void abort() override;

private:
    void startPage();
    void finishFile(bool keep);

    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QString m_outputFile;   // the file asked for; the printer writes a temporary one beside it
    QString m_partFile;
    qreal m_left = 0;
    qreal m_top = 0;
    qreal m_pageHeight = 0;
    bool m_pageBreak = false;
    bool m_open = false;
};

// A document painted page by page on a QPrinter (a printer queue or a PDF
// file written under a temporary name, in place only when the job ends).
class QtPageJob final : public PageJob {
public:
    explicit QtPageJob(std::unique_ptr<QPrinter> printer);
    ~QtPageJob() override;
    static std::unique_ptr<PageJob> toPdf(const QString& file, int copies);

    QPainter& painter() override { return m_painter; }
    QPagedPaintDevice& device() override;
    void end() override;
    void abort() override;

private:
    void finishFile(bool keep);

    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QString m_outputFile;
    QString m_partFile;
    bool m_open = false;
};

class QtPrinters final : public Printers {
public:
    QStringList names() const override;
    QString defaultName() const override;
    std::unique_ptr<PrintJob> begin(const QString& printer, int copies, double leftInches) override;
    std::unique_ptr<PageJob> beginPages(const QString& printer, int copies) override;
};

} // namespace tarn
