#include "shell/ReportCommands.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "reports/frmEventFilter.h"
#include "reports/frmReport.h"
#include "reports/frmViewReport.h"
#include "shell/BrandvaleForm.h"

#include <QMdiArea>
#include <QTreeView>

namespace tarn {

ReportCommands::ReportCommands(BrandvaleForm& main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("ReportCommands"));
}

void ReportCommands::createReport()
{
    // The report list's right-click menu (the menu exists once the main
    // window's controls are built).
    m_main.registerPopupList(QStringLiteral("ViewReport"), [this]() -> QAbstractItemView* {
        frmViewReport* view = m_wizard ? m_wizard->reportView() : nullptr;
        return view ? view->list() : nullptr;
    });
    // An open wizard is brought forward where it stands.
    if (m_wizard && !m_wizard->closing()) {
        if (frmViewReport* view = m_wizard->reportView()) {
            m_main.mdiArea()->setActiveSubWindow(view);
            return;
        }
        QWidget* page = m_wizard->isVisible() || !m_wizard->eventPage() ? static_cast<QWidget*>(m_wizard)
                                                                        : m_wizard->eventPage();
        page->show();
        page->raise();
        page->activateWindow();
        return;
    }
    bool any = false;
    {
        const std::optional<RecordSet> events = m_main.server().GetEventList(false);
        if (!events)
            return; // the database box has been shown
        any = events->RecordCount() > 0;
    }
    if (!any) {
        m_main.platform().prompt->message(tr("There are no Events in the Database!"), MsgIcon::None,
                                          MsgButtons::Ok, QString());
        return;
    }
    auto* wizard = new frmReport(m_main, [this](QWidget* view) {
        auto* sub = qobject_cast<QMdiSubWindow*>(view);
        if (!sub)
            return;
        m_main.mdiArea()->addSubWindow(sub);
        sub->show();
        m_main.mdiArea()->setActiveSubWindow(sub);
    });
    m_wizard = wizard;
    // A page whose loading failed has said so and shows what it has; a wait
    // the user cancelled ends the command.
    if (!wizard->Form_Load() && m_main.database().requestCancelled()) {
        wizard->deleteLater();
        m_wizard = nullptr;
        return;
    }
    wizard->show();
    wizard->raise();
    wizard->activateWindow();
}

} // namespace tarn
