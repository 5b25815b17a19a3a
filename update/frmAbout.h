#pragma once
// "About Tarnwick": the program's name, version, release date and purpose,
// and a button that starts the desktop's system-information program.
#include <QList>
#include <QStringList>
#include <QWidget>

namespace tarn {
struct PlatformServices;
}

namespace tarn::update {

// The system-information programs tried, in order; the first installed one
// is started (without a shell).
struct SystemInfoProgram {
    QString name;
    QStringList arguments;
};
const QList<SystemInfoProgram>& systemInfoPrograms();

class frmAbout final : public QWidget {
    Q_OBJECT
public:
    frmAbout(const PlatformServices& platform, QWidget* mainWindow);

    void cmdOK_Click();
    void cmdSysInfo_Click();
    // Starts the first installed program of the table; otherwise, or when
    // it cannot be started, says that system information is unavailable.
    void StartSysInfo();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const PlatformServices& m_platform;
};

} // namespace tarn::update
