#pragma once
// The printers of the system through Qt Print Support (CUPS), and print jobs
// drawn with QPainter on a QPrinter (a printer queue or a PDF file).
#include "platform/Printing.h"

#include <QPainter>
#include <memory>

class QPrinter;

namespace tarn {

// One QPrinter painted on from start to end or abort. A file output is
// written under a temporary name and takes its own name only when the job
// ends well, so a discarded job leaves no file.
class PrinterSession {
public:
    // Starts painting; throws a Failure when the printer cannot start.
    explicit PrinterSession(std::unique_ptr<QPrinter> printer);
    // A session neither ended nor aborted is discarded.
    ~PrinterSession();
    PrinterSession(const PrinterSession&) = delete;
    PrinterSession& operator=(const PrinterSession&) = delete;

    QPrinter& printer() const { return *m_printer; }
    QPainter& painter() { return m_painter; }
    bool isOpen() const { return m_open; }
    // Throws a Failure when the printer failed or the session was closed.
    void end();
    void abort();

private:
    void finishFile(bool keep);

    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QString m_outputFile; // the file asked for; the printer writes a temporary one beside it
    QString m_partFile;
    bool m_open = false;
};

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

    PrinterSession m_session;
    qreal m_left = 0;
    qreal m_top = 0;
    qreal m_pageHeight = 0;
    bool m_pageBreak = false;
};

// A document painted page by page on a QPrinter (a printer queue or a PDF
// file written under a temporary name, in place only when the job ends).
class QtPageJob final : public PageJob {
public:
    explicit QtPageJob(std::unique_ptr<QPrinter> printer);
    ~QtPageJob() override;
    static std::unique_ptr<PageJob> toPdf(const QString& file, int copies);

    QPainter& painter() override { return m_session.painter(); }
    QPagedPaintDevice& device() override;
    void end() override;
    void abort() override;

private:
    PrinterSession m_session;
};

class QtPrinters final : public Printers {
public:
    QStringList names() const override;
    QString defaultName() const override;
    std::unique_ptr<PrintJob> begin(const QString& printer, int copies, double leftInches) override;
    std::unique_ptr<PageJob> beginPages(const QString& printer, int copies) override;
};

} // namespace tarn
