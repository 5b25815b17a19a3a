#include "shell/BrandvaleForm.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "watch/forward/Forwarding.h"
#include "live/CurrentEventsModel.h"
#include "live/frmCurrentEvents.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "platform/StoredValues.h"
#include "windows/frmLoadingEvents.h"
#include "shell/ImageList.h"
#include "shell/LivePrinter.h"
#include "shell/LivePrinterPort.h"
#include "shell/OperatorAccess.h"
#include "shell/RightClickMenu.h"
#include "shell/StatusPanel.h"
#include "shell/frmSplash.h"
#include "windows/Pictures.h"
#include "windows/StoredPlacement.h"
#include "windows/Twips.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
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
// Milliseconds; both blink timers use it.
constexpr int BlinkInterval = 400;
// Stored position and size of the main window, their defaults, and its
// smallest size (twips).
const char* const PositionKeys[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};
// In the order of PositionKeys: left, top, width, height. At 96 dots per inch a pixel is 15 twips,
// so the default size is 674 by 560 pixels.
constexpr double PositionDefaults[] = {1000, 705, 10110, 8400};
constexpr double MinimumWidth = 9650, MinimumHeight = 7700;
} // namespace

BrandvaleForm::BrandvaleForm(PlatformServices& platform, QWidget* parent)
    : QMainWindow(parent), m_platform(platform), m_livePrinter(std::make_unique<LivePrinter>(*this)),
      m_images(new ImageList(this))
{
    setObjectName(QStringLiteral("BrandvaleForm"));
    setWindowTitle(tr("Tarnwick Remote v1.0"));
    buildControls();
}

BrandvaleForm::~BrandvaleForm()
{
    delete m_operatorAccess;
    // Child windows read this window's fields: let them go while it is whole.
    if (m_mdi)
        for (QMdiSubWindow* w : m_mdi->subWindowList())
            delete w;
    if (m_blinkTimer)
        m_blinkTimer->stop();
    if (m_blinkTimer2)
        m_blinkTimer2->stop();
    m_bvs.reset();
    m_forwarding.reset();
}

void BrandvaleForm::buildControls()
{
    m_currentEventsModel = new CurrentEventsModel(this);
    wireEventPipeline();
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(m_mdi);
    buildToolbar();
    buildStatusArea();
    buildMenus();
    m_operatorAccess = new OperatorAccess(*this, *m_mdi);
    wireLivePrinting();
    wireRightClick();
    setMinimumSize(twips::toPixelsAtLeast(MinimumWidth, twips::dpiX(this)),
                   twips::toPixelsAtLeast(MinimumHeight, twips::dpiY(this)));
}

