// The help viewer of the main window: one window for the whole program,
// opened at the contents or at a window's topic.
#include "help/frmHelp.h"
#include "platform/PlatformServices.h"
#include "shell/BrandvaleForm.h"

namespace tarn {

help::frmHelp* BrandvaleForm::helpViewer() const
{
    return m_help.data();
}

// A page that cannot be shown leaves the viewer as it was (closed, or at the
// page it showed) and ends in the common error box.
void BrandvaleForm::ShowHelp(int topic)
{
    const qint16 previous = ProcedureNumber;
    runCommand(ProcHelpIndex, [&] {
        const bool created = !m_help;
        if (created) {
            m_help = new help::frmHelp(m_platform.programFolder, this);
            m_help->setAttribute(Qt::WA_DeleteOnClose);
        }
        try {
            if (topic > 0)
                m_help->showTopic(topic);
            else
                m_help->showContents();
        } catch (...) {
            if (created)
                delete m_help.data();
            throw;
        }
        m_help->show();
        m_help->raise();
        m_help->activateWindow();
    });
    ProcedureNumber = previous;
}

} // namespace tarn
