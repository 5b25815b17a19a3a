#pragma once
// The File, Connections and Help menus' windows: network settings, live
// print setup, event sound setup, the update check and the about box, each
// opened once beside the main window (never blocking it) and brought
// forward when it is already open; the help book's contents and the
// maker's web site. The Help buttons and F1 of every window show their
// topic through the main window's help viewer.
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tarn {

class BrandvaleForm;
class frmEventSoundSetup;
class frmLinePrinting;
class frmNetSettings;
namespace update {
class frmAbout;
class frmCheckUpdate;
} // namespace update

class MenuCommands : public QObject {
    Q_OBJECT
public:
    explicit MenuCommands(BrandvaleForm& main);
    ~MenuCommands() override;

    // "&Network Settings", "Event &Sound Setup", the setup dialog of
    // "&Live Print Setup" (the command decides whether it opens).
    void openNetworkSettings();
    void openEventSoundSetup();
    void openLinePrinting();
    // "&Tarnwick Help Index": the help book's contents.
    void mnuTarnwickHelp_Click();
    // "Brandvale on the &Web": the address of [Update] WebSite in the
    // desktop's browser; failures in the common error box.
    void mnuWebsite_Click();
    void mnuCheckUpdate_Click();
    void mnuAbout_Click();

    // The windows while they are open, else null.
    frmNetSettings* netSettings() const;
    frmEventSoundSetup* eventSoundSetup() const;
    frmLinePrinting* linePrinting() const;
    update::frmCheckUpdate* checkUpdate() const;
    update::frmAbout* about() const;

private:
    // Brings an open window forward; true when there was one.
    static bool bringForward(QWidget* window);
    template <typename Dialog>
    void openDialog(QPointer<Dialog>& slot);

    BrandvaleForm& m_main;
    QPointer<frmNetSettings> m_netSettings;
    QPointer<frmEventSoundSetup> m_soundSetup;
    QPointer<frmLinePrinting> m_linePrinting;
    QPointer<update::frmCheckUpdate> m_checkUpdate;
    QPointer<update::frmAbout> m_about;
};

} // namespace tarn
