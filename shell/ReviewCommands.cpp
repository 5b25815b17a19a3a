/*
 * Keeps at most one review window, held by a QPointer that turns null when the window is
 * destroyed. Opening, the popup list and the reload after a profile switch all test that pointer
 * first.
 */
#include "shell/ReviewCommands.h"

#include "reports/frmReviewEvents.h"
#include "shell/BrandvaleForm.h"
#include "data/CBVDatabase.h"

#include <QMdiArea>
#include <QTreeView>

namespace tarn {

ReviewCommands::ReviewCommands(BrandvaleForm& main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("ReviewCommands"));
}

ReviewCommands* reviewCommandsOf(const BrandvaleForm& main)
{
    return main.reviewCommands();
}

frmReviewEvents* ReviewCommands::openReviewEvents()
{
    QMdiArea* area = m_main.mdiArea();
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        area->setActiveSubWindow(m_window);
        return m_window;
    }
    // The list the right-click menu copies or prints for "ReviewEvents".
    m_main.registerPopupList(QStringLiteral("ReviewEvents"), [this]() -> QAbstractItemView* {
        // Looked up at each call, so the registration outlives the window and then yields null.
        return m_window ? m_window->list() : nullptr;
    });
    auto* window = new frmReviewEvents(m_main);
    // Stored before Form_Load, so that a window destroyed during loading is noticed by the test
    // below and null is returned.
    m_window = window;
    area->addSubWindow(window);
    window->Form_Load();
    if (m_window)
        area->setActiveSubWindow(m_window);
    return m_window;
}

frmReviewEvents* ReviewCommands::reviewEvents() const
{
    return m_window;
}

void ReviewCommands::profileSwitched()
{
    if (m_window && m_window->Loaded)
        m_window->Populate();
}

} // namespace tarn
