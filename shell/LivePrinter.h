#pragma once
// Live printing: the line of each new event goes to the parallel port
// (DotMatrix) or into the page buffer, which is printed as a page of
// LinesPerPage events. Lines that fail to print stay queued and are printed,
// in order, by the next attempt. The main window owns one and forwards
// PrintEvent to it; it also prints the page head of selection printouts.
#include <QString>
#include <QStringList>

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

    // One new event. A failure ends in the live-print error box.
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
    // The lines of the page being collected are dropped (a profile switch).
    void discardPage() { PrintBuffer.clear(); }

    // The lines of the page being collected, and the lines still waiting for
    // the parallel port after a failed write.
    QString printBuffer() const { return PrintBuffer.join(QString()); }
    QStringList portQueue() const;
    // The parallel port with its queue (tests set its retry interval).
    LivePrinterPort& port() { return *m_port; }
    // Lines counted towards the next page.
    qint16 LiveLineCount() const { return m_liveLineCount; }
    qint16 LinesPerPage() const { return m_linesPerPage; }

    // The head of a printed page: customer, console, and the underlined
    // column line between empty lines, in `font` made bold.
    void printPageHeader(PrintJob& job, PrintFont font, const QString& columns) const;
    // The platform's printers; error 91 when there are none.
    Printers& printers() const;

private:
    void printLivePages(bool all, bool chooseByName);
    void printLivePage(const QStringList& lines);
    // The live-print error box; `wait` false for a box that does not hold
    // the poll (the parallel port's, raised from within a tick or a retry).
    void showLivePrintError(long number, const QString& description, bool wait = true);

    MainWindow& m_main;
    qint16 m_linesPerPage = 70;
    qint16 m_liveLineCount = 0;
    QStringList PrintBuffer;                 // one CR LF-ended line per event
    std::unique_ptr<LivePrinterPort> m_port; // lines the parallel port has not taken yet
};

} // namespace tarn
