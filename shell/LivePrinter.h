#pragma once
// Live printing: the line of each new event goes to the parallel port
// (DotMatrix) or into the page buffer, which is printed as a page of
// LinesPerPage events. Lines that fail to print stay queued and are printed,
// in order, by the next attempt. The main window owns one and forwards
// PrintEvent to it; it also prints the page head of selection printouts.
//
// A page holds the lines of one console only, so that its head names the
// station its events came from: lines collected for one profile stay in the
// buffer across a switch of the profile in use (however it is switched) and
// are printed as a short page of their own when the first line of another
// console arrives. Nothing collected is dropped, and LiveLineCount is always
// the number of lines the buffer holds.
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>

namespace tarn {

class MainWindow;
class PrintJob;
class Printers;
struct PrintFont;

class LivePrinterPort;

class LivePrinter {
public:
    explicit LivePrinter(MainWindow& main);
    ~LivePrinter();

    // One new event. A failure of the page printer keeps the page in the
    // buffer, is said once per outage in a box that does not hold the poll,
    // and the page is tried again until it prints.
    void PrintEvent(const QString& card, const QString& description, const QString& zone,
                    const QString& dateTime, qint64 sparks);
    // The live-print line of an event, ending in CR LF.
    static QString LivePrintLine(const QString& card, const QString& description, const QString& zone,
                                 const QString& dateTime, qint64 sparks);

    // "Print Buffer": the whole page buffer, one page with the head even
    // when it is empty. Failures reach the caller.
    void printAll();
    // Start-up with live printing on: the live-print printer by name, one
    // inch from the left edge.
    void chooseLivePrinter();

    // The lines collected and not printed yet (of every console, oldest
    // first), and the lines still waiting for the parallel port after a
    // failed write.
    QString printBuffer() const;
    QStringList portQueue() const;
    // The parallel port with its queue (tests set its retry interval).
    LivePrinterPort& port() { return *m_port; }
    // Lines held in the page buffer.
    qint16 LiveLineCount() const { return m_liveLineCount; }
    // The wait before a page that failed is tried again.
    void setPageRetryInterval(int milliseconds) { m_pageRetry.setInterval(milliseconds); }
    qint16 LinesPerPage() const { return m_linesPerPage; }

    // The head of a printed page: customer, console, and the underlined
    // column line between empty lines, in `font` made bold.
    void printPageHeader(PrintJob& job, const PrintFont& font, const QString& columns) const;
    void printPageHeader(PrintJob& job, PrintFont font, const QString& columns, const QString& customerName,
                         const QString& customerLocation, const QString& console) const;
    // The platform's printers; error 91 when there are none.
    Printers& printers() const;

private:
    // The lines of one page and the head they are printed under.
    struct Page {
        QString customerName, customerLocation, console;
        QStringList lines; // one CR LF-ended line per event
    };
    Page emptyPage() const;
    // Prints, oldest first, every page that is complete (a full page, or one
    // followed by the page of another console); stops at the first failure,
    // which is reported once per outage and tried again later.
    void printReadyPages();
    void printLivePage(const Page& page);
    void countLines();
    // The live-print error box. It never waits for its answer: it is raised
    // from within a tick or a retry, which go on.
    void showLivePrintError(long number, const QString& description);

    MainWindow& m_main;
    qint16 m_linesPerPage = 70;
    qint16 m_liveLineCount = 0;
    std::deque<Page> PrintBuffer; // the pages collected, oldest first
    bool m_pageFaultReported = false;
    QTimer m_pageRetry;
    std::unique_ptr<LivePrinterPort> m_port; // lines the parallel port has not taken yet
};

} // namespace tarn
