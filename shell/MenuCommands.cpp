#include "shell/MenuCommands.h"

#include "dialogs/frmEventSoundSetup.h"
#include "dialogs/frmLinePrinting.h"
#include "dialogs/frmNetSettings.h"
#include "help/HelpTopics.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/WebBrowser.h"
#include "shell/BrandvaleForm.h"
#include "update/UpdateSettings.h"
#include "update/frmAbout.h"
#include "update/frmCheckUpdate.h"
#include "update/frmUpdateInfo.h" // frmCheckUpdate.h names it only

namespace tarn {

MenuCommands::MenuCommands(BrandvaleForm& main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("MenuCommands"));
}

MenuCommands::~MenuCommands() = default;

frmNetSettings* MenuCommands::netSettings() const { return m_netSettings.data(); }
frmEventSoundSetup* MenuCommands::eventSoundSetup() const { return m_soundSetup.data(); }
frmLinePrinting* MenuCommands::linePrinting() const { return m_linePrinting.data(); }
update::frmCheckUpdate* MenuCommands::checkUpdate() const { return m_checkUpdate.data(); }
update::frmAbout* MenuCommands::about() const { return m_about.data(); }

// False tells the caller that it has to build the window. A window that was only hidden counts as
// open here and is shown again with its old contents.
bool MenuCommands::bringForward(QWidget* window)
{
    if (!window)
        return false;
    // show() alone would leave a minimized window minimized, so that state is cleared first.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

// A settings dialog: modeless, deleted when closed, its Help button and F1
// showing its topic.
template <typename Dialog>
void MenuCommands::openDialog(QPointer<Dialog>& slot)
{
    if (bringForward(slot))
        return;
    auto* dialog = new Dialog(m_main);
    // Closing destroys the dialog, which turns `slot` null, so the next command builds a fresh one
    // instead of showing the hidden old one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setHelpHandler([this](int topic) { m_main.ShowHelp(topic); });
    slot = dialog;
    dialog->show();
}

void MenuCommands::openNetworkSettings()
{
    m_main.runCommand(BrandvaleForm::ProcMenuCommand, [&] { openDialog(m_netSettings); });
}

void MenuCommands::openEventSoundSetup()
{
    m_main.runCommand(BrandvaleForm::ProcMenuCommand, [&] { openDialog(m_soundSetup); });
}

void MenuCommands::openLinePrinting()
{
    // Not wrapped in runCommand, unlike the two openers above: a failure passes straight to the
    // caller.
    openDialog(m_linePrinting);
}

void MenuCommands::mnuTarnwickHelp_Click()
{
    m_main.ShowHelp(help::ContentsTopic);
}

void MenuCommands::mnuWebsite_Click()
{
    m_main.runCommand(BrandvaleForm::ProcWebSite, [&] {
        const PlatformServices& platform = m_main.platform();
        const QUrl address = update::makerWebSite(platform.settings);
        const QString scheme = address.scheme().toLower();
        if (!address.isValid() || address.host().isEmpty()
            || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            throw Failure(err::InvalidProcedureCall,
                          tr("The web site \"%1\" (setting WebSite of section Update) is not a web address.")
                              .arg(address.toString()));
        if (!platform.browser)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        if (!platform.browser->open(address))
            throw Failure(err::InvalidProcedureCall,
                          tr("No web browser could be started for %1.").arg(address.toString()));
    });
}

void MenuCommands::mnuCheckUpdate_Click()
{
    m_main.runCommand(BrandvaleForm::ProcMenuCommand, [&] {
        if (bringForward(m_checkUpdate))
            return;
        // No delete-on-close is set here, and bringForward copes with either outcome: a deleted
        // window leaves the pointer null, a hidden one is shown again.
        m_checkUpdate = new update::frmCheckUpdate(m_main.platform(), &m_main);
        m_checkUpdate->setHelpHandler([this](int topic) { m_main.ShowHelp(topic); });
        m_checkUpdate->show();
    });
}

void MenuCommands::mnuAbout_Click()
{
    m_main.runCommand(BrandvaleForm::ProcMenuCommand, [&] {
        if (bringForward(m_about))
            return;
        m_about = new update::frmAbout(m_main.platform(), &m_main);
        m_about->setHelpHandler([this](int topic) { m_main.ShowHelp(topic); });
        m_about->show();
    });
}

} // namespace tarn
