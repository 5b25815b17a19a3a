// Live print setup: the dialog's opening state, the printer list as the
// system gives it, the font (fixed pitch, 7 to 12 points), and what OK
// stores and applies.
#include "dialogs/frmLinePrinting.h"
#include "dialogs/tests/SettingsDialogsFixture.h"
#include "shell/LivePrinter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Tests put settings in place before open(), since the dialog takes its opening state from them,
// then work the controls directly and press buttons by name. What OK did is read in several places
// that have to agree: the settings file, the form's state, the menu items and the recorded
// printer. Messages are fetched with boxes(), which also clears them.
class LinePrintingTest : public SettingsDialogsFixture<frmLinePrinting> {
protected:
    LinePrintingTest()
    {
        // The dialog's list is expected in just this order, and "Office Laser" at its head is what
        // a missing stored printer falls back to.
        printers.installed = {"Office Laser", "Back Office", "Label Writer"};
        printers.defaultPrinter = "Office Laser";
    }
    // Gives null for an unknown name, and the callers use the result unchecked.
    QAction* item(const char* name) const { return form->findChild<QAction*>(name); }
    QStringList printerList() const
    {
        QStringList names;
        for (int i = 0; i < dialog->cmbPrinter->count(); ++i)
            names << dialog->cmbPrinter->itemText(i);
        return names;
    }
    QStringList fontLabels() const { return {dialog->Label1->text(), dialog->Label2->text(), dialog->Label3->text()}; }
    // The same text is expected on opening without printers and again on OK.
    const QString noDrivers = QStringLiteral(
        "You do not have any printer drivers installed!\r\nPlease add a printer to Windows in the Settings Panel.");
};

