// Live printing: the line of each new event goes to the parallel port or
// into the page buffer, which is printed as a page of LinesPerPage events;
// and the Options and File menu commands that switch it.
#include "shell/BrandvaleForm.h"
#include "data/CBVDatabase.h"
#include "platform/Launcher.h"
#include "platform/PlatformServices.h"
#include "platform/Printing.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <limits>

namespace tarn {

namespace {

constexpr qint16 LivePrintProcedure = 7;
const QString SetupTitle = QStringLiteral("Tarnwick Live Print Setup");
const QString NoDrivers = QStringLiteral("You do not have any printer drivers installed!");
// The desktop's printer configuration program, offered when it is installed.
const QString PrinterSetupProgram = QStringLiteral("system-config-printer");
// The first parallel port: a device path kept as "Printer" / "ParallelPort".
const QString DefaultParallelPort = QStringLiteral("/dev/lp0");

QString withoutLineEnd(QString line)
{
    if (line.endsWith(QLatin1String("\r\n")))
        line.chop(2);
    return line;
}

} // namespace

void BrandvaleForm::wireLivePrinting()
{
    m_chkLivePrint->setEnabled(true);
    connect(m_chkLivePrint, &QAction::triggered, this, &BrandvaleForm::mnuChkLivePrint_Click);
    m_printBuffer = menuBar()->findChild<QAction*>(QStringLiteral("mnuPrintBuffer"));
    m_printBuffer->setEnabled(false);
    connect(m_printBuffer, &QAction::triggered, this, &BrandvaleForm::mnuPrintBuffer_Click);
    QAction* setup = menuBar()->findChild<QAction*>(QStringLiteral("LinePrinting"));
    setup->setEnabled(true);
    connect(setup, &QAction::triggered, this, &BrandvaleForm::LinePrinting_Click);

    wireRightClick();
}

Printers& BrandvaleForm::printers() const
{
    if (!m_platform.printers)
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *m_platform.printers;
}

QString BrandvaleForm::LivePrintLine(const QString& card, const QString& description, const QString& zone,
                                     const QString& dateTime, qint16 sparks)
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
    if (description.size() < 35)
        line += QString(35 - description.size(), QLatin1Char(' '));
    line += dateTime + QStringLiteral("  ");
    if (sparks == 1)
        line += QStringLiteral("1 Spark");
    else if (sparks != 0)
        line += QString::number(sparks) + QStringLiteral(" Sparks");
    return line + QStringLiteral("\r\n");
}

void BrandvaleForm::PrintEvent(const QString& card, const QString& description, const QString& zone,
                               const QString& dateTime, qint16 sparks)
{
    const QString line = LivePrintLine(card, description, zone, dateTime, sparks);
    try {
        if (DotMatrix) {
            m_portQueue.append(line);
            flushPortQueue();
        } else {
            PrintBuffer.append(line);
            if (LiveLineCount < std::numeric_limits<qint16>::max())
                ++LiveLineCount;
            if (LiveLineCount >= LinesPerPage)
                printLivePages(false, true);
        }
    } catch (const Failure& f) {
        showLivePrintError(f.number(), f.description());
    } catch (const std::exception& e) {
        showLivePrintError(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what()));
    }
}

// Lines leave the queue only once the port has taken them, so a port that
// failed gets every waiting line, in order, at the next attempt.
void BrandvaleForm::flushPortQueue()
{
    const QString port = m_platform.settings->read(QStringLiteral("Printer"), QStringLiteral("ParallelPort"),
                                                   DefaultParallelPort);
    Printers& p = printers();
    while (!m_portQueue.isEmpty()) {
        p.writeDevice(port, m_portQueue.first().toLocal8Bit());
        m_portQueue.removeFirst();
    }
}

// Prints the page buffer in pages of at most LinesPerPage lines: all of it
// (`all`, one page with the header even when it is empty), or each full
// page that LiveLineCount announces. A page leaves the buffer only once it
// has printed: after a failure its lines wait for the next attempt.
void BrandvaleForm::printLivePages(bool all, bool chooseByName)
{
    if (chooseByName)
        printers().choose(PrinterName); // no such printer: the current one stays
    if (all) {
        do {
            const QStringList page = PrintBuffer.mid(0, LinesPerPage);
            printLivePage(page);
            PrintBuffer.remove(0, page.size());
            LiveLineCount = qint16(std::min<qsizetype>(PrintBuffer.size(), std::numeric_limits<qint16>::max()));
        } while (!PrintBuffer.isEmpty());
        LiveLineCount = 0;
        return;
    }
    while (LiveLineCount >= LinesPerPage) {
        const QStringList page = PrintBuffer.mid(0, LinesPerPage);
        printLivePage(page);
        PrintBuffer.remove(0, page.size());
        LiveLineCount = qint16(std::min<qsizetype>(PrintBuffer.size(), std::numeric_limits<qint16>::max()));
    }
}

