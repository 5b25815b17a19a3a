// The main window's toolbar, status area and status bar, and the two blink
// timers' ticks.
#include "shell/BrandvaleForm.h"
#include "data/CBrandvaleServer.h"
#include "platform/Clock.h"
#include "platform/PlatformServices.h"
#include "shell/ImageList.h"
#include "shell/StatusPanel.h"
#include "windows/Pictures.h"
#include "windows/ReadableColour.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace tarn {

namespace {

// A null caption makes buildToolbar() add a separator, a null toolTip leaves the tip QAction
// derives from its text, and picture 0 means that no icon is set.
struct ButtonSpec {
    const char* caption;
    const char* toolTip;
    int picture;
};

// Buttons 1, 3 and 5 are separators.
const ButtonSpec Buttons[BrandvaleForm::ButtonCount + 1] = {
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {"Events", "Review Events", picture::Events},
    {nullptr, nullptr, 0},
    {"Test DB", "Test Database Connection", picture::TestDatabase},
    {nullptr, nullptr, 0},
    {"Con A", nullptr, picture::Normal},
    {"Con B", nullptr, picture::Normal},
    {"Con C", nullptr, picture::Normal},
    {"Con D", nullptr, picture::Normal},
    {"Con E", nullptr, picture::Normal},
    {"Con F", nullptr, picture::Normal},
};

} // namespace

void BrandvaleForm::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));

    for (int i = 1; i <= ButtonCount; ++i) {
        const ButtonSpec& button = Buttons[i];
        QAction* action = nullptr;
        if (!button.caption) {
            action = m_toolbar->addSeparator();
        } else {
            action = m_toolbar->addAction(QString::fromLatin1(button.caption));
            if (button.toolTip)
                action->setToolTip(QString::fromLatin1(button.toolTip));
            connect(action, &QAction::triggered, this, [this, i] { Toolbar1_ButtonClick(i); });
        }
        action->setObjectName(QStringLiteral("Button%1").arg(i));
        m_buttons[size_t(i)] = action;
        if (button.picture)
            setButtonPicture(i, button.picture);
        if (i >= FirstConnectionButton) {
            action->setCheckable(true);
            action->setVisible(false); // shown by PopulateMenu for each profile
        }
    }

    // Frame1: the network-lost picture and the profile name, on a row of
    // their own below the buttons, so that six connection buttons never push
    // them into the toolbar's overflow.
    addToolBarBreak();
    QToolBar* statusRow = addToolBar(QStringLiteral("StatusArea"));
    statusRow->setObjectName(QStringLiteral("StatusArea"));
    statusRow->setMovable(false);
    statusRow->setFloatable(false);
    m_frame = new QFrame(statusRow);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    auto* layout = new QHBoxLayout(m_frame);
    layout->setContentsMargins(4, 0, 4, 0);
    m_image1 = new QLabel(m_frame);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setPixmap(m_images->pixmap(picture::NetworkLost, 24));
    m_image1->setFixedSize(24, 24);
    m_image1->hide();
    m_label1 = new QLabel(tr("     NO Tarnwick Database."), m_frame);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setMinimumWidth(220);
    layout->addWidget(m_image1);
    layout->addWidget(m_label1, 1);
    statusRow->addWidget(m_frame);
    setStatusLabelBold(true);
}

// Panels 1 to 4 are StatusPanel objects kept in m_panels; 5 and 6 are plain labels for the time
// and the date. All are permanent widgets, which a temporary status bar message does not cover.
void BrandvaleForm::buildStatusArea()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    // Entry 0 only fills its place, so that designTexts[i] belongs to panel i.
    static const char* const designTexts[] = {"", "ALARM!", "FLOW", "TROUBLE!", "Zone Disabled"};
    for (int i = 1; i <= 4; ++i) {
        auto* panel = new StatusPanel(*m_images, bar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setText(QString::fromLatin1(designTexts[i]));
        panel->reserveFor(QString::fromLatin1(designTexts[i]));
        bar->addPermanentWidget(panel);
        m_panels[size_t(i)] = panel;
    }
    // "ALARM!" white on red, "TROUBLE!" black on gold, large and bold.
    m_panels[1]->setAlertColours(colour::readableOn(QColor(255, 0, 0), {QColor(Qt::white)}), Qt::white);
    m_panels[3]->setAlertColours(QColor(223, 193, 28), Qt::black);
    m_timePanel = new QLabel(bar);
    m_timePanel->setObjectName(QStringLiteral("Panel5"));
    m_timePanel->setMinimumWidth(70);
    m_timePanel->setAlignment(Qt::AlignCenter);
    bar->addPermanentWidget(m_timePanel);
    m_datePanel = new QLabel(bar);
    m_datePanel->setObjectName(QStringLiteral("Panel6"));
    m_datePanel->setMinimumWidth(80);
    m_datePanel->setAlignment(Qt::AlignCenter);
    bar->addPermanentWidget(m_datePanel);

    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("ClockTimer"));
    m_clockTimer->setInterval(1000);
    connect(m_clockTimer, &QTimer::timeout, this, &BrandvaleForm::RefreshClock);
    m_clockTimer->start();
    // The timer first fires after a full second, so the labels are filled once here; both must
    // have been created by now.
    RefreshClock();
}

