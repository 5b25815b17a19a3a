#pragma once
// "Live Printing": everything live printing needs. Whether it is on; events
// line by line to a dot-matrix printer on the parallel port (a device path)
// or in pages to an ordinary printer, which printer, and the font (fixed
// pitch, 7 to 12 points). OK applies the choice at once and stores it; the
// font is stored as soon as it is chosen.
#include "dialogs/SettingsDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tarn {

struct FontChoice;

class frmLinePrinting final : public SettingsDialog {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 1019;
    static constexpr long NoPrinterError = 380; // no printer can be selected

    explicit frmLinePrinting(MainWindow& main, QWidget* parent = nullptr);

    int helpTopic() const override { return HelpTopic; }

    // "Style: Regular", "Style: Bold", "Style: Italic" or "Style: Bold Italic".
    static QString styleText(bool bold, bool italic);

    void optPrinterType_Click(int index);
    void btnFont_Click();
    void btnOK_Click();
    void btnCancel_Click();

    QCheckBox* chkLinePrinting = nullptr;
    QRadioButton* optPrinterType[2] = {nullptr, nullptr};
    QComboBox* cmbPrinter = nullptr;
    QLabel* lblParallelPort = nullptr;
    QLineEdit* txtParallelPort = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

private:
    void fillPrinters();
    void showFont(const QString& name, const QString& size, bool bold, bool italic);
    void applyFont(const FontChoice& font);
    void showError(long number, const QString& description);
};

} // namespace tarn