// Start-up never stops at a box: each step that fails is noted and the next
// ones run, so the window, the connection buttons, the Connections menu,
// the poll and live printing all start. What could not be used (stored
// settings, the configuration of the profile in use) is said in one box
// that does not wait, once the current events window is open.
void BrandvaleForm::start()
{
    auto splash = std::make_unique<frmSplash>();
    splash->show();
    splash->repaint();

    ProcedureNumber = ProcStartUp;
    NotesBatch notes(*this);
    StoredValues values(*m_platform.settings);

    m_state.setVisibleRows(21);
    m_state.setNewEventCount(0);
    m_state.setPrintSelected(false);
    m_state.clearCustomer();

    startUpStep([&] { placeWindow(values); });
    startUpStep([&] { m_state.loadPrinterFont(values); });
    startUpStep([&] { ClearStatusBar(); });

    openForwarding();
    m_bvs = std::make_unique<CBrandvaleServer>(*this, m_platform);
    if (m_bvs->mustQuit()) {
        m_mustQuit = true;
        m_notes.clear();
        return;
    }
    if (m_forwarding) {
        m_forwarding->forwarder().attach(*m_bvs);
        m_forwarding->start();
    }

    m_blinkTimer = std::make_unique<QTimer>();
    m_blinkTimer->setObjectName(QStringLiteral("BlinkTimer"));
    m_blinkTimer->setInterval(BlinkInterval);
    connect(m_blinkTimer.get(), &QTimer::timeout, this, &BrandvaleForm::BlinkTimer_Timer);
    m_blinkTimer2 = std::make_unique<QTimer>();
    m_blinkTimer2->setObjectName(QStringLiteral("BlinkTimer2"));
    m_blinkTimer2->setInterval(BlinkInterval);
    connect(m_blinkTimer2.get(), &QTimer::timeout, this, &BrandvaleForm::BlinkTimer2_Timer);

    startUpStep([&] {
        try {
            Change_TitleBar();
        } catch (const Failure& f) {
            if (!m_bvs->Database)
                throw;
            noteConfigurationProblem(f, tr("The title names no installation."));
        }
    });
    startUpStep([&] { PopulateMenu(); });

    startUpStep([&] { m_state.loadSwitches(values, m_platform.programFolder); });
    m_chkLivePrint->setChecked(m_state.LivePrintEnabled());
    m_chkEventSounds->setChecked(m_state.SoundsEnabled());
    if (m_state.LivePrintEnabled()) {
        startUpStep([&] {
            updatePrintBufferItem();
            m_livePrinter->chooseLivePrinter();
        });
    }

    startUpStep([&] {
        if (!m_bvs->Database)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        try {
            m_bvs->InitializeZoneName();
        } catch (const Failure& f) {
            noteConfigurationProblem(f, zoneNamesConsequence());
        }
    });
    noteSettingProblems(values.problems());

    show();
    if (m_bvs->Database)
        startUpStep([&] {
            openCurrentEvents();
            m_pipeline->reload();
        });
    splash->close();
}

// ---- problems met while starting or switching ---------------------------------------------

void BrandvaleForm::showNotes()
{
    if (m_notes.isEmpty())
        return;
    const QString text = m_notes.message(m_platform.settings->filePath());
    // Emptied before the box is asked for, so a failing notify() does not leave the same notes to
    // be shown again with the next ones.
    m_notes.clear();
    try {
        m_platform.prompt->notify(text, MsgIcon::Exclamation, applicationTitle());
    } catch (const std::exception&) {
        // Nothing more can be said.
    }
}

// Inside a batch the sentences wait for its end; outside one they are shown at once.
void BrandvaleForm::noteSettingProblems(const QStringList& sentences)
{
    if (sentences.isEmpty())
        return;
    m_notes.addSettings(sentences);
    if (m_noteBatches == 0)
        showNotes();
}

void BrandvaleForm::noteConfigurationProblem(const Failure& failure, const QString& consequence)
{
    // Uses the lookup that does not throw, since this runs while a failure is being handled;
    // without a database the note carries an empty profile name.
    const CBVDatabase* db = databaseIfAny();
    m_notes.addConfiguration(db ? db->ProfileName : QString(), failure.description(), consequence);
    if (m_noteBatches == 0)
        showNotes();
}

// What the common error box would say, without waiting for its answer.
void BrandvaleForm::noteStartUpFailure(long number, const QString& description)
{
    if (number == err::ObjectNotSet)
        m_notes.add(tr("There is an error with Console Communciations!\nError #91 Procedure# ") + QString::number(ProcedureNumber));
    else
        m_notes.add(tr("There was an Error with Tarnwick Main!\nError# ") + QString::number(number)
                    + tr(" Procedure# ") + QString::number(ProcedureNumber) + QStringLiteral("  ") + description);
    if (m_noteBatches == 0)
        showNotes();
}

// Runs one step and turns its failure into a note, so that the caller goes on with the next step.
// A Failure keeps its own number; other standard exceptions are noted as InvalidProcedureCall with
// their what() text.
template <typename F>
void BrandvaleForm::startUpStep(F&& step)
{
    // Set afresh for each step because the note prints it.
    ProcedureNumber = ProcStartUp;
    try {
        step();
    } catch (const Failure& f) {
        noteStartUpFailure(f.number(), f.description());
    } catch (const std::exception& e) {
        noteStartUpFailure(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what()));
    }
}

