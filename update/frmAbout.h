#pragma once
// "About Tarnwick": the program's name, version, release date and purpose,
// and a button that starts the desktop's system-information program.
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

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
    static constexpr int HelpTopic = 1061;

    frmAbout(const PlatformServices& platform, QWidget* mainWindow);
    // What F1 does.
    void setHelpHandler(std::function<void(int topic)> handler) { m_help = std::move(handler); }

    void cmdOK_Click();
    void cmdSysInfo_Click();
    // Starts the first installed program of the table; otherwise, or when
    // it cannot be started, says that system information is unavailable.
    void StartSysInfo();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const PlatformServices& m_platform;
    std::function<void(int topic)> m_help;
};

} // namespace tarn::update
