#include "reports/frmSelectPrinter.h"
#include "platform/PlatformServices.h"
#include "platform/Printing.h"
#include "platform/Prompt.h"
#include "reports/frmViewReport.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tarn {

frmSelectPrinter::frmSelectPrinter(MainWindow& main) : QDialog(main.asWidget()), m_main(main)
{
    setObjectName(QStringLiteral("frmSelectPrinter"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Select Printer"));

    Label1 = new QLabel(tr("Printers Available:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumContentsLength(28);
    Label2 = new QLabel(tr("Copies:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    for (int n = 1; n <= 9; ++n)
        Combo2->addItem(QString::number(n));
    Command1 = new QPushButton(tr("Print"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(tr("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    PrintingLabel = new QLabel(tr("Printing Page:"), this);
    PrintingLabel->setObjectName(QStringLiteral("PrintingLabel"));
    PageNumber = new QLabel(this);
    PageNumber->setObjectName(QStringLiteral("PageNumber"));
    hidePrinting();

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Combo1, 1, 0, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(Combo2, 2, 1);
    auto* printing = new QHBoxLayout;
    printing->addWidget(PrintingLabel);
    printing->addWidget(PageNumber);
    printing->addStretch();
    grid->addLayout(printing, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

frmSelectPrinter::~frmSelectPrinter() = default;

void frmSelectPrinter::setReportView(frmViewReport* view)
{
    m_report = view;
}

void frmSelectPrinter::Form_Load()
{
    // The size has to be settled before the centring below, which uses width() and height(). With
    // the main window at x 100 and 1000 wide, a dialog 300 wide goes to 100 + 500 - 150 = 450.
    adjustSize();
    // Centred on the main window.
    const QRect frame = m_main.asWidget()->geometry();
    move(frame.x() + frame.width() / 2 - width() / 2, frame.y() + frame.height() / 2 - height() / 2);

    Combo1->clear();
    if (Printers* printers = m_main.platform().printers) {
        Combo1->addItems(printers->names());
        // The program's current printer; without one (no default printer,
        // or one that is gone) the first of the list, which then becomes
        // the current printer, so that Print has a printer to print on.
        int current = Combo1->findText(printers->current(), Qt::MatchExactly);
        // findText gives -1 when nothing matches. With no printers at all it stays -1, the combo
        // text stays empty, and Command1_Click answers that with its message.
        if (current < 0 && Combo1->count() > 0) {
            current = 0;
            printers->choose(Combo1->itemText(0));
        }
        Combo1->setCurrentIndex(current);
    }
    Combo2->setCurrentIndex(0);
    // Both flags are cleared here so that a cancel left over from an earlier job does not carry
    // into this one.
    m_main.state().setCancelPrint(false);
    if (m_report)
        m_report->PrintCancel = false;
    // Print serves "Print Selected" or the report it was opened for.
    Command1->setEnabled(m_main.state().PrintSelected() || m_report);
}

void frmSelectPrinter::showPrinting(int page)
{
    PageNumber->setText(QString::number(page));
    PrintingLabel->setVisible(true);
    PageNumber->setVisible(true);
}

void frmSelectPrinter::hidePrinting()
{
    PrintingLabel->setVisible(false);
    PageNumber->setVisible(false);
}

void frmSelectPrinter::Combo1_Click()
{
    if (Printers* printers = m_main.platform().printers)
        printers->choose(Combo1->currentText());
}

void frmSelectPrinter::Command1_Click()
{
    QPointer<frmSelectPrinter> self(this);
    Printers* printers = m_main.platform().printers;
    if (!printers || Combo1->currentText().isEmpty()) {
        // Nothing to print on: said, and the window stays.
        m_main.platform().prompt->message(tr("No printer is installed on this computer. Add a printer in "
                                             "the system's printer settings, then print again."),
                                          MsgIcon::Exclamation, MsgButtons::Ok, QString());
        return;
    }
    printers->choose(Combo1->currentText());
    printers->copies = Combo2->currentText().toInt();
    if (m_main.state().PrintSelected())
        m_main.Copy_Click();
    else if (m_report) {
        Command1->setEnabled(false);
        m_report->PrintReport(this);
        if (self)
            Command1->setEnabled(true);
    }
    if (self) {
        m_closingByButton = true;
        close();
    }
}

void frmSelectPrinter::Command2_Click()
{
    // Run once here, with the flag below keeping closeEvent from repeating it. A second run would
    // find PrintSelected already cleared and would go on to set the report's PrintCancel as well.
    cancel();
    m_closingByButton = true;
    close();
}

void frmSelectPrinter::cancel()
{
    if (m_main.state().PrintSelected()) {
        m_main.state().setCancelPrint(true);
        m_main.state().setPrintSelected(false);
    } else if (m_report) {
        m_report->PrintCancel = true;
    }
}

// Closing the window by its frame counts as Cancel, so that "Print
// Selected" does not stay pending for the next "Copy to Clipboard".
void frmSelectPrinter::closeEvent(QCloseEvent* event)
{
    if (!m_closingByButton)
        cancel();
    m_closingByButton = false;
    event->accept();
}

} // namespace tarn
