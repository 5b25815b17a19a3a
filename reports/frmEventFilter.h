#pragma once
// The report wizard's event page: the event types of the report, checked at
// first as this computer's event mask says.
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace tarn {

class CheckAllList;
class frmReport;

class frmEventFilter : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxCodes = 132;

    explicit frmEventFilter(frmReport& zonePage);
    ~frmEventFilter() override;

    // Caption, the code list and its check marks. A failure shows the
    // page's error box; the entries added so far stay.
    void Form_Load();

    // The checked codes, each in single quotes, comma-separated.
    QString EventFilter;
    // The code of list entry k (from 0) is element k + 1; element 0 unused.
    QStringList codeTable() const { return m_codes; }

    // ---- handlers ----------------------------------------------------------------------
    void btnCheckAll_Click();
    void btnUncheckAll_Click();
    void btnContinue_Click(); // "&Create Report"
    void btnBack_Click();
    void btnCancel_Click() { close(); }

    bool isClosing() const { return m_closing; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showError(long number, const QString& description);

    QPointer<frmReport> m_zonePage;
    QLabel* Label1 = nullptr;
    CheckAllList* m_checks = nullptr; // holds lstEventList, btnCheckAll and btnUncheckAll
    QListWidget* lstEventList = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnContinue = nullptr;
    QPushButton* btnCancel = nullptr;
    QStringList m_codes;
    bool m_closing = false;
};

} // namespace tarn
