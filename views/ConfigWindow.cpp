/*
 * Carries the behaviour that configuration windows inherit. The window may stand alone or sit in a
 * QMdiSubWindow, so centring and closing look at the parent on each call and act on the sub-window
 * if there is one. A derived class builds its controls and passes them to placeBody once, as that
 * sets the window's layout.
 */
#include "views/ConfigWindow.h"

#include "data/CBrandvaleServer.h"
#include "windows/HelpKey.h"

#include "windows/ScrollBody.h"

#include <QBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>

namespace tarn {

ConfigWindow::ConfigWindow(CBrandvaleServer& server, const PlatformServices& platform, QWidget* mainWindow, QWidget* parent)
    : QWidget(parent), bvs(server), m_platform(platform), m_mainWindow(mainWindow)
{
    // Closing destroys the object, so no pointer to the window may be used after closeWindow has
    // taken effect.
    setAttribute(Qt::WA_DeleteOnClose);
    addHelpKey(this, [this] { btnHelp_Click(); });
}

void ConfigWindow::centreOnMainWindow()
{
    QWidget* target = this;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        target = sub;
    // Before the first show the size is not settled yet; it is fitted here because the position is
    // computed from it.
    if (!target->isVisible())
        target->adjustSize();
    if (m_mainWindow == nullptr)
        return;
    target->move(m_mainWindow->width() / 2 - target->width() / 2, m_mainWindow->height() / 2 - target->height() / 2);
}

QString ConfigWindow::profileName() const
{
    return bvs.db().ProfileName;
}

void ConfigWindow::closeWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void ConfigWindow::btnHelp_Click()
{
    // Calling an empty std::function would throw, so a window without a handler must be caught
    // here.
    if (m_help)
        m_help(helpTopic());
}

QPushButton* ConfigWindow::makeButton(const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

void ConfigWindow::placeBody(QWidget* body, QBoxLayout* buttons)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScrollBody(body, this), 1);
    // The button row takes over the body's side and bottom margins, so the buttons line up with
    // the controls above.
    const QMargins margins = body->layout() ? body->layout()->contentsMargins() : QMargins();
    buttons->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
    layout->addLayout(buttons);
}

} // namespace tarn
