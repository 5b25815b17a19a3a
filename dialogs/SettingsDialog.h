#pragma once
// What the settings dialogs of the File and Connections menus share: the
// main window they belong to, centring on it when first shown, the Help
// button's topic (also shown by F1), and the controls' names.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace tarn {

class MainWindow;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    using HelpHandler = std::function<void(int topic)>;

    // The help file's topic of this dialog, and what Help and F1 do with it
    // (nothing without a handler).
    virtual int helpTopic() const = 0;
    void setHelpHandler(HelpHandler handler) { m_help = std::move(handler); }
    void btnHelp_Click();

protected:
    SettingsDialog(MainWindow& main, const char* name, const QString& caption, QWidget* parent);

    // The dialog's centre on the centre of the main window.
    void centreOnMainWindow();
    void showEvent(QShowEvent* event) override;

    QPushButton* makeButton(const char* name, const QString& caption);
    QLabel* makeLabel(const char* name, const QString& caption);

    MainWindow& m_main;

private:
    HelpHandler m_help;
    bool m_placed = false;
};

} // namespace tarn
