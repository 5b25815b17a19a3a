/*
 * Gives derived dialogs a common frame: the main window as parent when none is passed, named child
 * controls, and one help path in which F1 and btnHelp_Click both reach the handler.
 */
#include "dialogs/SettingsDialog.h"
#include "windows/HelpKey.h"
#include "windows/MainWindow.h"
#include "windows/WindowPlacement.h"

#include <QLabel>
#include <QPushButton>

namespace tarn {

SettingsDialog::SettingsDialog(MainWindow& main, const char* name, const QString& caption, QWidget* parent)
    : QDialog(parent ? parent : main.asWidget()), m_main(main)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    addHelpKey(this, [this] { btnHelp_Click(); });
}

void SettingsDialog::btnHelp_Click()
{
    if (m_help)
        m_help(helpTopic());
}

void SettingsDialog::centreOnMainWindow()
{
    centreOn(*this, m_main.asWidget());
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    // Centring waits for the first show, when the derived constructor has run; m_placed then lets
    // later shows keep the dialog's position.
    if (!m_placed) {
        m_placed = true;
        centreOnMainWindow();
    }
    QDialog::showEvent(event);
}

QPushButton* SettingsDialog::makeButton(const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, Enter pressed in a field does not click this button.
    button->setAutoDefault(false);
    return button;
}

QLabel* SettingsDialog::makeLabel(const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace tarn
