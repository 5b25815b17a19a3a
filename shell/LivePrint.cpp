// The main window's menu commands of live printing (Options and File): the
// switch, the page buffer and the setup. The printing itself is LivePrinter's.
#include "shell/BrandvaleForm.h"
#include "shell/LivePrinter.h"
#include "shell/LivePrinterPort.h"
#include "shell/MenuCommands.h"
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

const char* const SetupTitle = QT_TRANSLATE_NOOP("tarn::BrandvaleForm", "Tarnwick Live Print Setup");
const char* const NoDrivers = QT_TRANSLATE_NOOP("tarn::BrandvaleForm", "You do not have any printer drivers installed!");
// The desktop's printer configuration program, offered when it is installed.
const QString PrinterSetupProgram = QStringLiteral("system-config-printer");

} // namespace

void BrandvaleForm::wireLivePrinting()
{
    m_chkLivePrint->setEnabled(true);
    connect(m_chkLivePrint, &QAction::triggered, this, &BrandvaleForm::mnuChkLivePrint_Click);
    m_printBuffer->setEnabled(false);
    connect(m_printBuffer, &QAction::triggered, this, &BrandvaleForm::mnuPrintBuffer_Click);
    m_linePrintingSetup->setEnabled(true);
    connect(m_linePrintingSetup, &QAction::triggered, this, &BrandvaleForm::LinePrinting_Click);
}

void BrandvaleForm::PrintEvent(const QString& card, const QString& description, const QString& zone,
                               const QString& dateTime, qint64 sparks)
{
    m_livePrinter->PrintEvent(card, description, zone, dateTime, sparks);
}

// A new event from the event pipeline goes to live printing while it is on.
void BrandvaleForm::handOn(const NewEvent& event)
{
    if (!m_state.LivePrintEnabled())
        return;
    // The lines of one hand-over go to the port in one write at its end.
    m_livePrinter->port().hold();
    PrintEvent(event.row.card, event.row.description, event.zoneNumber, event.row.dateTime, event.sparks);
}

QString BrandvaleForm::printBuffer() const
{
    return m_livePrinter->printBuffer();
}

QStringList BrandvaleForm::portQueue() const
{
    return m_livePrinter->portQueue();
}

void BrandvaleForm::updatePrintBufferItem()
{
    m_printBuffer->setEnabled(m_state.LivePrintEnabled() && !m_state.DotMatrix());
}

// ---- menu commands --------------------------------------------------------------------

void BrandvaleForm::mnuPrintBuffer_Click()
{
    runCommand(ProcPrintBuffer, [&] { m_livePrinter->printAll(); });
}

void BrandvaleForm::mnuChkLivePrint_Click()
{
    runCommand(ProcMenuCommand, [&] {
        // The click has inverted the tick already.
        const bool ticked = m_chkLivePrint->isChecked();
        if (!m_state.DotMatrix() && !(m_platform.printers && m_platform.printers->anyInstalled())) {
            m_chkLivePrint->setChecked(!ticked);
            m_platform.prompt->message(tr(NoDrivers) + tr("\r\nPlease assign a printer in Live Print Setup."),
                                       MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
            return;
        }
        m_state.setLivePrintEnabled(ticked); // the page buffer item follows
        m_platform.settings->writeBool(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), ticked);
    });
}

void BrandvaleForm::LinePrinting_Click()
{
    runCommand(ProcMenuCommand, [&] {
        if (m_platform.printers && m_platform.printers->anyInstalled()) {
            m_menuCommands->openLinePrinting();
            return;
        }
        SettingsStore& settings = *m_platform.settings;
        const MsgResult dotMatrix = m_platform.prompt->message(
            tr(NoDrivers) + tr("\r\nDo you have a Dot Matrix Printer connected to LPT1 Port?"),
            MsgIcon::Exclamation, MsgButtons::YesNo, tr(SetupTitle));
        if (dotMatrix == MsgResult::Yes) {
            m_state.setDotMatrix(true);
            settings.writeBool(QStringLiteral("Printer"), QStringLiteral("DotMatrix"), true);
            updatePrintBufferItem();
            return;
        }
        m_state.setDotMatrix(false);
        m_state.setLivePrintEnabled(false);
        settings.writeBool(QStringLiteral("Printer"), QStringLiteral("DotMatrix"), false);
        settings.writeBool(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), false);
        // The state's signals have set the tick and the page buffer item;
        // a tick the user set against a state already off is cleared here.
        m_chkLivePrint->setChecked(false);

        // Adding a printer is offered only where a program for it exists.
        const QString program = m_platform.launcher ? m_platform.launcher->findProgram(PrinterSetupProgram) : QString();
        if (program.isEmpty())
            return;
        const MsgResult add = m_platform.prompt->message(tr("Would you like to Add a Windows Printer driver?"),
                                                         MsgIcon::Exclamation, MsgButtons::YesNo, tr(SetupTitle));
        if (add == MsgResult::Yes)
            m_platform.launcher->start(program, {});
    });
}

} // namespace tarn
