#include "shell/BrandvaleForm.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "live/CurrentEventsModel.h"
#include "live/frmCurrentEvents.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "shell/ImageList.h"
#include "shell/LivePrinter.h"
#include "shell/RightClickMenu.h"
#include "shell/StatusPanel.h"
#include "shell/frmSplash.h"
#include "windows/Pictures.h"
#include "windows/Twips.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {
constexpr int BlinkInterval = 400;
// Default position and size of the main window, and its smallest size (twips).
constexpr double DefaultLeft = 1000, DefaultTop = 705, DefaultWidth = 10110, DefaultHeight = 8400;
constexpr double MinimumWidth = 9650, MinimumHeight = 7700;
} // namespace

BrandvaleForm::BrandvaleForm(PlatformServices& platform, QWidget* parent)
    : QMainWindow(parent), m_platform(platform), m_livePrinter(std::make_unique<LivePrinter>(*this)),
      m_images(new ImageList(this))
{
    setObjectName(QStringLiteral("BrandvaleForm"));
    setWindowTitle(QStringLiteral("Tarnwick Remote v1.0"));
    buildControls();
    startUp();
}

BrandvaleForm::~BrandvaleForm()
{
    // Child windows read this window's fields: let them go while it is whole.
    if (m_mdi)
        for (QMdiSubWindow* w : m_mdi->subWindowList())
            delete w;
    if (m_blinkTimer)
        m_blinkTimer->stop();
    if (m_blinkTimer2)
        m_blinkTimer2->stop();
    m_bvs.reset();
}

void BrandvaleForm::buildControls()
{
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(m_mdi);
    buildToolbar();
    buildStatusArea();
    buildMenus();
    wireLivePrinting();
    wireRightClick();
    setMinimumSize(twips::toPixelsAtLeast(MinimumWidth, twips::dpiX(this)),
                   twips::toPixelsAtLeast(MinimumHeight, twips::dpiY(this)));
}

// Start-up: every step that fails ends start-up in the common error box;
// the window is shown all the same so that the user can work or close it.
void BrandvaleForm::startUp()
{
    auto splash = std::make_unique<frmSplash>();
    splash->show();
    splash->repaint();

    ProcedureNumber = ProcStartUp;
    bool started = false;
    try {
        m_state.setVisibleRows(21);
        m_state.setNewEventCount(0);
        m_state.setPrintSelected(false);
        m_state.clearCustomer();

        placeWindow();

        const SettingsStore& settings = *m_platform.settings;
        m_state.loadPrinterFont(settings);

        ClearStatusBar();

        m_bvs = std::make_unique<CBrandvaleServer>(*this, m_platform);
        if (m_bvs->mustQuit()) {
            m_mustQuit = true;
            return;
        }

        m_blinkTimer = std::make_unique<QTimer>();
        m_blinkTimer->setObjectName(QStringLiteral("BlinkTimer"));
        m_blinkTimer->setInterval(BlinkInterval);
        connect(m_blinkTimer.get(), &QTimer::timeout, this, &BrandvaleForm::BlinkTimer_Timer);
        m_blinkTimer2 = std::make_unique<QTimer>();
        m_blinkTimer2->setObjectName(QStringLiteral("BlinkTimer2"));
        m_blinkTimer2->setInterval(BlinkInterval);
        connect(m_blinkTimer2.get(), &QTimer::timeout, this, &BrandvaleForm::BlinkTimer2_Timer);

        Change_TitleBar();
        PopulateMenu();

        m_state.loadSwitches(settings, m_platform.programFolder);
        m_chkLivePrint->setChecked(m_state.LivePrintEnabled());
        m_chkEventSounds->setChecked(m_state.SoundsEnabled());
        if (m_state.LivePrintEnabled()) {
            updatePrintBufferItem();
            m_livePrinter->chooseLivePrinter();
        }

        if (!m_bvs->Database)
            throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        m_bvs->InitializeZoneName();
        started = true;
    } catch (const Failure& f) {
        ShowCommonError(f.number(), f.description());
    }

    show();
    if (started)
        runCommand(ProcStartUp, [this] { openCurrentEvents(); });
    splash->close();
}

double BrandvaleForm::settingNumber(const QString& section, const QString& key, double defaultValue) const
{
    return m_platform.settings->readNumber(section, key, defaultValue);
}

