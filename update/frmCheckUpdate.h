#pragma once
// "Check for Tarnwick Update": asks the maker's server for a newer version
// (through the update component RemoteUpdate1), shows what is offered in the
// update information window, and starts the installation of a checked
// download. Modeless; the component's events arrive while the user works on.
#include "update/UpdateSettings.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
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
    // The component reads the update host and the maker's key from the
    // settings store of `platform`; downloads go to the program folder's
    // "Updates". `mainWindow` is where the window centres itself and what
    // "Run Update" closes to end the program.
    frmCheckUpdate(const PlatformServices& platform, QWidget* mainWindow, Version ownVersion = programVersion());

    void Command1_Click();

    RemoteUpdate& component() { return *RemoteUpdate1; }
    frmUpdateInfo* updateInfoWindow() const { return m_info; }

    QLabel* Label2;
    QLabel* Label3;
    QPushButton* Command1;

private:
    void UpdateInfoReceived(const UpdateInfo& info);
    void HTTPStatus(qint32 status, const QString& text);
    void ConnectionError(qint32 number, const QString& description);
    void DownloadProgress(qint32 bytesReceived, qint32 percent, qint32 bytesPerSecond);
    void DownloadComplete();
    void UpdateFailed(const QString& text);

    const PlatformServices& m_platform;
    QWidget* m_main;
    Version m_own;
    RemoteUpdate* RemoteUpdate1;
    QPointer<frmUpdateInfo> m_info;
};

} // namespace tarn::update
