#pragma once
// The report view: the events chosen in the report wizard, in a sortable,
// colour-coded list with their totals; saved as a paginated text file,
// printed on the chosen printer, or exported as a spreadsheet workbook.
#include "data/RecordSet.h"
#include "data/history/ReportText.h"
#include "reports/frmSelectPrinter.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QTreeView;

namespace tarn {

class MainWindow;
class ReportModel;
class frmLoadingEvents;
class frmReport;
class frmSelectPrinter;
namespace history {
class ReportRowFormatter;
}

class frmViewReport : public QMdiSubWindow {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 1044;

    frmViewReport(MainWindow& main, frmReport& zonePage);
    ~frmViewReport() override;

    // Columns, the report loaded (Populate), position and caption.
    void Form_Load();
    // Loads the report the wizard's pages describe.
    void Populate();
    // Prints the loaded report on the program's current printer; `chooser`
    // shows the page being printed and its Cancel stops at the next page.
    void PrintReport(frmSelectPrinter* chooser);

    // Set by the progress window's Cancel and by an empty result: stops
    // loading and the export; the wizard reads it after opening the view.
    bool Cancel = false;
    // Set by the printer choice window's Cancel: printing stops at the next page.
    bool PrintCancel = false;
    static constexpr int RowsPerPrintedPage = 45;

    // ---- handlers ----------------------------------------------------------------------
    void btnSave_Click();
    void btnPrintReport_Click();
    void btnExcel_Click();
    void btnClose_Click() { closeView(); }
    void btnHelp_Click();

    // ---- for the wizard, the main window and tests ------------------------------------------
    QTreeView* list() const { return lvwEventReport; }
    ReportModel* model() const { return m_model; }
    qint64 total() const { return m_total; }
    int pages() const { return m_pages; }
    // The printer choice window while it is open for this report.
    frmSelectPrinter* selectPrinter() const { return m_selectPrinter; }
    // The workbook the last export wrote.
    QString lastWorkbook() const { return m_lastWorkbook; }
    // Closes the view.
    void closeView();
    bool isClosing() const { return m_closing; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The installation the report is read from, as it is when loading
    // starts: its customer and profile head every output of this report,
    // and its zone names and event descriptions (asked while loading) stay
    // with the rows, whichever profile the main window switches to later.
    history::ReportHeader currentHeader() const;
    std::unique_ptr<history::ReportRowFormatter> makeFormatter() const;
    void showBox(const QString& text, long number, const QString& description);
    void savePosition();
    void layoutControls();
    void exportWorkbook();

    MainWindow& m_main;
    QPointer<frmReport> m_zonePage;
    QTreeView* lvwEventReport = nullptr;
    ReportModel* m_model = nullptr;
    QLabel* txtTotalCount = nullptr;
    QFrame* Frame1 = nullptr;
    QPushButton* btnExcel = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnPrintReport = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnHelp = nullptr;
    std::optional<RecordSet> m_report;
    std::unique_ptr<history::ReportRowFormatter> m_rows;
    history::ReportHeader m_header;
    QPointer<frmLoadingEvents> m_progress;
    QPointer<frmSelectPrinter> m_selectPrinter;
    qint64 m_total = 0;
    int m_pages = 0;
    QString m_lastWorkbook;
    bool m_closing = false;
    bool m_busy = false;
};

// The texts of the report's boxes: TITLE, a line break, "Error# N  DESCRIPTION".
QString reportErrorText(const QString& title, long number, const QString& description);

} // namespace tarn
