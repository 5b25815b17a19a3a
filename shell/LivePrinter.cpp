#include "shell/LivePrinter.h"
#include "shell/LivePrinterPort.h"
#include "data/CBVDatabase.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Printing.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <limits>
#include <utility>

namespace tarn {

namespace {

constexpr qint16 LivePrintProcedure = 7;
// The first parallel port: a device path kept as "Printer" / "ParallelPort".
const QString DefaultParallelPort = QStringLiteral("/dev/lp0");

QString withoutLineEnd(QString line)
{
    if (line.endsWith(QLatin1String("\r\n")))
        line.chop(2);
    return line;
}

// Caps the total at 32767, the largest value a qint16 holds; a longer buffer still keeps its
// lines, only the count stops rising.
qint16 clampedCount(qsizetype lines)
{
    return qint16(std::min<qsizetype>(lines, std::numeric_limits<qint16>::max()));
}

} // namespace

LivePrinter::LivePrinter(MainWindow& main) : m_main(main)
{
    m_port = std::make_unique<LivePrinterPort>(
        [this] {
            // Read from the settings at each call, so a changed path applies from the next attempt
            // on.
            return m_main.platform().settings->read(QStringLiteral("Printer"), QStringLiteral("ParallelPort"),
                                                    DefaultParallelPort);
        },
        [this](int number, const QString& description) { showLivePrintError(number, description); });
    // A page that failed is tried again without waiting for the next event.
    m_pageRetry.setInterval(5000);
    // Single shot, because printReadyPages starts it again itself when the next attempt fails too.
    m_pageRetry.setSingleShot(true);
    QObject::connect(&m_pageRetry, &QTimer::timeout, &m_pageRetry, [this] { printReadyPages(); });
}

// Defined here, where LivePrinterPort is a complete type: the header only forward-declares it, and
// unique_ptr needs the whole type to delete it.
LivePrinter::~LivePrinter() = default;

QStringList LivePrinter::portQueue() const
{
    return m_port->pending();
}

Printers& LivePrinter::printers() const
{
    Printers* printers = m_main.platform().printers;
    if (!printers)
        throw Failure(err::ObjectNotSet, QCoreApplication::translate("tarn::LivePrinter", "Object variable or With block variable not set"));
    return *printers;
}

QString LivePrinter::LivePrintLine(const QString& card, const QString& description, const QString& zone,
                                   const QString& dateTime, qint64 sparks)
{
    QString id;
    if (card == QLatin1String("Sum"))
        id = QStringLiteral("SumCon");
    else if (!zone.isEmpty())
        id = QStringLiteral("Zone ") + zone;
    else
        id = QStringLiteral("Card ") + card;

    // Padded by the columns the description takes on the printer: a wide
    // (Chinese) character takes two. A station has a few dozen codes: the
    // widths of the descriptions met are kept.
    thread_local QHash<QString, int> widths;
    auto known = widths.constFind(description);
    if (known == widths.cend()) {
        if (widths.size() >= 512)
            widths.clear();
        known = widths.insert(description, displayWidth(description));
    }
    const int padding = std::max(35 - *known, 0);
    QString line;
    line.reserve(4 + id.size() + 2 + description.size() + padding + dateTime.size() + 16);
    line += QLatin1String("    ");
    line += id;
    line += id.size() == 7 ? QLatin1String(" ") : QLatin1String("  ");
    line += description;
    if (padding > 0)
        line += QString(padding, QLatin1Char(' '));
    line += dateTime;
    line += QLatin1String("  ");
    if (sparks == 1)
        line += QStringLiteral("1 Spark");
    else if (sparks != 0)
        line += QString::number(sparks) + QStringLiteral(" Sparks");
    return line + QStringLiteral("\r\n");
}

void LivePrinter::PrintEvent(const QString& card, const QString& description, const QString& zone,
                             const QString& dateTime, qint64 sparks)
{
    const QString line = LivePrintLine(card, description, zone, dateTime, sparks);
    try {
        if (m_main.state().DotMatrix()) {
            // Failures of the port are reported by the port, once; its lines
            // wait in its queue.
            m_port->add(line);
            return;
        }
        Page here = emptyPage();
        // A new page starts when the buffer is empty, the console differs or the last page is
        // full. Only the last page is compared, so lines from console A, then B, then A again make
        // three pages and keep their order of arrival.
        if (PrintBuffer.empty() || PrintBuffer.back().console != here.console
            || PrintBuffer.back().lines.size() >= m_linesPerPage) {
            PrintBuffer.push_back(std::move(here));
        } else if (!here.customerName.isEmpty() || !here.customerLocation.isEmpty()) {
            // The installation's names as last read (they cannot be read
            // while its station is away).
            PrintBuffer.back().customerName = here.customerName;
            PrintBuffer.back().customerLocation = here.customerLocation;
        }
        PrintBuffer.back().lines.append(line);
        // Counted before any printing, so that the total is right even when the attempt below
        // fails or is skipped.
        countLines();
        // While a page waits for a printer that failed, the retry prints it
        // (and what follows it); new lines only join the buffer.
        if (!m_pageRetry.isActive())
            printReadyPages();
    } catch (const Failure& f) {
        showLivePrintError(f.number(), f.description());
    } catch (const std::exception& e) {
        showLivePrintError(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what()));
    }
}

