#pragma once
// What the three configuration windows share: the facade and platform they
// read through, centring on the main window, the profile name for the
// title, closing (with the sub-window that hosts the window in the main
// window's frame), and the Help button's topic.
#include <QWidget>
#include <functional>

class QBoxLayout;
class QPushButton;

namespace tarn {

class CBrandvaleServer;
struct PlatformServices;

class ConfigWindow : public QWidget {
    Q_OBJECT
public:
    using HelpHandler = std::function<void(int topic)>;

    // The help file's topic number of this window.
    virtual int helpTopic() const = 0;
    // What the Help button and F1 do; without a handler they do nothing.
    void setHelpHandler(HelpHandler handler) { m_help = std::move(handler); }

protected:
    ConfigWindow(CBrandvaleServer& bvs, const PlatformServices& platform, QWidget* mainWindow, QWidget* parent);

    // left = main width / 2 - own width / 2, top likewise; the window that
    // moves is the frame's sub-window when the window sits in one.
    void centreOnMainWindow();
    // The name of the profile in use as the database object keeps it.
    QString profileName() const;
    // Closes the window (and its sub-window); it is deleted when closed.
    void closeWindow();
    void btnHelp_Click();

    QPushButton* makeButton(const char* name, const char* caption);
    // Lays the window out: `body` (the controls, with their own layout)
    // above the row of `buttons`. The body scrolls when the window is
    // smaller than it needs; the buttons always stay in view.
    void placeBody(QWidget* body, QBoxLayout* buttons);

    CBrandvaleServer& bvs;
    const PlatformServices& m_platform;
    QWidget* m_mainWindow;

private:
    HelpHandler m_help;
};

} // namespace tarn
