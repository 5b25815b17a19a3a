#include "dialogs/frmLinePrinting.h"
#include "platform/Failure.h"
#include "platform/FileDialogs.h"
#include "platform/PlatformServices.h"
#include "platform/Printing.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QCoreApplication>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tarn {

namespace {

const QString PrinterSection = QStringLiteral("Printer");
const QString ParallelPortKey = QStringLiteral("ParallelPort");
// Shown when no port is stored, and stored in place of a blank one.
const QString DefaultParallelPort = QStringLiteral("/dev/lp0");

QString trueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

Failure noObject()
{
    return Failure(err::ObjectNotSet, QCoreApplication::translate("tarn::frmLinePrinting", "Object variable or With block variable not set"));
}

} // namespace

QString frmLinePrinting::styleText(bool bold, bool italic)
{
    if (bold && italic)
        return tr("Style: Bold Italic");
    if (bold)
        return tr("Style: Bold");
    if (italic)
        return tr("Style: Italic");
    return tr("Style: Regular");
}

frmLinePrinting::frmLinePrinting(MainWindow& main, QWidget* parent)
    : SettingsDialog(main, "frmLinePrinting", tr("Live Printing"), parent)
{
    chkLinePrinting = new QCheckBox(tr("Live Printing Enabled"), this);
    chkLinePrinting->setObjectName(QStringLiteral("chkLinePrinting"));

    auto* type = new QGroupBox(this);
    type->setObjectName(QStringLiteral("Frame1"));
    optPrinterType[0] = new QRadioButton(tr("Dot-Matrix (Send Events to LPT1)"), type);
    optPrinterType[0]->setObjectName(QStringLiteral("optPrinterType_0"));
    optPrinterType[1] = new QRadioButton(tr("InkJet/Laser"), type);
    optPrinterType[1]->setObjectName(QStringLiteral("optPrinterType_1"));
    // The parallel port is a device path here.
    lblParallelPort = new QLabel(tr("&Port device:"), type);
    lblParallelPort->setObjectName(QStringLiteral("lblParallelPort"));
    txtParallelPort = new QLineEdit(type);
    txtParallelPort->setObjectName(QStringLiteral("txtParallelPort"));
    lblParallelPort->setBuddy(txtParallelPort);
    cmbPrinter = new QComboBox(type);
    cmbPrinter->setObjectName(QStringLiteral("cmbPrinter"));
    cmbPrinter->setMinimumWidth(240);
    auto* typeLayout = new QGridLayout(type);
    typeLayout->addWidget(optPrinterType[0], 0, 0, 1, 2);
    typeLayout->addWidget(lblParallelPort, 1, 0);
    typeLayout->addWidget(txtParallelPort, 1, 1);
    typeLayout->addWidget(optPrinterType[1], 2, 0, 1, 2);
    typeLayout->addWidget(cmbPrinter, 3, 0, 1, 2);

    auto* font = new QGroupBox(this);
    font->setObjectName(QStringLiteral("Frame2"));
    Label1 = new QLabel(font);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(font);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(font);
    Label3->setObjectName(QStringLiteral("Label3"));
    auto* btnFont = new QPushButton(tr("Change Font"), font);
    btnFont->setObjectName(QStringLiteral("btnFont"));
    btnFont->setAutoDefault(false);
    auto* fontLayout = new QGridLayout(font);
    fontLayout->addWidget(Label1, 0, 0);
    fontLayout->addWidget(Label2, 1, 0);
    fontLayout->addWidget(Label3, 2, 0);
    fontLayout->addWidget(btnFont, 0, 1, 3, 1, Qt::AlignVCenter);

    QPushButton* btnOK = makeButton("btnOK", tr("OK"));
    btnOK->setDefault(true);
    QPushButton* btnCancel = makeButton("btnCancel", tr("Cancel"));
    QPushButton* btnHelp = makeButton("btnHelp", tr("&Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkLinePrinting);
    layout->addWidget(type);
    layout->addWidget(font);
    layout->addLayout(buttons);

    connect(optPrinterType[0], &QRadioButton::clicked, this, [this] { optPrinterType_Click(0); });
    connect(optPrinterType[1], &QRadioButton::clicked, this, [this] { optPrinterType_Click(1); });
    connect(btnFont, &QPushButton::clicked, this, &frmLinePrinting::btnFont_Click);
    connect(btnOK, &QPushButton::clicked, this, &frmLinePrinting::btnOK_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmLinePrinting::btnCancel_Click);
    connect(btnHelp, &QPushButton::clicked, this, &SettingsDialog::btnHelp_Click);

    // Opening: the switches, the port, the font, then the printers.
    const ShellState& state = m_main.state();
    const int type_ = state.DotMatrix() ? 0 : 1;
    optPrinterType[type_]->setChecked(true);
    optPrinterType_Click(type_);
    chkLinePrinting->setChecked(state.LivePrintEnabled());
    const SettingsStore* settings = m_main.platform().settings;
    txtParallelPort->setText(settings ? settings->read(PrinterSection, ParallelPortKey, DefaultParallelPort)
                                      : DefaultParallelPort);
    showFont(state.PrinterFont(), QString::number(state.PrinterSize()), state.PrinterBold(), state.PrinterItalic());
    try {
        fillPrinters();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

// The installed printers in the system's order; the live-print printer
// selected, or the first when it is not installed (any more).
void frmLinePrinting::fillPrinters()
{
    Printers* printers = m_main.platform().printers;
    if (!printers)
        throw noObject();
    cmbPrinter->clear();
    for (const QString& name : printers->names())
        if (!name.isEmpty())
            cmbPrinter->addItem(name);
    if (cmbPrinter->count() == 0)
        throw Failure(NoPrinterError, tr("Invalid property value"));
    const int found = cmbPrinter->findText(m_main.state().PrinterName(), Qt::MatchExactly);
    cmbPrinter->setCurrentIndex(found < 0 ? 0 : found);
}

void frmLinePrinting::showFont(const QString& name, const QString& size, bool bold, bool italic)
{
    Label1->setText(tr("Font: ") + name);
    Label2->setText(tr("Size: ") + size);
    Label3->setText(styleText(bold, italic));
}

// Enables only the fields that belong to the chosen type. A disabled field keeps its content,
// which btnOK_Click still reads.
void frmLinePrinting::optPrinterType_Click(int index)
{
    const bool dotMatrix = index == 0;
    cmbPrinter->setEnabled(!dotMatrix);
    lblParallelPort->setEnabled(dotMatrix);
    txtParallelPort->setEnabled(dotMatrix);
}

void frmLinePrinting::btnFont_Click()
{
    try {
        const PlatformServices& platform = m_main.platform();
        if (!platform.fonts)
            throw noObject();
        const ShellState& state = m_main.state();
        const FontChoice start{state.PrinterFont(), double(state.PrinterSize()), state.PrinterBold(), state.PrinterItalic()};
        // The live-print columns line up only in a fixed-pitch font.
        const FontLimits limits{true, 7, 12};
        auto apply = [this](const FontChoice& chosen) {
            try {
                applyFont(chosen);
            } catch (const Failure& f) {
                showError(f.number(), f.description());
            }
        };
        const std::optional<FontChoice> chosen = platform.fonts->chooseFont(tr("Font"), start, limits, apply);
        if (chosen)
            applyFont(*chosen); // Cancel leaves everything as shown
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

// Shows, stores and applies a font. The size is stored as chosen (10.5)
// and applied to the pages as a whole number, a half to the even neighbour.
void frmLinePrinting::applyFont(const FontChoice& font)
{
    // A blank name is ignored without a message, leaving store, labels and state alone.
    if (font.name.trimmed().isEmpty())
        return;
    // Keeps the size in range whatever the chooser returned: 14 becomes 12, 6 becomes 7, and 10.5
    // stays and is stored as "10.5".
    const double size = std::clamp(font.size, 7.0, 12.0);
    const QString sizeText = QString::number(size);
    SettingsStore* settings = m_main.platform().settings;
    if (!settings)
        throw noObject();
    showFont(font.name, sizeText, font.bold, font.italic);
    const QString s = QStringLiteral("Settings");
    settings->write(s, QStringLiteral("PrinterFont"), font.name);
    settings->write(s, QStringLiteral("PrinterSize"), sizeText);
    settings->write(s, QStringLiteral("PrinterBold"), trueFalse(font.bold));
    settings->write(s, QStringLiteral("PrinterItalic"), trueFalse(font.italic));
    // Set after the four writes, so a Failure in one of them leaves the font used for printing
    // unchanged. A size of 10.5 arrives here as 10, 11.5 as 12.
    m_main.state().setPrinterFont(font.name, qint16(toWhole(size, 7, 12)), font.bold, font.italic);
}

void frmLinePrinting::btnOK_Click()
{
    const PlatformServices& platform = m_main.platform();
    try {
        if (!platform.printers || !platform.settings)
            throw noObject();
        const bool enabled = chkLinePrinting->isChecked();
        const bool dotMatrix = optPrinterType[0]->isChecked();
        const QString printer = cmbPrinter->currentText();
        const QString port = txtParallelPort->text().trimmed();

        if (dotMatrix && !port.startsWith(QLatin1Char('/'))) {
            platform.prompt->message(tr("The parallel port must be given as a device path, such as /dev/lp0."),
                                     MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
            txtParallelPort->setFocus();
            return;
        }
        if (!dotMatrix) {
            if (printer.isEmpty())
                throw Failure(NoPrinterError, tr("Invalid property value"));
            // A printer removed while the dialog was open.
            if (!platform.printers->names().contains(printer)) {
                fillPrinters();
                throw Failure(err::PrinterError,
                              tr("The printer '%1' is not installed any more; choose another one.").arg(printer));
            }
        }

        // Stored first: a store that cannot be written changes nothing.
        SettingsStore& settings = *platform.settings;
        settings.write(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), trueFalse(enabled));
        settings.write(PrinterSection, QStringLiteral("DotMatrix"), trueFalse(dotMatrix));
        settings.write(PrinterSection, QStringLiteral("Printer"), printer);
        if (port != settings.read(PrinterSection, ParallelPortKey, DefaultParallelPort))
            settings.write(PrinterSection, ParallelPortKey, port.isEmpty() ? DefaultParallelPort : port);

        // The lines collected for the next page stay, and so does their
        // count: the next page still holds LinesPerPage events.
        ShellState& state = m_main.state();
        state.setLivePrintEnabled(enabled);
        state.setDotMatrix(dotMatrix);
        state.setPrinterName(printer);
        // The main window's Options menu follows the state's signals.

        platform.printers->choose(printer);
        platform.printers->leftInches = 1.0;
        close();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmLinePrinting::btnCancel_Click()
{
    close();
}

void frmLinePrinting::showError(long number, const QString& description)
{
    const QString text = number == NoPrinterError
        ? tr("You do not have any printer drivers installed!\r\nPlease add a printer to Windows in the Settings Panel.")
        : tr("There was an Error with Live Print Setup!\r\nError# ") + QString::number(number)
            + QStringLiteral("  ") + description;
    m_main.platform().prompt->message(text, MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
}

} // namespace tarn
