#pragma once
// The report wizard's zone page: the time span and the zones of a report.
// It also holds the wizard together: the event page and the report view
// are opened from here, and closing any of the three closes all three.
#include <QDialog>
#include <QPointer>
#include <functional>

class QDateTimeEdit;
class QLabel;
class QListWidget;
class QPushButton;

namespace tarn {

class CheckAllList;
class MainWindow;
class frmEventFilter;
class frmViewReport;

class frmReport : public QDialog {
    Q_OBJECT
public:
    // The help topic F1 shows on both pages of the wizard.
    static constexpr int HelpTopic = 1042;

    // How the wizard shows the report view: the main window puts it into
    // its frame (and deletes the frame's sub-window when the view closes).
    using ShowChild = std::function<void(QWidget*)>;

    frmReport(MainWindow& main, ShowChild showChild);
    ~frmReport() override;

    // Caption, pickers and the zone list. False after a failure (shown in
    // the zone page's error box).
    bool Form_Load();

    // ---- state read by the report view and the export ----------------------------
    // Checked zones: "-1" first for the summation controller, then the zone
    // numbers, comma-separated, no blanks, no trailing comma.
    QString ZoneFilter;
    // Checked zones, the summation controller not counted.
    qint16 ZoneCount = 0;
    QDateTime startMoment() const;
    QDateTime endMoment() const;

    // ---- handlers ----------------------------------------------------------------------
    void btnCheckAll_Click();
    void btnUncheckAll_Click();
    void btnContinue_Click();
    void btnCancel_Click() { close(); }
    // dtStartDate / dtEndDate changed: the two can never cross.
    void dtStartDate_Change();
    void dtEndDate_Change();

    // ---- the wizard as a whole ------------------------------------------------------------
    frmEventFilter* eventPage() const;
    frmViewReport* reportView() const;
    // Opens the report view (the event page's Create Report) and loads it.
    // False when its loading was cancelled or found nothing: the wizard is
    // then closed as a whole.
    bool openReportView();
    // Back from the event page.
    void showAgain();
    // True from the moment the wizard started closing.
    bool closing() const { return m_closing; }
    MainWindow& mainWindow() const { return m_main; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showError(long number, const QString& description);
    void centre();

    MainWindow& m_main;
    ShowChild m_showChild;
    QLabel* lblStartDate = nullptr;
    QDateTimeEdit* dtStartDate = nullptr;
    QLabel* lblEndDate = nullptr;
    QDateTimeEdit* dtEndDate = nullptr;
    QLabel* lblChooseZones = nullptr;
    CheckAllList* m_checks = nullptr; // holds lstZoneList, btnCheckAll and btnUncheckAll
    QListWidget* lstZoneList = nullptr;
    QPushButton* btnContinue = nullptr;
    QPushButton* btnCancel = nullptr;
    QPointer<frmEventFilter> m_eventPage;
    QPointer<frmViewReport> m_reportView;
    bool m_closing = false;
};

// The form of the wizard's error boxes: "There was an Error with AREA!",
// a line break, "Error# N  DESCRIPTION".
QString wizardErrorText(const QString& area, long number, const QString& description);

} // namespace tarn