QString LivePrinter::printBuffer() const
{
    QString all;
    for (const Page& page : PrintBuffer)
        all += page.lines.join(QString());
    return all;
}

LivePrinter::Page LivePrinter::emptyPage() const
{
    const ShellState& state = m_main.state();
    return Page{state.CustomerName(), state.CustomerLocation(), m_main.database().ProfileName, {}};
}

void LivePrinter::countLines()
{
    qsizetype lines = 0;
    for (const Page& page : PrintBuffer)
        lines += page.lines.size();
    m_liveLineCount = clampedCount(lines);
}

// "Print Buffer": every page collected, each console's under its own head,
// on the current printer; the head of the profile in use alone when nothing
// was collected. A page leaves the buffer only once it has printed.
void LivePrinter::printAll()
{
    if (PrintBuffer.empty()) {
        printLivePage(emptyPage());
    } else {
        while (!PrintBuffer.empty()) {
            printLivePage(PrintBuffer.front());
            PrintBuffer.pop_front();
            // Counted after each page, because a failure on the next one leaves the function from
            // inside this loop and skips the count below.
            countLines();
        }
    }
    countLines();
    // Reached only when everything has printed: a later failure counts as a new outage and is
    // reported again, and no retry is needed.
    m_pageFaultReported = false;
    m_pageRetry.stop();
}

void LivePrinter::printReadyPages()
{
    // With 70 lines to a page, a lone page of 69 waits and the 70th line makes it ready. A shorter
    // page becomes ready as soon as another stands behind it.
    const auto ready = [this] {
        return PrintBuffer.size() > 1 || (!PrintBuffer.empty() && PrintBuffer.front().lines.size() >= m_linesPerPage);
    };
    if (!ready()) {
        m_pageRetry.stop();
        return;
    }
    try {
        printers().choose(m_main.state().PrinterName()); // no such printer: the current one stays
        while (ready()) {
            printLivePage(PrintBuffer.front());
            PrintBuffer.pop_front();
            countLines();
            m_pageFaultReported = false; // the printer works again
        }
        m_pageRetry.stop();
    } catch (const Failure& f) {
        // Later attempts in the same outage fail silently but still restart the timer; the flag is
        // cleared once a page has printed.
        if (!m_pageFaultReported) {
            m_pageFaultReported = true;
            showLivePrintError(f.number(), f.description());
        }
        m_pageRetry.start();
    }
}

void LivePrinter::printPageHeader(PrintJob& job, const PrintFont& font, const QString& columns) const
{
    const ShellState& state = m_main.state();
    printPageHeader(job, font, columns, state.CustomerName(), state.CustomerLocation(), m_main.database().ProfileName);
}

// The font is taken by value, so the bold and underline set here stay out of the caller's copy.
void LivePrinter::printPageHeader(PrintJob& job, PrintFont font, const QString& columns, const QString& customerName,
                                  const QString& customerLocation, const QString& console) const
{
    font.bold = true;
    job.setFont(font);
    job.printLine(QString());
    job.printLine(customerName + QStringLiteral("     ") + customerLocation);
    job.printLine(QStringLiteral("Console: ") + console);
    font.underline = true;
    job.setFont(font);
    job.printLine(QString());
    job.printLine(columns);
    job.printLine(QString());
}

// Uses the names stored in the page, not those of the profile now in use, which may have changed
// since the lines were collected. Any failure passes to the caller, which still holds the page.
void LivePrinter::printLivePage(const Page& page)
{
    Printers& p = printers();
    std::unique_ptr<PrintJob> job = p.begin(p.current(), 1, p.leftInches);

    const ShellState& state = m_main.state();
    PrintFont font;
    font.name = state.PrinterFont();
    font.size = state.PrinterSize();
    printPageHeader(*job, font,
                    QStringLiteral("    Zone ID   Event Description") + QString(19, QLatin1Char(' '))
                        + QStringLiteral("Date       Time        Sparks    "),
                    page.customerName, page.customerLocation, page.console);
    // The head left the job in bold underline, so the event lines need their own font set before
    // the first of them.
    font.bold = state.PrinterBold();
    font.italic = state.PrinterItalic();
    font.underline = false;
    job->setFont(font);
    for (const QString& line : page.lines)
        job->printLine(withoutLineEnd(line));
    job->end();
}

void LivePrinter::showLivePrintError(long number, const QString& description)
{
    const QString text = QCoreApplication::translate("tarn::LivePrinter", "There was an Error with Main Live Print!\r\nError# ") + QString::number(number)
        + QCoreApplication::translate("tarn::LivePrinter", " Procedure# ") + QString::number(LivePrintProcedure) + QStringLiteral("  ") + description;
    m_main.platform().prompt->notify(text, MsgIcon::Exclamation, applicationTitle());
}

void LivePrinter::chooseLivePrinter()
{
    // Having no printers is no error here, unlike in printers(): the call simply does nothing.
    Printers* printers = m_main.platform().printers;
    if (!printers)
        return;
    printers->choose(m_main.state().PrinterName());
    // Applied later, when printLivePage passes it to each job it begins.
    printers->leftInches = 1.0;
}

} // namespace tarn