// Zone names, then the title. Each failure is said (once, with what is
// shown instead); the other step runs all the same.
void BrandvaleForm::LoadInstallation()
{
    NotesBatch notes(*this);
    try {
        server().InitializeZoneName();
    } catch (const Failure& f) {
        noteConfigurationProblem(f, zoneNamesConsequence());
    }
    try {
        Change_TitleBar();
    } catch (const Failure& f) {
        noteConfigurationProblem(f, tr("The title names no installation."));
    }
}

// After a failed reading of zone names: none at all, or only some.
QString BrandvaleForm::zoneNamesConsequence() const
{
    for (int zone = 1; zone <= 96; ++zone)
        if (m_bvs && !m_bvs->GetZoneName(zone).isEmpty())
            return QString();
    return tr("The zones have no names.");
}

void BrandvaleForm::placeWindow(StoredValues& values)
{
    applyPlacement(*this, readPlacement(values, this, PositionKeys, PositionDefaults));
}

// Writes the four keys that placeWindow() reads through PositionKeys, in twips, so the stored
// values do not depend on the screen's resolution. In Qt, x() and y() include the window frame
// while width() and height() do not.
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
    m_forwarding.reset();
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
        throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
    return *m_bvs;
}

// For callers that can do without a database: null before start() has made the server, after
// closing, and when the server has none.
CBVDatabase* BrandvaleForm::databaseIfAny() const
{
    return m_bvs ? m_bvs->Database.get() : nullptr;
}

CBVDatabase& BrandvaleForm::database() const
{
    if (!m_bvs || !m_bvs->Database)
        throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
    return *m_bvs->Database;
}