// Uses the platform's clock when one is supplied and the system time otherwise. AP in the format
// selects 12-hour time, so 15:07 on 4 March 2021 reads "3:07 PM" and "3/4/2021".
void BrandvaleForm::RefreshClock()
{
    const QDateTime now = m_platform.clock ? m_platform.clock->now() : QDateTime::currentDateTime();
    m_timePanel->setText(now.toString(QStringLiteral("h:mm AP")));
    m_datePanel->setText(now.toString(QStringLiteral("M/d/yyyy")));
}

// Null outside 1 to 4, so the labels numbered 5 and 6 are not reached this way. panelText() and
// panelPicture() turn the null into an empty answer, lightPanel() and darkPanel() into a Failure.
StatusPanel* BrandvaleForm::statusPanel(int index) const
{
    return index >= 1 && index <= 4 ? m_panels[size_t(index)] : nullptr;
}

QString BrandvaleForm::panelText(int index) const
{
    if (index == 5)
        return m_timePanel->text();
    if (index == 6)
        return m_datePanel->text();
    const StatusPanel* panel = statusPanel(index);
    return panel ? panel->text() : QString();
}

int BrandvaleForm::panelPicture(int index) const
{
    const StatusPanel* panel = statusPanel(index);
    return panel ? panel->picture() : 0;
}

void BrandvaleForm::lightPanel(int index, int picture, const QString& text)
{
    StatusPanel* panel = statusPanel(index);
    if (!panel)
        throw Failure(err::SubscriptRange, tr("Index out of bounds"));
    if (panel->picture() == picture && panel->text() == text)
        return; // a flood lights the same panel again and again
    panel->setPicture(picture);
    panel->setText(text);
}

void BrandvaleForm::darkPanel(int index)
{
    StatusPanel* panel = statusPanel(index);
    if (!panel)
        throw Failure(err::SubscriptRange, tr("Index out of bounds"));
    panel->clear();
}

// Panels 1 to 4 are the event pipeline's indicators: it says which are lit,
// the status bar shows each with its picture and text.
void BrandvaleForm::showIndicator(Indicator panel, bool lit)
{
    const int index = int(panel);
    if (!lit) {
        darkPanel(index);
        return;
    }
    switch (panel) {
    case Indicator::Alarm: lightPanel(index, picture::AlarmBlink, tr("ALARM!")); break;
    case Indicator::Flow: lightPanel(index, picture::Flow, tr("FLOW")); break;
    case Indicator::Trouble: lightPanel(index, picture::Trouble, tr("TROUBLE!")); break;
    case Indicator::Disabled: lightPanel(index, picture::Disabled, tr("Zone Disabled")); break;
    }
}

// The indicators go out in the pipeline, so that the next event starts from
// what the operator sees.
void BrandvaleForm::ClearStatusBar()
{
    if (m_pipeline)
        m_pipeline->putOutAll();
    for (int i = 1; i <= 4; ++i)
        m_panels[size_t(i)]->clear();
}

QAction* BrandvaleForm::toolbarButton(int index) const
{
    return index >= 1 && index <= ButtonCount ? m_buttons[size_t(index)] : nullptr;
}

// Looks at the last button alone, which is enough as long as connection buttons are shown from the
// first onwards without gaps. QAction's visibility is its own property and does not depend on the
// window being on screen.
bool BrandvaleForm::connectionButtonsFull() const
{
    return m_buttons[ButtonCount]->isVisible();
}

int BrandvaleForm::buttonPicture(int index) const
{
    return index >= 1 && index <= ButtonCount ? m_buttonPictures[size_t(index)] : 0;
}

void BrandvaleForm::setButtonPicture(int index, int picture)
{
    if (index < 1 || index > ButtonCount)
        throw Failure(err::SubscriptRange, tr("Index out of bounds"));
    m_buttonPictures[size_t(index)] = picture;
    QAction* action = m_buttons[size_t(index)];
    action->setIcon(m_images->icon(picture));
    action->setProperty("picture", picture);
}

// Connection buttons with an alarm (8) or a trouble (9) blink with their
// partner pictures 12 and 13; the others are left alone.
void BrandvaleForm::BlinkTimer_Timer()
{
    if (m_inBlinkTick)
        return;
    m_inBlinkTick = true;
    // Connection k sits on button k + 5, so connection 1 is button 6 and connection 6 is button
    // 11. The second test stops the loop at the last button if there are more entries than
    // buttons.
    for (int k = 1; k <= connectionEntryCount() && k + 5 <= ButtonCount; ++k) {
        const int b = k + 5;
        // The else matters: with two separate ifs an Alarm picture would become AlarmBlink and
        // turn straight back within the same tick, and the button would never seem to blink.
        if (buttonPicture(b) == picture::Alarm)
            setButtonPicture(b, picture::AlarmBlink);
        else if (buttonPicture(b) == picture::AlarmBlink)
            setButtonPicture(b, picture::Alarm);
        if (buttonPicture(b) == picture::Trouble)
            setButtonPicture(b, picture::TroubleBlink);
        else if (buttonPicture(b) == picture::TroubleBlink)
            setButtonPicture(b, picture::Trouble);
    }
    m_inBlinkTick = false;
}

// While the network is down the picture and "   Network Disconnected!"
// come and go together.
void BrandvaleForm::BlinkTimer2_Timer()
{
    if (m_inBlink2Tick || !m_bvs || m_bvs->NetworkAlive)
        return;
    m_inBlink2Tick = true;
    if (m_image1->isHidden()) {
        m_image1->show();
        m_label1->setText(tr("   Network Disconnected!"));
    } else {
        m_image1->hide();
        m_label1->clear();
    }
    m_inBlink2Tick = false;
}

} // namespace tarn
