#pragma once
// "Tarnwick Update information": what the maker offers, and the download of
// it. Filled and shown by the update check window, which owns it.
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tarn {
struct PlatformServices;
}

namespace tarn::update {

class RemoteUpdate;
struct UpdateInfo;

class frmUpdateInfo final : public QWidget {
    Q_OBJECT
public:
    // `checkWindow` owns this window and is closed by Cancel; `mainWindow`
    // is where it centres itself.
    frmUpdateInfo(const PlatformServices& platform, RemoteUpdate& component, QWidget* checkWindow, QWidget* mainWindow);

    // F1 shows the update check's help topic through `handler`.
    static constexpr int HelpTopic = 1060;
    void setHelpHandler(std::function<void(int topic)> handler) { m_help = std::move(handler); }

    void Command1_Click();

    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QLineEdit* Text5;
    QPlainTextEdit* Text6;
    QLabel* Label7;
    QLabel* Label8;
    QProgressBar* ProgressBar1;
    QPushButton* Command1;

private:
    void GetTheUpdate();

    const PlatformServices& m_platform;
    RemoteUpdate& m_component;
    QWidget* m_checkWindow;
    std::function<void(int topic)> m_help;
};

} // namespace tarn::update