void BrandvaleForm::ShowCommonError(long number, const QString& description)
{
    restoreCursor();
    m_label1->clear();
    setStatusLabelBold(false);
    if (number == err::ObjectNotSet) {
        m_platform.prompt->message(tr("There is an error with Console Communciations!\nError #91 Procedure# ")
                                       + QString::number(ProcedureNumber),
                                   MsgIcon::None, MsgButtons::Ok, applicationTitle());
        return;
    }
    m_platform.prompt->message(tr("There was an Error with Tarnwick Main!\nError# ") + QString::number(number)
                                   + tr(" Procedure# ") + QString::number(ProcedureNumber)
                                   + QStringLiteral("  ") + description,
                               MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
}

frmCurrentEvents* BrandvaleForm::currentEvents() const
{
    return m_currentEvents.data();
}

frmCurrentEvents* BrandvaleForm::openCurrentEvents()
{
    if (m_currentEvents) {
        m_mdi->setActiveSubWindow(m_currentEvents);
        return m_currentEvents;
    }
    auto* window = new frmCurrentEvents(*this);
    m_currentEvents = window;
    m_mdi->addSubWindow(window);
    window->Form_Load();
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
    // Override cursors are stacked, one for each set call; the loop takes them all off, however
    // many a failed command left behind.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    unsetCursor();
}

// When the network answers, the blinking stops at once and the label and image are put right. A
// loss just starts the second timer, whose ticks do the rest. The timer is null before start()
// creates it and after closing.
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

// The poll's findings on a profile not in use. Its alarm and trouble stay
// pending until a restore of that profile: an outage shows the unreachable
// picture meanwhile, and the answering share shows them again.
void BrandvaleForm::reportProfileStatus(int slot, ProfileStatus status)
{
    // Slots count from 1 and entry 0 of the array is unused. A slot outside the range changes
    // nothing here, but the signal below is still emitted.
    if (slot >= 1 && slot < int(m_pending.size())) {
        Pending& p = m_pending[size_t(slot)];
        switch (status) {
        case ProfileStatus::Unreachable:
            if (connectionPicture(slot) != picture::Unreachable)
                setConnectionPicture(slot, picture::Unreachable);
            break;
        case ProfileStatus::Reachable:
            // Acts just on the way back from an outage. A share that answered before keeps its
            // picture, so a blinking one is not reset by each poll.
            if (connectionPicture(slot) == picture::Unreachable)
                setConnectionPicture(slot, pendingPicture(slot));
            break;
        case ProfileStatus::Alarm:
            p.alarm = true;
            setConnectionPicture(slot, picture::Alarm);
            break;
        // Example: an alarm is pending and an outage has set the unreachable picture. Trouble then
        // brings the alarm picture back, with both flags set. If the alarm picture or its blink
        // phase is already showing, it is left alone.
        case ProfileStatus::Trouble:
            p.trouble = true;
            // A pending alarm keeps its picture: it is the graver.
            if (!p.alarm || (connectionPicture(slot) != picture::Alarm && connectionPicture(slot) != picture::AlarmBlink))
                setConnectionPicture(slot, p.alarm ? picture::Alarm : picture::Trouble);
            break;
        case ProfileStatus::Normal:
            p = Pending{};
            setConnectionPicture(slot, picture::Normal);
            break;
        }
        updateBlinking();
    }
    emit profileStatusReported(slot, status);
}

// Returns a copy; a slot outside the range counts as having nothing pending.
BrandvaleForm::Pending BrandvaleForm::pending(int slot) const
{
    return slot >= 1 && slot < int(m_pending.size()) ? m_pending[size_t(slot)] : Pending{};
}

int BrandvaleForm::pictureFor(Pending p)
{
    return p.alarm ? picture::Alarm : p.trouble ? picture::Trouble
                                                : picture::Normal;
}

int BrandvaleForm::pendingPicture(int slot) const
{
    return pictureFor(pending(slot));
}

void BrandvaleForm::updateBlinking()
{
    if (!m_blinkTimer)
        return;
    bool any = false;
    for (int b = FirstConnectionButton; b <= ButtonCount && !any; ++b) {
        const int p = buttonPicture(b);
        // Both blink phases count as well; otherwise a check made during one would stop the timer
        // and leave the button in that phase.
        any = p == picture::Alarm || p == picture::AlarmBlink || p == picture::Trouble || p == picture::TroubleBlink;
    }
    // An active timer is not started again, since that would restart its interval and frequent
    // reports could hold off the next blink.
    if (any && !m_blinkTimer->isActive())
        m_blinkTimer->start();
    else if (!any && m_blinkTimer->isActive())
        m_blinkTimer->stop();
}

// Must run before ClearStatusBar(), because it reads the state from the panels. With ALARM!
// showing for slot 2, m_pending[2].alarm becomes true and button 7 gets the alarm picture. Slot 0,
// no profile in use, is ignored, and an unreachable picture stays.
void BrandvaleForm::leaveProfile(int slot)
{
    if (slot < 1 || slot >= int(m_pending.size()))
        return;
    m_pending[size_t(slot)] = statusBarPending();
    if (toolbarButton(5 + slot) && connectionPicture(slot) != picture::Unreachable)
        setConnectionPicture(slot, pendingPicture(slot));
}

BrandvaleForm::Pending BrandvaleForm::statusBarPending() const
{
    return Pending{m_pipeline->isLit(Indicator::Alarm), m_pipeline->isLit(Indicator::Trouble)};
}

void BrandvaleForm::takeProfile(int slot)
{
    if (slot < 1 || slot >= int(m_pending.size()))
        return;
    const Pending p = m_pending[size_t(slot)];
    m_pending[size_t(slot)] = Pending{};
    if (p.alarm)
        m_pipeline->light(Indicator::Alarm);
    if (p.trouble)
        m_pipeline->light(Indicator::Trouble);
}

int BrandvaleForm::connectionPicture(int slot) const
{
    // Connection buttons follow the first five toolbar buttons: slot 1 is button 6.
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

// The event pipeline: made with the main window, it feeds the current events
// model, lights the status bar and hands new events to live printing (the
// desktop notifier takes them too), whether the window is open or not.
void BrandvaleForm::wireEventPipeline()
{
    m_pipeline = new EventPipeline(*this, m_platform, this);
    connect(m_pipeline, &EventPipeline::rowsDropped, m_currentEventsModel, &CurrentEventsModel::forget);
    connect(m_pipeline, &EventPipeline::rowsOfStation, m_currentEventsModel, &CurrentEventsModel::holdStation);
    connect(m_pipeline, &EventPipeline::rowsArrived, this, [this](const std::vector<CurrentEventRow>& rows) {
        m_currentEventsModel->append(rows, m_state.VisibleRows());
    });
    connect(m_pipeline, &EventPipeline::indicatorChanged, this, &BrandvaleForm::showIndicator);
    connect(m_pipeline, &EventPipeline::newEvent, this, &BrandvaleForm::handOn);
    connect(m_pipeline, &EventPipeline::handOverDone, this, [this] { m_livePrinter->port().release(); });
}

bool BrandvaleForm::soundsEnabled() const
{
    return m_state.SoundsEnabled();
}

QString BrandvaleForm::alarmSound() const
{
    return m_state.AlarmPath();
}

QString BrandvaleForm::troubleSound() const
{
    return m_state.TroublePath();
}

int BrandvaleForm::shownRows() const
{
    return std::max<int>(m_state.VisibleRows(), 0);
}

int BrandvaleForm::keptRows() const
{
    return m_currentEventsModel->capacity();
}

void BrandvaleForm::advanceEvent()
{
    const int handed = m_state.NewEventCount();
    m_pipeline->advance(handed);
    emit newEventsShown(handed);
}

// The station's worker has read the installation's configuration (first,
// or after a change): zone names and title follow; a failure is said once.
void BrandvaleForm::installationRead()
{
    LoadInstallation();
    // The list's zone names follow.
    if (m_currentEventsModel->heldCount() > 0)
        reloadCurrentEvents();
}

void BrandvaleForm::reloadCurrentEvents()
{
    m_pipeline->reload(m_state.NewEventCount());
}

// ---- right-click menu -------------------------------------------------------------------

void BrandvaleForm::wireRightClick()
{
    m_rightClick = std::make_unique<RightClickMenu>(*this, *m_livePrinter, this);
    connect(m_rightClick->copyItem(), &QAction::triggered, this, &BrandvaleForm::Copy_Click);
    connect(m_rightClick->printItem(), &QAction::triggered, this, &BrandvaleForm::Print_Click);
    // The window is looked up at each call, not captured, because it can be closed and later
    // replaced by another; null means there is no list at present.
    registerPopupList(QStringLiteral("CurrentEvents"), [this]() -> QAbstractItemView* {
        return m_currentEvents ? m_currentEvents->list() : nullptr;
    });
}

QMenu* BrandvaleForm::rightClickMenu() const
{
    return m_rightClick->menu();
}

void BrandvaleForm::registerPopupList(const QString& source, const ListProvider& provider)
{
    m_rightClick->registerPopupList(source, provider);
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

// ---- waiting for a station ---------------------------------------------------------------

bool BrandvaleForm::waitForStation(const QString& what, const std::function<bool()>& done)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop when the progress window is due.
    QTimer due;
    due.setSingleShot(true);
    due.start(StationWaitShowMs);
    bool cancelled = false;
    QPointer<frmLoadingEvents> progress;
    while (!done() && !cancelled) {
        if (!progress && clock.elapsed() >= StationWaitShowMs) {
            progress = new frmLoadingEvents(*this);
            progress->setAttribute(Qt::WA_DeleteOnClose);
            progress->setObjectName(QStringLiteral("StationWait"));
            progress->setCaption(what);
            progress->setLabel(what + tr("... Please Wait."));
            progress->setMaximum(0); // no count: the bar only moves
            progress->setCancelHandler([&cancelled] { cancelled = true; });
            progress->Form_Load();
            progress->show();
        }
        // Until the window shows, input waits; then it is modal, so input
        // reaches it alone.
        QCoreApplication::processEvents(progress ? QEventLoop::WaitForMoreEvents
                                                 : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    if (progress) {
        progress->setCancelHandler({});
        progress->finish();
    }
    return !cancelled;
}

} // namespace tarn
