// The settings dialogs opened from the main window's menus.
#include "shell/BrandvaleForm.h"
#include "dialogs/frmManageProfiles.h"

namespace tarn {

frmManageProfiles* BrandvaleForm::manageProfiles() const
{
    return m_manageProfiles.data();
}

// Beside the main window, which goes on working; one at a time: a second
// request while it is open brings it forward.
void BrandvaleForm::mnuManageProfiles_Click()
{
    if (m_manageProfiles) {
        if (m_manageProfiles->isMinimized())
            m_manageProfiles->showNormal();
        m_manageProfiles->show();
        m_manageProfiles->raise();
        m_manageProfiles->activateWindow();
        return;
    }
    auto* dialog = new frmManageProfiles(*this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setHelpHandler([this](int topic) { ShowHelp(topic); });
    m_manageProfiles = dialog;
    dialog->show();
}

} // namespace tarn
