/*
 * Opens two modeless windows, one instance of each. Each open command first tries to bring the
 * existing window forward and creates one only when there is none. The guarded pointers tell the
 * two cases apart, becoming null by themselves when a window is destroyed.
 */
#include "shell/MaskingBackupCommands.h"

#include "dialogs/frmBackup.h"
#include "dialogs/frmEventMasking.h"
#include "shell/BrandvaleForm.h"

namespace tarn {

MaskingBackupCommands::MaskingBackupCommands(BrandvaleForm& main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("MaskingBackupCommands"));
}

frmEventMasking* MaskingBackupCommands::eventMasking() const
{
    return m_masking.data();
}

frmBackup* MaskingBackupCommands::backup() const
{
    return m_backup.data();
}

namespace {

template <typename Window>
bool bringForward(const QPointer<Window>& window)
{
    if (!window)
        return false;
    // Raising alone would leave a minimised window minimised.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

} // namespace

void MaskingBackupCommands::profileSwitched()
{
    if (m_masking)
        m_masking->profileSwitched();
}

void MaskingBackupCommands::openEventMasking()
{
    if (bringForward(m_masking))
        return;
    auto* window = new frmEventMasking(m_main);
    // Closing deletes the window, which clears m_masking, so the next call builds a fresh one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_masking = window;
    window->show();
}

void MaskingBackupCommands::openBackup()
{
    if (bringForward(m_backup))
        return;
    auto* window = new frmBackup(m_main);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_backup = window;
    window->show();
}

} // namespace tarn
