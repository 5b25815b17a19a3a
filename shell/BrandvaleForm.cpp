#include "shell/BrandvaleForm.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "shell/ImageList.h"
#include "shell/StatusPanel.h"
#include "shell/Twips.h"
#include "shell/frmSplash.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {
constexpr int BlinkInterval = 400;
// Default position and size of the main window, and its smallest size (twips).
constexpr double DefaultLeft = 1000, DefaultTop = 705, DefaultWidth = 10110, DefaultHeight = 8400;
constexpr double MinimumWidth = 9650, MinimumHeight = 7700;
}

BrandvaleForm::BrandvaleForm(PlatformServices& platform, QWidget* parent)
    : QMainWindow(parent), m_platform(platform), m_images(new ImageList(this))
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
    if (BlinkTimer)
        BlinkTimer->stop();
    if (BlinkTimer2)
        BlinkTimer2->stop();
    bvs.reset();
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
        LinesPerPage = 70;
        VisibleRows = 21;
        PrintBuffer.clear();
        NewEventCount = 0;
        PrintSelected = false;
        ChineseDescriptions = false;

        placeWindow();

        const SettingsStore& settings = *m_platform.settings;
        PrinterFont = settings.read(QStringLiteral("Settings"), QStringLiteral("PrinterFont"), QStringLiteral("Courier"));
        // A half goes to the even neighbour.
        PrinterSize = qint16(toWhole(settingNumber(QStringLiteral("Settings"), QStringLiteral("PrinterSize"), 8), -32768, 32767));
        PrinterBold = settings.readBool(QStringLiteral("Settings"), QStringLiteral("PrinterBold"), false);
        PrinterItalic = settings.readBool(QStringLiteral("Settings"), QStringLiteral("PrinterItalic"), false);

        ClearStatusBar();

        bvs = std::make_unique<CBrandvaleServer>(*this, m_platform);
        if (bvs->mustQuit()) {
            m_mustQuit = true;
            return;
        }

        BlinkTimer = std::make_unique<QTimer>();
        BlinkTimer->setObjectName(QStringLiteral("BlinkTimer"));
        BlinkTimer->setInterval(BlinkInterval);
        connect(BlinkTimer.get(), &QTimer::timeout, this, &BrandvaleForm::BlinkTimer_Timer);
        BlinkTimer2 = std::make_unique<QTimer>();
        BlinkTimer2->setObjectName(QStringLiteral("BlinkTimer2"));
        BlinkTimer2->setInterval(BlinkInterval);
        connect(BlinkTimer2.get(), &QTimer::timeout, this, &BrandvaleForm::BlinkTimer2_Timer);

        Change_TitleBar();
        PopulateMenu();

        LivePrintEnabled = settings.readBool(QStringLiteral("LivePrint"), QStringLiteral("Enabled"), false);
        m_chkLivePrint->setChecked(LivePrintEnabled);
        SoundsEnabled = settings.readBool(QStringLiteral("Sounds"), QStringLiteral("Enabled"), false);
        m_chkEventSounds->setChecked(SoundsEnabled);

        AlarmPath = settings.read(QStringLiteral("Sounds"), QStringLiteral("AlarmPath"),
                                  m_platform.programFolder + QStringLiteral("/sounds/alarm.wav"));
        TroublePath = settings.read(QStringLiteral("Sounds"), QStringLiteral("TroublePath"),
                                    m_platform.programFolder + QStringLiteral("/sounds/trouble.wav"));
        DotMatrix = settings.readBool(QStringLiteral("Printer"), QStringLiteral("DotMatrix"), false);
        PrinterName = settings.read(QStringLiteral("Printer"), QStringLiteral("Printer"));
        LiveLineCount = 0;
        if (LivePrintEnabled)
            chooseLivePrinter();

        if (!bvs->Database)
            throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        bvs->InitializeZoneName();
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

    if (BlinkTimer)
        BlinkTimer->stop();
    if (BlinkTimer2)
        BlinkTimer2->stop();
    BlinkTimer.reset();
    BlinkTimer2.reset();
    bvs.reset();
    m_clockTimer->stop();

    m_mdi->closeAllSubWindows();
    const auto windows = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : windows)
        if (w->isWindow() && w->isVisible())
            w->close();
    event->accept();
}

CBVDatabase& BrandvaleForm::database() const
{
    if (!bvs || !bvs->Database)
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *bvs->Database;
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

void BrandvaleForm::startNetworkBlink()
{
    if (BlinkTimer2)
        BlinkTimer2->start();
}

void BrandvaleForm::stopNetworkBlink()
{
    if (BlinkTimer2)
        BlinkTimer2->stop();
}

void BrandvaleForm::startButtonBlink()
{
    if (BlinkTimer)
        BlinkTimer->start();
}

void BrandvaleForm::stopButtonBlink()
{
    if (BlinkTimer)
        BlinkTimer->stop();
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
    NewEventCount = std::max(count, 0);
}

void BrandvaleForm::advanceEvent()
{
    if (m_currentEvents) {
        m_currentEvents->Advance_Event();
        return;
    }
    // The user closed the window: open it again. Its opening loads the newest
    // rows itself and treats the handed-over ones among them as new.
    const int handed = NewEventCount;
    NewEventCount = 0;
    openCurrentEvents(handed);
    NewEventCount = handed;
}

} // namespace tarn
