#pragma once
// "Check for Tarnwick Update": asks the maker's server for a newer version
// (through the update component RemoteUpdate1), shows what is offered in the
// update information window, and starts the installation of a checked
// download. Modeless; the component's events arrive while the user works on.
#include "update/UpdateSettings.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarn {
struct PlatformServices;
}

namespace tarn::update {

class RemoteUpdate;
class frmUpdateInfo;

class frmCheckUpdate final : public QWidget {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 1060;
    using HelpHandler = std::function<void(int topic)>;

    // The component asks `source` (by default the installation's: the
    // built-in maker's host and key, or the installation's own
    // configuration) and reads the age of documents on the platform's
    // clock; downloads go to the program's "Updates" folder. `mainWindow` is
    // where the window centres itself and what "Run Update" closes to end
    // the program.
    frmCheckUpdate(const PlatformServices& platform, QWidget* mainWindow, Version ownVersion = programVersion(),
                   std::optional<UpdateSource> source = std::nullopt);

    // What F1 does here and in the update information window.
    void setHelpHandler(HelpHandler handler) { m_help = std::move(handler); }

    void Command1_Click();

    RemoteUpdate& component() { return *RemoteUpdate1; }
    frmUpdateInfo* updateInfoWindow() const { return m_info; }

    QLabel* Label2;
    QLabel* Label3;
    QPushButton* Command1;
    // Moves while the update information is being fetched.
    QProgressBar* CheckProgress;

private:
    void UpdateInfoReceived(const UpdateInfo& info);
    void HTTPStatus(qint32 status, const QString& text);
    void ConnectionError(qint32 number, const QString& description);
    void DownloadProgress(qint32 bytesReceived, qint32 percent, qint32 bytesPerSecond);
    void DownloadComplete();
    void UpdateFailed(const QString& text);
    // The window while the information is fetched, and back when it ends.
    void showChecking(bool checking);

    const PlatformServices& m_platform;
    QWidget* m_main;
    Version m_own;
    RemoteUpdate* RemoteUpdate1;
    QPointer<frmUpdateInfo> m_info;
    HelpHandler m_help;
};

} // namespace tarn::update
