#pragma once
// The Setup menu's windows: zone configuration, zone control and console
// control, each opened once as a child window of the main window's frame
// and brought forward when it is already open. The menu guards the
// commands (a profile in use, its share answering) before calling these.
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>

namespace tarn {

class BrandvaleForm;

class SetupCommands : public QObject {
    Q_OBJECT
public:
    explicit SetupCommands(BrandvaleForm& main);

    void openZoneConfig();
    void openZoneControl();
    void openConsoleControl();

    // The child windows while they are open, else null.
    QMdiSubWindow* zoneConfigWindow() const { return m_zoneConfig; }
    QMdiSubWindow* zoneControlWindow() const { return m_zoneControl; }
    QMdiSubWindow* consoleControlWindow() const { return m_consoleControl; }

private:
    template <typename Window, typename Make>
    void open(QPointer<QMdiSubWindow>& slot, Make make);

    BrandvaleForm& m_main;
    QPointer<QMdiSubWindow> m_zoneConfig;
    QPointer<QMdiSubWindow> m_zoneControl;
    QPointer<QMdiSubWindow> m_consoleControl;
};

} // namespace tarn