void BrandvaleForm::printPageHeader(PrintJob& job, PrintFont font, const QString& columns) const
{
    font.bold = true;
    job.setFont(font);
    job.printLine(QString());
    job.printLine(CustomerName + QStringLiteral("     ") + CustomerLocation);
    job.printLine(QStringLiteral("Console: ") + database().ProfileName);
    font.underline = true;
    job.setFont(font);
    job.printLine(QString());
    job.printLine(columns);
    job.printLine(QString());
}

void BrandvaleForm::printLivePage(const QStringList& lines)
{
    Printers& p = printers();
    std::unique_ptr<PrintJob> job = p.begin(p.current(), 1, p.leftInches);

    PrintFont font;
    font.name = PrinterFont;
    font.size = PrinterSize;
    printPageHeader(*job, font, QStringLiteral("    Zone ID   Event Description") + QString(19, QLatin1Char(' '))
                                    + QStringLiteral("Date       Time        Sparks    "));
    font.bold = PrinterBold;
    font.italic = PrinterItalic;
    font.underline = false;
    job->setFont(font);
    for (const QString& line : lines)
        job->printLine(withoutLineEnd(line));
    job->end();
}

void BrandvaleForm::showLivePrintError(long number, const QString& description)
{
    m_platform.prompt->message(QStringLiteral("There was an Error with Main Live Print!\r\nError# ")
                                   + QString::number(number) + QStringLiteral(" Procedure# ")
                                   + QString::number(LivePrintProcedure) + QStringLiteral("  ") + description,
                               MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
}

// Start-up with live printing on: the live-print printer by name, one inch
// from the left edge.
void BrandvaleForm::chooseLivePrinter()
{
    updatePrintBufferItem();
    if (!m_platform.printers)
        return;
    m_platform.printers->choose(PrinterName);
    m_platform.printers->leftInches = 1.0;
}

void BrandvaleForm::updatePrintBufferItem()
{
    m_printBuffer->setEnabled(LivePrintEnabled && !DotMatrix);
}

// ---- menu commands --------------------------------------------------------------------

void BrandvaleForm::mnuPrintBuffer_Click()
{
    runCommand(ProcPrintBuffer, [&] { printLivePages(true, false); });
}

void BrandvaleForm::mnuChkLivePrint_Click()
{
    runCommand(ProcMenuCommand, [&] {
        // The click has inverted the tick already.
        const bool ticked = m_chkLivePrint->isChecked();
        if (!DotMatrix && !(m_platform.printers && m_platform.printers->anyInstalled())) {
            m_chkLivePrint->setChecked(!ticked);
            m_platform.prompt->message(NoDrivers + QStringLiteral("\r\nPlease assign a printer in Live Print Setup."),
                                       MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
            return;
        }
        LivePrintEnabled = ticked;
        updatePrintBufferItem();
        m_platform.settings->writeBool(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), LivePrintEnabled);
    });
}

void BrandvaleForm::LinePrinting_Click()
{
    runCommand(ProcMenuCommand, [&] {
        if (m_platform.printers && m_platform.printers->anyInstalled()) {
            // The live-print setup dialog opens here once it is part of the
            // program; until then this path shows nothing.
            return;
        }
        SettingsStore& settings = *m_platform.settings;
        const MsgResult dotMatrix = m_platform.prompt->message(
            NoDrivers + QStringLiteral("\r\nDo you have a Dot Matrix Printer connected to LPT1 Port?"),
            MsgIcon::Exclamation, MsgButtons::YesNo, SetupTitle);
        if (dotMatrix == MsgResult::Yes) {
            DotMatrix = true;
            settings.writeBool(QStringLiteral("Printer"), QStringLiteral("DotMatrix"), true);
            updatePrintBufferItem();
            return;
        }
        DotMatrix = false;
        LivePrintEnabled = false;
        settings.writeBool(QStringLiteral("Printer"), QStringLiteral("DotMatrix"), false);
        settings.writeBool(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), false);
        m_chkLivePrint->setChecked(false);
        updatePrintBufferItem();

        // Adding a printer is offered only where a program for it exists.
        const QString program = m_platform.launcher ? m_platform.launcher->findProgram(PrinterSetupProgram) : QString();
        if (program.isEmpty())
            return;
        const MsgResult add = m_platform.prompt->message(QStringLiteral("Would you like to Add a Windows Printer driver?"),
                                                         MsgIcon::Exclamation, MsgButtons::YesNo, SetupTitle);
        if (add == MsgResult::Yes)
            m_platform.launcher->start(program, {});
    });
}

} // namespace tarn
