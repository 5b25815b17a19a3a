#pragma once
// What the three configuration windows share: the main window they reach
// everything through (the facade, the platform, the status area, the help
// viewer), centring on it, the profile name for the title, closing (with the
// sub-window that hosts the window in the main window's frame), and the
// Help button's topic.
#include <QWidget>

class QBoxLayout;
class QPushButton;

namespace tarn {

class CBrandvaleServer;
class MainWindow;
struct PlatformServices;

class ConfigWindow : public QWidget {
    Q_OBJECT
public:
    // The help file's topic number of this window, which the Help button and
    // F1 show in the main window's help viewer.
    virtual int helpTopic() const = 0;

protected:
    // The facade is taken from `main` here: error 91 when it could not be
    // made reaches the caller, and no window is made.
    ConfigWindow(MainWindow& main, QWidget* parent);

    // left = main width / 2 - own width / 2, top likewise; the window that
    // moves is the frame's sub-window when the window sits in one.
    void centreOnMainWindow();
    // The name of the profile in use as the database object keeps it.
    QString profileName() const;
    // Closes the window (and its sub-window); it is deleted when closed.
    void closeWindow();
    void btnHelp_Click();

    QPushButton* makeButton(const char* name, const QString& caption);
    // Lays the window out: `body` (the controls, with their own layout)
    // above the row of `buttons`. The body scrolls when the window is
    // smaller than it needs; the buttons always stay in view.
    void placeBody(QWidget* body, QBoxLayout* buttons);

    // The window's error report (`caption`: the window's name); with
    // `clearStatus` the main window's status label and pointer are reset first.
    void showErrorReport(const QString& caption, long number, const QString& description, bool clearStatus);

    MainWindow& m_main;
    CBrandvaleServer& bvs;
    const PlatformServices& m_platform;
};

} // namespace tarn
