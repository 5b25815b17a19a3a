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

#include <algorithm>
#include <limits>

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

qint16 clampedCount(qsizetype lines)
{
    return qint16(std::min<qsizetype>(lines, std::numeric_limits<qint16>::max()));
}

} // namespace

LivePrinter::LivePrinter(MainWindow& main) : m_main(main)
{
    m_port = std::make_unique<LivePrinterPort>(
        [this] {
            return m_main.platform().settings->read(QStringLiteral("Printer"), QStringLiteral("ParallelPort"),
                                                    DefaultParallelPort);
        },
        [this](int number, const QString& description) { showLivePrintError(number, description, false); });
}

LivePrinter::~LivePrinter() = default;

QStringList LivePrinter::portQueue() const
{
    return m_port->pending();
}

Printers& LivePrinter::printers() const
{
    Printers* printers = m_main.platform().printers;
    if (!printers)
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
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

    QString line = QStringLiteral("    ") + id + (id.size() == 7 ? QStringLiteral(" ") : QStringLiteral("  "))
        + description;
    // Padded by the columns the description takes on the printer: a wide
    // (Chinese) character takes two.
    const int width = displayWidth(description);
    if (width < 35)
        line += QString(35 - width, QLatin1Char(' '));
    line += dateTime + QStringLiteral("  ");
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
        } else {
            PrintBuffer.append(line);
            if (m_liveLineCount < std::numeric_limits<qint16>::max())
                ++m_liveLineCount;
            if (m_liveLineCount >= m_linesPerPage)
                printLivePages(false, true);
        }
    } catch (const Failure& f) {
        showLivePrintError(f.number(), f.description());
    } catch (const std::exception& e) {
        showLivePrintError(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what()));
    }
}

void LivePrinter::printAll()
{
    printLivePages(true, false);
}

// Prints the page buffer in pages of at most LinesPerPage lines: all of it
// (`all`, one page with the header even when it is empty), or each full
// page that LiveLineCount announces. A page leaves the buffer only once it
// has printed: after a failure its lines wait for the next attempt.
void LivePrinter::printLivePages(bool all, bool chooseByName)
{
    if (chooseByName)
        printers().choose(m_main.state().PrinterName()); // no such printer: the current one stays
    if (all) {
        do {
            const QStringList page = PrintBuffer.mid(0, m_linesPerPage);
            printLivePage(page);
            PrintBuffer.remove(0, page.size());
            m_liveLineCount = clampedCount(PrintBuffer.size());
        } while (!PrintBuffer.isEmpty());
        m_liveLineCount = 0;
        return;
    }
    while (m_liveLineCount >= m_linesPerPage) {
        const QStringList page = PrintBuffer.mid(0, m_linesPerPage);
        printLivePage(page);
        PrintBuffer.remove(0, page.size());
        m_liveLineCount = clampedCount(PrintBuffer.size());
    }
}

void LivePrinter::printPageHeader(PrintJob& job, PrintFont font, const QString& columns) const
{
    const ShellState& state = m_main.state();
    font.bold = true;
    job.setFont(font);
    job.printLine(QString());
    job.printLine(state.CustomerName() + QStringLiteral("     ") + state.CustomerLocation());
    job.printLine(QStringLiteral("Console: ") + m_main.database().ProfileName);
    font.underline = true;
    job.setFont(font);
    job.printLine(QString());
    job.printLine(columns);
    job.printLine(QString());
}

void LivePrinter::printLivePage(const QStringList& lines)
{
    Printers& p = printers();
    std::unique_ptr<PrintJob> job = p.begin(p.current(), 1, p.leftInches);

    const ShellState& state = m_main.state();
    PrintFont font;
    font.name = state.PrinterFont();
    font.size = state.PrinterSize();
    printPageHeader(*job, font, QStringLiteral("    Zone ID   Event Description") + QString(19, QLatin1Char(' ')) + QStringLiteral("Date       Time        Sparks    "));
    font.bold = state.PrinterBold();
    font.italic = state.PrinterItalic();
    font.underline = false;
    job->setFont(font);
    for (const QString& line : lines)
        job->printLine(withoutLineEnd(line));
    job->end();
}

void LivePrinter::showLivePrintError(long number, const QString& description, bool wait)
{
    const QString text = QStringLiteral("There was an Error with Main Live Print!\r\nError# ") + QString::number(number)
        + QStringLiteral(" Procedure# ") + QString::number(LivePrintProcedure) + QStringLiteral("  ") + description;
    if (wait)
        m_main.platform().prompt->message(text, MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
    else
        m_main.platform().prompt->notify(text, MsgIcon::Exclamation, applicationTitle());
}

void LivePrinter::chooseLivePrinter()
{
    Printers* printers = m_main.platform().printers;
    if (!printers)
        return;
    printers->choose(m_main.state().PrinterName());
    printers->leftInches = 1.0;
}

} // namespace tarn
