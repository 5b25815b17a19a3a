#pragma once
// The printer choice window: which printer and how many copies, for the
// right-click menu's "Print Selected" and for the printed report.
#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;

namespace tarn {

class MainWindow;
class frmViewReport;

class frmSelectPrinter : public QDialog {
    Q_OBJECT
public:
    // Created by the main window, which then runs Form_Load and shows it.
    // The window deletes itself when it closes.
    explicit frmSelectPrinter(MainWindow& main);
    ~frmSelectPrinter() override;

    // The installed printers with the current one selected, one copy, and
    // no cancel pending.
    void Form_Load();
    // The report this window prints when "Print Selected" is not pending
    // (set before Form_Load).
    void setReportView(frmViewReport* view);

    // "Printing Page:" and the page number, shown only while printing.
    void showPrinting(int page);
    void hidePrinting();

    // ---- handlers ---------------------------------------------------------------------
    void Combo1_Click();   // the chosen printer becomes the current printer
    void Command1_Click(); // "Print"
    void Command2_Click(); // "Cancel"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cancel();

    MainWindow& m_main;
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* Combo2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* PrintingLabel = nullptr;
    QLabel* PageNumber = nullptr;
    bool m_closingByButton = false;
    QPointer<frmViewReport> m_report;
};

} // namespace tarn