void BrandvaleForm::placeWindow()
{
    const QString s = QStringLiteral("Settings");
    const double left = settingNumber(s, QStringLiteral("MainLeft"), DefaultLeft);
    const double top = settingNumber(s, QStringLiteral("MainTop"), DefaultTop);
    const double width = settingNumber(s, QStringLiteral("MainWidth"), DefaultWidth);
    const double height = settingNumber(s, QStringLiteral("MainHeight"), DefaultHeight);
    move(twips::xToPixels(left, this), twips::yToPixels(top, this));
    resize(twips::xToPixels(width, this), twips::yToPixels(height, this));
}

void BrandvaleForm::saveWindowPosition()
{
    SettingsStore& settings = *m_platform.settings;
    const QString s = QStringLiteral("Settings");
    settings.write(s, QStringLiteral("MainLeft"), twips::text(twips::xFromPixels(x(), this)));
    settings.write(s, QStringLiteral("MainTop"), twips::text(twips::yFromPixels(y(), this)));
    settings.write(s, QStringLiteral("MainWidth"), twips::text(twips::xFromPixels(width(), this)));
    settings.write(s, QStringLiteral("MainHeight"), twips::text(twips::yFromPixels(height(), this)));
}

void BrandvaleForm::closeEvent(QCloseEvent* event)
{
    if (m_closed || m_mustQuit) {
        event->accept();
        return;
    }
    m_closed = true;
    if (!isMinimized()) {
        runCommand(ProcStartUp, [this] { saveWindowPosition(); });
    }

    if (m_blinkTimer)
        m_blinkTimer->stop();
    if (m_blinkTimer2)
        m_blinkTimer2->stop();
    m_blinkTimer.reset();
    m_blinkTimer2.reset();
    m_bvs.reset();
    m_clockTimer->stop();

    m_mdi->closeAllSubWindows();
    const auto windows = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : windows)
        if (w->isWindow() && w->isVisible())
            w->close();
    event->accept();
}

CBrandvaleServer& BrandvaleForm::server() const
{
    if (!m_bvs)
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *m_bvs;
}

CBVDatabase* BrandvaleForm::databaseIfAny() const
{
    return m_bvs ? m_bvs->Database.get() : nullptr;
}

CBVDatabase& BrandvaleForm::database() const
{
    if (!m_bvs || !m_bvs->Database)
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *m_bvs->Database;
}

void BrandvaleForm::ShowCommonError(long number, const QString& description)
{
    restoreCursor();
    m_label1->clear();
    setStatusLabelBold(false);
    if (number == err::ObjectNotSet) {
        m_platform.prompt->message(QStringLiteral("There is an error with Console Communciations!\nError #91 Procedure# ")
                                       + QString::number(ProcedureNumber),
                                   MsgIcon::None, MsgButtons::Ok, applicationTitle());
        return;
    }
    m_platform.prompt->message(QStringLiteral("There was an Error with Tarnwick Main!\nError# ") + QString::number(number)
                                   + QStringLiteral(" Procedure# ") + QString::number(ProcedureNumber)
                                   + QStringLiteral("  ") + description,
                               MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
}

frmCurrentEvents* BrandvaleForm::currentEvents() const
{
    return m_currentEvents.data();
}

frmCurrentEvents* BrandvaleForm::openCurrentEvents(int handedOver)
{
    if (m_currentEvents) {
        m_mdi->setActiveSubWindow(m_currentEvents);
        return m_currentEvents;
    }
    auto* window = new frmCurrentEvents(*this);
    m_currentEvents = window;
    m_mdi->addSubWindow(window);
    window->Form_Load(handedOver);
    return window;
}

// ---- ShellHooks -----------------------------------------------------------------------

void BrandvaleForm::setStatusLabel(const QString& text)
{
    m_label1->setText(text);
}

void BrandvaleForm::setStatusLabelBold(bool bold)
{
    QFont f = m_label1->font();
    f.setBold(bold);
    m_label1->setFont(f);
}

void BrandvaleForm::setNetworkImageVisible(bool visible)
{
    m_image1->setVisible(visible);
}

void BrandvaleForm::restoreCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    unsetCursor();
}

void BrandvaleForm::reportNetwork(bool alive, const QString& profileName)
{
    if (alive) {
        if (m_blinkTimer2)
            m_blinkTimer2->stop();
        setStatusLabel(profileName);
        setNetworkImageVisible(false);
    } else if (m_blinkTimer2) {
        m_blinkTimer2->start();
    }
}

