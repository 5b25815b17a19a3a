#pragma once
// "&Create a Report": after the menu's guard, the report wizard opens when
// the station holds any event ("There are no Events in the Database!"
// otherwise). One wizard at a time; its report view is a child window of
// the main window's frame and its list opens the right-click menu as
// "ViewReport".
#include <QObject>
#include <QPointer>

#include "reports/frmReport.h"

namespace tarn {

class BrandvaleForm;
class frmReport;

class ReportCommands : public QObject {
    Q_OBJECT
public:
    explicit ReportCommands(BrandvaleForm& main);

    // The command after the guard. Failures reach the caller.
    void createReport();
    // The wizard's zone page while the wizard is open, else null.
    frmReport* wizard() const { return m_wizard; }

private:
    BrandvaleForm& m_main;
    QPointer<frmReport> m_wizard;
};

} // namespace tarn