TEST_F(LinePrintingTest, OpensWithTheStoredChoice)
{
    // "Back Office" is second in the list, so its selection shows that the stored name was used
    // and not simply the first entry.
    setSetting("Printer", "Printer", "Back Office");
    setSetting("LivePrint", "Enabled", "True");
    setSetting("Settings", "PrinterFont", "Liberation Mono");
    setSetting("Settings", "PrinterSize", "10");
    setSetting("Settings", "PrinterBold", "True");
    frmLinePrinting& d = open();
    EXPECT_EQ(d.windowTitle(), "Live Printing");
    EXPECT_EQ(d.chkLinePrinting->text(), "Live Printing Enabled");
    EXPECT_TRUE(d.chkLinePrinting->isChecked());
    EXPECT_EQ(d.optPrinterType[0]->text(), "Dot-Matrix (Send Events to LPT1)");
    EXPECT_EQ(d.optPrinterType[1]->text(), "InkJet/Laser");
    // No printer type is stored, so the ordinary printer is the default. The parallel port is then
    // disabled but still shows its default path.
    EXPECT_TRUE(d.optPrinterType[1]->isChecked());
    EXPECT_TRUE(d.cmbPrinter->isEnabled());
    EXPECT_FALSE(d.txtParallelPort->isEnabled());
    EXPECT_EQ(d.txtParallelPort->text(), "/dev/lp0");
    EXPECT_EQ(printerList(), (QStringList{"Office Laser", "Back Office", "Label Writer"}));
    EXPECT_EQ(d.cmbPrinter->currentText(), "Back Office");
    EXPECT_EQ(fontLabels(), (QStringList{"Font: Liberation Mono", "Size: 10", "Style: Bold"}));
    EXPECT_EQ(control<QPushButton>("btnFont")->text(), "Change Font");
    EXPECT_EQ(control<QPushButton>("btnHelp")->text(), "&Help");
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(LinePrintingTest, StyleTexts)
{
    // The first argument is bold, the second italic. The function is static, so no dialog is
    // needed; "Regular" stands only when both are false.
    EXPECT_EQ(frmLinePrinting::styleText(false, false), "Style: Regular");
    EXPECT_EQ(frmLinePrinting::styleText(true, false), "Style: Bold");
    EXPECT_EQ(frmLinePrinting::styleText(false, true), "Style: Italic");
    EXPECT_EQ(frmLinePrinting::styleText(true, true), "Style: Bold Italic");
}

TEST_F(LinePrintingTest, ARemovedPrinterPreselectsTheFirstAndNoPrinterSaysSo)
{
    setSetting("Printer", "Printer", "Gone");
    open();
    EXPECT_EQ(dialog->cmbPrinter->currentText(), "Office Laser");
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Emptied before the second open(), because the list is filled, and the lack of printers
    // reported, on opening.
    printers.installed.clear();
    open();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown.at(0).icon, MsgIcon::Exclamation);
    EXPECT_EQ(boxes(), QStringList{noDrivers});
    EXPECT_TRUE(dialog->isVisible());
    // OK for an ordinary printer still has none to choose.
    click("btnOK");
    // The opening message was already taken by the boxes() call above, so this one comes from OK.
    EXPECT_EQ(boxes(), QStringList{noDrivers});
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(LinePrintingTest, OkStoresAndAppliesTheChoice)
{
    // The type is an index into optPrinterType: 0 for dot matrix, 1 for an ordinary printer. The
    // last field is the expected state of the print buffer menu item, which is enabled only when
    // live printing is on and the printer is an ordinary one.
    const struct {
        const char* what;
        bool enabled;
        int type;
        const char* printer;
        bool printBuffer;
    } cases[] = {
        {"ordinary printer, on", true, 1, "Label Writer", true},
        {"ordinary printer, off: no buffer to print", false, 1, "Back Office", false},
        {"dot matrix keeps the printer chosen in the list", true, 0, "Back Office", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Margin and current printer are put back in each round, so the values checked at its end
        // must come from this round's OK and not from the one before.
        printers.leftInches = 0;
        printers.choose("Office Laser");
        frmLinePrinting& d = open();
        d.chkLinePrinting->setChecked(c.enabled);
        d.cmbPrinter->setCurrentText(c.printer);
        d.optPrinterType[c.type]->click();
        // The type decides which of the two inputs can be used: the printer list or the port,
        // never both.
        EXPECT_EQ(d.cmbPrinter->isEnabled(), c.type == 1);
        EXPECT_EQ(d.txtParallelPort->isEnabled(), c.type == 0);
        click("btnOK");
        EXPECT_EQ(boxes(), QStringList());
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(setting("LivePrint", "Enabled"), c.enabled ? "True" : "False");
        EXPECT_EQ(setting("Printer", "DotMatrix"), c.type == 0 ? "True" : "False");
        // Holds for dot matrix too: the list is disabled there, yet its choice is stored and
        // applied.
        EXPECT_EQ(setting("Printer", "Printer"), c.printer);
        EXPECT_EQ(form->state().LivePrintEnabled(), c.enabled);
        EXPECT_EQ(form->state().DotMatrix(), c.type == 0);
        EXPECT_EQ(form->state().PrinterName(), c.printer);
        EXPECT_EQ(item("mnuChkLivePrint")->isChecked(), c.enabled);
        EXPECT_EQ(item("mnuPrintBuffer")->isEnabled(), c.printBuffer);
        EXPECT_EQ(printers.current(), c.printer);
        // OK also sets the left margin to one inch, from the 0 given at the start of the round.
        EXPECT_EQ(printers.leftInches, 1.0);
    }
}

TEST_F(LinePrintingTest, TheParallelPortIsADevicePath)
{
    frmLinePrinting& d = open();
    d.optPrinterType[0]->click();
    d.txtParallelPort->setText("lpt1");
    click("btnOK");
    EXPECT_EQ(boxes(), QStringList{"The parallel port must be given as a device path, such as /dev/lp0."});
    EXPECT_TRUE(d.isVisible());
    // The port is checked before anything is stored, so a refused one leaves the printer type
    // unwritten as well.
    EXPECT_EQ(setting("Printer", "DotMatrix"), "<missing>");

    // The spaces around the path are dropped before it is checked and stored.
    d.txtParallelPort->setText(" /dev/usb/lp1 ");
    click("btnOK");
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(setting("Printer", "ParallelPort"), "/dev/usb/lp1");
    EXPECT_EQ(setting("Printer", "DotMatrix"), "True");

    // The port is not checked while an ordinary printer is chosen.
    open();
    dialog->optPrinterType[1]->click();
    dialog->txtParallelPort->setText("");
    click("btnOK");
    EXPECT_EQ(boxes(), QStringList());
    // The empty text passes and is stored as the default path, replacing the "/dev/usb/lp1" saved
    // above.
    EXPECT_EQ(setting("Printer", "ParallelPort"), "/dev/lp0");
}

TEST_F(LinePrintingTest, APrinterRemovedWhileTheDialogIsOpenIsNamed)
{
    frmLinePrinting& d = open();
    d.cmbPrinter->setCurrentText("Back Office");
    // Removed after the list was filled, so the dialog still offers it and OK has to look again.
    printers.installed.removeAll("Back Office");
    click("btnOK");
    EXPECT_EQ(boxes(), QStringList{"There was an Error with Live Print Setup!\r\nError# 482  The printer 'Back Office' is "
                                   "not installed any more; choose another one."});
    EXPECT_TRUE(d.isVisible());
    // The refusal also refills the list, so the missing printer cannot be picked a second time.
    // Nothing has been stored.
    EXPECT_EQ(printerList(), (QStringList{"Office Laser", "Label Writer"}));
    EXPECT_EQ(setting("Printer", "Printer"), "<missing>");
}

TEST_F(LinePrintingTest, TheFontDialogOffersFixedPitchFrom7To12PointsAndStoresTheChoice)
{
    open();
    fonts.answers.push_back(FontChoice{"DejaVu Sans Mono", 10.5, true, true});
    click("btnFont");
    ASSERT_EQ(fonts.requests.size(), 1);
    const auto& asked = fonts.requests.at(0);
    // No font is stored yet, so the font dialog starts from the default, Courier at 8 points.
    EXPECT_EQ(asked.start, (FontChoice{"Courier", 8, false, false}));
    EXPECT_TRUE(asked.limits.fixedPitchOnly);
    EXPECT_EQ(asked.limits.minSize, 7);
    EXPECT_EQ(asked.limits.maxSize, 12);
    EXPECT_EQ(fontLabels(), (QStringList{"Font: DejaVu Sans Mono", "Size: 10.5", "Style: Bold Italic"}));
    // The font is stored as soon as it is chosen, without waiting for OK.
    EXPECT_EQ(setting("Settings", "PrinterFont"), "DejaVu Sans Mono");
    EXPECT_EQ(setting("Settings", "PrinterSize"), "10.5");
    EXPECT_EQ(setting("Settings", "PrinterBold"), "True");
    EXPECT_EQ(setting("Settings", "PrinterItalic"), "True");
    // 10.5 points are applied to the pages as 10, 11.5 as 12.
    EXPECT_EQ(form->state().PrinterSize(), 10);
    // A second half-point size shows the rounding rule: a half goes to the even neighbour, so 10.5
    // gives 10 but 11.5 gives 12. The setting keeps the size as chosen.
    fonts.answers.push_back(FontChoice{"DejaVu Sans Mono", 11.5, false, false});
    click("btnFont");
    EXPECT_EQ(form->state().PrinterSize(), 12);
    EXPECT_EQ(setting("Settings", "PrinterSize"), "11.5");
    EXPECT_EQ(fontLabels().at(2), "Style: Regular");
    // The font dialog starts from the applied font, so it is given 10 and not the stored 10.5.
    EXPECT_EQ(fonts.requests.at(1).start, (FontChoice{"DejaVu Sans Mono", 10, true, true}));

    // Cancel is no failure and changes nothing; Apply applies at once.
    fonts.applies = {FontChoice{"Liberation Mono", 9, false, true}};
    // Both queued answers are used up, so this call ends in Cancel after its Apply has already
    // delivered a font. That font stays in the labels, the state and the settings.
    click("btnFont");
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(fontLabels(), (QStringList{"Font: Liberation Mono", "Size: 9", "Style: Italic"}));
    EXPECT_EQ(form->state().PrinterFont(), "Liberation Mono");
    EXPECT_EQ(setting("Settings", "PrinterSize"), "9");
    // The dialog's Cancel keeps the font, which is stored when chosen.
    click("btnCancel");
    EXPECT_EQ(setting("Settings", "PrinterFont"), "Liberation Mono");
}

TEST_F(LinePrintingTest, ASettingsFileThatCannotBeWrittenChangesNothing)
{
    frmLinePrinting& d = open();
    // Live printing is off by default, so this is a real change that must not take effect when the
    // save fails.
    d.chkLinePrinting->setChecked(true);
    // The settings folder turns into a file: nothing can be written there.
    const QString folder = QFileInfo(settings->filePath()).absolutePath();
    // A plain file in the folder's place makes every write below it fail, even for a user whom
    // folder permissions would not stop.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    click("btnOK");
    // Kept in a variable, because a second call to boxes() would find the record empty.
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).startsWith("There was an Error with Live Print Setup!\r\nError# ")) << shown.at(0).toStdString();
    EXPECT_TRUE(d.isVisible());
    // State and menu stay as they were, since the choice is applied only once it has been stored.
    EXPECT_FALSE(form->state().LivePrintEnabled());
    EXPECT_FALSE(item("mnuChkLivePrint")->isChecked());

    fonts.answers.push_back(FontChoice{"DejaVu Sans Mono", 9, false, false});
    click("btnFont");
    EXPECT_EQ(boxes().size(), 1);
    // The font follows the same rule: one message, and the default font remains in use.
    EXPECT_EQ(form->state().PrinterFont(), "Courier");
}

