#include "shell/SetupCommands.h"

#include "views/frmConsoleControl.h"
#include "views/frmZoneConfig.h"
#include "views/frmZoneControl.h"
#include "shell/BrandvaleForm.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace tarn {

// The main form is the QObject parent, so this object is deleted with it and m_main stays valid.
SetupCommands::SetupCommands(BrandvaleForm& main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("SetupCommands"));
}

// The window is loaded inside its sub-window (so that it centres that) and
// then shown.
template <typename Window, typename Make>
void SetupCommands::open(QPointer<QMdiSubWindow>& slot, Make make)
{
    QMdiArea* area = m_main.mdiArea();
    if (slot) {
        if (slot->isMinimized())
            slot->showNormal();
        area->setActiveSubWindow(slot);
        return;
    }
    Window* window = make();
    QMdiSubWindow* sub = area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    slot = sub;
    window->Form_Load();
    sub->show();
    area->setActiveSubWindow(sub);
}

void SetupCommands::openZoneConfig()
{
    open<frmZoneConfig>(m_zoneConfig, [this] { return new frmZoneConfig(m_main); });
}

void SetupCommands::openZoneControl()
{
    open<frmZoneControl>(m_zoneControl, [this] { return new frmZoneControl(m_main); });
}

void SetupCommands::openConsoleControl()
{
    open<frmConsoleControl>(m_consoleControl, [this] { return new frmConsoleControl(m_main); });
}

} // namespace tarn
