// The settings dialogs opened from the main window's menus.
#include "shell/BrandvaleForm.h"
#include "dialogs/frmManageProfiles.h"

namespace tarn {

frmManageProfiles* BrandvaleForm::manageProfiles() const
{
    return m_manageProfiles.data();
}

// Modal like any settings dialog; a second request while it is open brings
// it forward.
void BrandvaleForm::mnuManageProfiles_Click()
{
    if (m_manageProfiles) {
        m_manageProfiles->raise();
        m_manageProfiles->activateWindow();
        return;
    }
    frmManageProfiles dialog(*this);
    m_manageProfiles = &dialog;
    dialog.exec();
}

} // namespace tarn