void BrandvaleForm::reportProfileStatus(int slot, ProfileStatus status)
{
    switch (status) {
    case ProfileStatus::Unreachable:
        if (connectionPicture(slot) != picture::Unreachable)
            setConnectionPicture(slot, picture::Unreachable);
        break;
    case ProfileStatus::Reachable:
        if (connectionPicture(slot) == picture::Unreachable)
            setConnectionPicture(slot, picture::Normal);
        break;
    case ProfileStatus::Alarm:
        setConnectionPicture(slot, picture::Alarm);
        if (m_blinkTimer)
            m_blinkTimer->start();
        break;
    case ProfileStatus::Trouble:
        setConnectionPicture(slot, picture::Trouble);
        if (m_blinkTimer)
            m_blinkTimer->start();
        break;
    case ProfileStatus::Normal:
        setConnectionPicture(slot, picture::Normal);
        if (m_blinkTimer)
            m_blinkTimer->stop();
        break;
    }
    emit profileStatusReported(slot, status);
}

int BrandvaleForm::connectionPicture(int slot) const
{
    return buttonPicture(slot + 5);
}

void BrandvaleForm::setConnectionPicture(int slot, int picture)
{
    setButtonPicture(slot + 5, picture);
}

void BrandvaleForm::setNewEventCount(int count)
{
    m_state.setNewEventCount(count);
}

void BrandvaleForm::advanceEvent()
{
    const int handed = m_state.NewEventCount();
    if (m_currentEvents) {
        m_currentEvents->Advance_Event();
        emit newEventsShown(handed);
        return;
    }
    // The user closed the window: open it again. Its opening loads the newest
    // rows itself and treats the handed-over ones among them as new.
    m_state.setNewEventCount(0);
    openCurrentEvents(handed);
    m_state.setNewEventCount(handed);
    emit newEventsShown(handed);
}

void BrandvaleForm::installationRead()
{
    try {
        Change_TitleBar();
        m_bvs->InitializeZoneName();
    } catch (const Failure& f) {
        // Shown in the title without the installation; the poll goes on.
        m_platform.prompt->notify(QStringLiteral("There was an Error with Tarnwick Remote!\r\nError# %1  %2").arg(f.number()).arg(f.description()),
                                  MsgIcon::Exclamation);
    }
    // The list's zone names follow.
    if (m_currentEvents && m_currentEvents->model() && m_currentEvents->model()->heldCount() > 0)
        reloadCurrentEvents();
}

void BrandvaleForm::reloadCurrentEvents()
{
    frmCurrentEvents* window = m_currentEvents.data();
    if (!window)
        return;
    window->InitializeVaribles();
    window->clearList();
    window->Reloading = true;
    window->Advance_Event();
    window->Reloading = false;
}

// ---- right-click menu -------------------------------------------------------------------

void BrandvaleForm::wireRightClick()
{
    m_rightClick = std::make_unique<RightClickMenu>(*this, *m_livePrinter, this);
    QMenu* menu = m_rightClick->menu();
    connect(menu->findChild<QAction*>(QStringLiteral("Copy")), &QAction::triggered, this, &BrandvaleForm::Copy_Click);
    connect(menu->findChild<QAction*>(QStringLiteral("Print")), &QAction::triggered, this, &BrandvaleForm::Print_Click);
    registerPopupList(QStringLiteral("CurrentEvents"), [this]() -> QAbstractItemView* {
        return m_currentEvents ? m_currentEvents->list() : nullptr;
    });
}

QMenu* BrandvaleForm::rightClickMenu() const
{
    return m_rightClick->menu();
}

void BrandvaleForm::registerPopupList(const QString& source, ListProvider provider)
{
    m_rightClick->registerPopupList(source, std::move(provider));
}

QAbstractItemView* BrandvaleForm::popupList() const
{
    return m_rightClick->popupList();
}

frmSelectPrinter* BrandvaleForm::selectPrinter() const
{
    return m_rightClick->selectPrinter();
}

void BrandvaleForm::Copy_Click()
{
    runCommand(ProcMenuCommand, [&] { m_rightClick->copySelection(); });
}

void BrandvaleForm::Print_Click()
{
    m_rightClick->Print_Click();
}

} // namespace tarn