TEST_F(LinePrintingTest, OkKeepsTheLinesCollectedForTheNextPageAndItsCount)
{
    setSetting("LivePrint", "Enabled", "True");
    setSetting("Printer", "Printer", "Office Laser");
    open();
    // Prints the same event count times. Each has "Alarm" in it, which lets the printed events be
    // counted by that word.
    auto events = [&](int count) {
        for (int i = 0; i < count; ++i)
            form->livePrinter().PrintEvent("1", "Alarm", "3", "6/14/2011 10:08:03", 0);
    };
    // 30 events before OK and 39 after it make 69, one short of a page, so no job may exist yet;
    // the next event completes the 70. Had OK reset the count, the last event would be just the
    // 40th and nothing would print. Had it dropped the lines but kept the count, the page would
    // hold 40 events instead of 70.
    events(30);
    click("btnOK");
    events(39);
    EXPECT_TRUE(printers.jobs.isEmpty());
    events(1);
    // One page of exactly 70 events, as without the dialog.
    ASSERT_EQ(printers.jobs.size(), 1);
    EXPECT_EQ(printers.jobs.at(0).texts().filter("Alarm").size(), 70);
    EXPECT_EQ(printers.jobs.at(0).pages, 1);
    // The lines went out with the page, so the next page starts from an empty buffer.
    EXPECT_TRUE(form->printBuffer().isEmpty());
}

} // namespace
