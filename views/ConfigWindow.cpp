#include "views/ConfigWindow.h"

#include "views/ConfigValues.h"
#include "data/CBrandvaleServer.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "windows/HelpKey.h"
#include "windows/MainWindow.h"
#include "windows/ScrollBody.h"

#include <QBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>

namespace tarn {

ConfigWindow::ConfigWindow(MainWindow& main, QWidget* parent)
    : QWidget(parent), m_main(main), bvs(main.server()), m_platform(main.platform())
{
    setAttribute(Qt::WA_DeleteOnClose);
    addHelpKey(this, [this] { btnHelp_Click(); });
}

void ConfigWindow::centreOnMainWindow()
{
    QWidget* target = this;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        target = sub;
    if (!target->isVisible())
        target->adjustSize();
    const QWidget* frame = m_main.asWidget();
    if (frame == nullptr)
        return;
    target->move(frame->width() / 2 - target->width() / 2, frame->height() / 2 - target->height() / 2);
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
    m_main.ShowHelp(helpTopic());
}

void ConfigWindow::showErrorReport(const QString& caption, long number, const QString& description, bool clearStatus)
{
    if (clearStatus) {
        m_main.setStatusLabelBold(false);
        m_main.setStatusLabel(QString());
        m_main.restoreCursor();
    }
    m_platform.prompt->message(config::errorReportText(caption, number, description), MsgIcon::Exclamation,
                               MsgButtons::Ok, applicationTitle());
}

QPushButton* ConfigWindow::makeButton(const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, this);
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
