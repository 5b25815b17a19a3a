// The main window's menu bar and the commands that are its own.
#include "shell/BrandvaleForm.h"
#include "live/frmCurrentEvents.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "shell/MaskingBackupCommands.h"
#include "shell/MenuCommands.h"
#include "shell/ReportCommands.h"
#include "shell/SetupCommands.h"
#include "shell/ReviewCommands.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace tarn {

namespace {

QMenu* addMenu(QMenuBar* bar, const char* name, const QString& caption)
{
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// An item of a menu. Items whose windows are not part of the program yet
// are created disabled.
QAction* addItem(QMenu* menu, const char* name, const QString& caption, bool enabled = true)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

// Returns the separator's action so that a caller can keep it, as buildMenus does with entry 0 of
// the connection entries.
QAction* addSeparator(QMenu* menu, const char* name)
{
    QAction* action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

void BrandvaleForm::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    QMenu* file = addMenu(bar, "File", tr("&File"));
    auto* maskingBackup = new MaskingBackupCommands(*this);
    m_maskingBackup = maskingBackup;
    connect(addItem(file, "Backup", tr("&Event Data Backup")), &QAction::triggered, this, [this, maskingBackup] {
        runCommand(ProcMenuCommand, [&] {
            if (guardProfileInUse())
                maskingBackup->openBackup();
        });
    });
    m_menuCommands = new MenuCommands(*this);
    QAction* sound = addItem(file, "EventSound", tr("Event &Sound Setup"));
    connect(sound, &QAction::triggered, m_menuCommands, &MenuCommands::openEventSoundSetup);
    m_linePrintingSetup = addItem(file, "LinePrinting", tr("&Live Print Setup"), false);
    addSeparator(file, "seperator3");
    QAction* exit = addItem(file, "Exit", tr("E&xit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    m_connectionMenu = addMenu(bar, "mnuConnection", tr("&Connections"));
    QAction* change = addItem(m_connectionMenu, "mnuChangeConnection", tr("Change Connection"), false);
    change->setVisible(false);
    QAction* manage = addItem(m_connectionMenu, "mnuManageProfiles", tr("&Manage Profiles"));
    connect(manage, &QAction::triggered, this, &BrandvaleForm::mnuManageProfiles_Click);
    QAction* network = addItem(m_connectionMenu, "mnuNetworkSettings", tr("&Network Settings"));
    connect(network, &QAction::triggered, m_menuCommands, &MenuCommands::openNetworkSettings);
    m_connectionEntries = {addSeparator(m_connectionMenu, "mnuConnections_0")};

    QMenu* setup = addMenu(bar, "mnuSetup", tr("S&etup"));
    auto* setupWindows = new SetupCommands(*this);
    auto guarded = [this](QAction* item, void (SetupCommands::*open)(), SetupCommands* windows) {
        connect(item, &QAction::triggered, this, [this, open, windows] {
            runCommand(ProcMenuCommand, [&] {
                if (guardProfileInUse())
                    (windows->*open)();
            });
        });
    };
    guarded(addItem(setup, "mnuZoneConfig", tr("Zone Con&figuration")), &SetupCommands::openZoneConfig, setupWindows);
    guarded(addItem(setup, "mnuZoneControl", tr("Zone Con&trol")), &SetupCommands::openZoneControl, setupWindows);
    addSeparator(setup, "seperator1");
    guarded(addItem(setup, "ConsoleControl", tr("Console &Control")), &SetupCommands::openConsoleControl, setupWindows);

    QMenu* testing = addMenu(bar, "mnuTesting", tr("&Testing"));
    QAction* test = addItem(testing, "mnutestcommunications", tr("Test &Database"));
    connect(test, &QAction::triggered, this, &BrandvaleForm::mnutestcommunications_Click);

    QMenu* reports = addMenu(bar, "mnuReports", tr("&Reports"));
    QAction* review = addItem(reports, "mnuReviewEvents", tr("Review &Events"));
    auto* reviewWindows = new ReviewCommands(*this);
    m_reviewCommands = reviewWindows;
    connect(review, &QAction::triggered, this, [this, reviewWindows] {
        runCommand(ProcMenuCommand, [&] {
            if (guardProfileInUse())
                reviewWindows->openReviewEvents();
        });
    });
    connect(addItem(reports, "mnuEventMasking", tr("Event &Masking")), &QAction::triggered, this, [this, maskingBackup] {
        runCommand(ProcMenuCommand, [&] {
            if (guardProfileInUse())
                maskingBackup->openEventMasking();
        });
    });
    QAction* createReport = addItem(reports, "mnuCreateReport", tr("&Create a Report"));
    auto* reportWindows = new ReportCommands(*this);
    connect(createReport, &QAction::triggered, this, [this, reportWindows] {
        runCommand(ProcMenuCommand, [&] {
            if (guardProfileInUse())
                reportWindows->createReport();
        });
    });

    QMenu* options = addMenu(bar, "Options", tr("&Options"));
    m_chkEventSounds = addItem(options, "mnuChkEventSounds", tr("&Event Sounds Enabled"));
    m_chkEventSounds->setCheckable(true);
    connect(m_chkEventSounds, &QAction::triggered, this, &BrandvaleForm::mnuChkEventSounds_Click);
    m_chkLivePrint = addItem(options, "mnuChkLivePrint", tr("&Live Print Enabled"), false);
    m_chkLivePrint->setCheckable(true);
    m_printBuffer = addItem(options, "mnuPrintBuffer", tr("&Print Buffer"), false);
    // The ticks and the page buffer follow the switches wherever they are turned.
    connect(&m_state, &ShellState::soundsEnabledChanged, m_chkEventSounds, &QAction::setChecked);
    connect(&m_state, &ShellState::livePrintEnabledChanged, m_chkLivePrint, &QAction::setChecked);
    connect(&m_state, &ShellState::livePrintEnabledChanged, this, [this] { updatePrintBufferItem(); });
    connect(&m_state, &ShellState::dotMatrixChanged, this, [this] { updatePrintBufferItem(); });

    m_windowMenu = addMenu(bar, "mnuWindow", tr("&Window"));
    QAction* clear = addItem(m_windowMenu, "mnuClearEvents", tr("Clear Current Events"));
    connect(clear, &QAction::triggered, this, &BrandvaleForm::mnuClearEvents_Click);
    addSeparator(m_windowMenu, "seperator4");
    QAction* cascade = addItem(m_windowMenu, "mnuCascade", tr("&Cascade"));
    connect(cascade, &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    QAction* arrange = addItem(m_windowMenu, "mnuArrangeIcons", tr("&Arrange Icons"));
    connect(arrange, &QAction::triggered, this, &BrandvaleForm::mnuArrangeIcons_Click);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &BrandvaleForm::rebuildWindowList);

    QMenu* help = addMenu(bar, "mnuHelp", tr("&Help"));
    connect(addItem(help, "mnuTarnwickHelp", tr("&Tarnwick Help Index")), &QAction::triggered, m_menuCommands,
            &MenuCommands::mnuTarnwickHelp_Click);
    connect(addItem(help, "mnuWebsite", tr("Brandvale on the &Web")), &QAction::triggered, m_menuCommands,
            &MenuCommands::mnuWebsite_Click);
    connect(addItem(help, "mnuCheckUpdate", tr("&Check for Updates")), &QAction::triggered, m_menuCommands,
            &MenuCommands::mnuCheckUpdate_Click);
    connect(addItem(help, "mnuAbout", tr("&About Tarnwick")), &QAction::triggered, m_menuCommands,
            &MenuCommands::mnuAbout_Click);
}

// The Window menu ends with one entry per open child window.
void BrandvaleForm::rebuildWindowList()
{
    // Deleting an action also takes it out of the menu. The list is emptied before the early
    // return below, so no deleted pointer is left for the next rebuild.
    for (QAction* action : std::as_const(m_windowListActions))
        delete action;
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    if (windows.isEmpty())
        return;
    // The separator is kept in the same list as the entries, so the next rebuild removes it too.
    m_windowListActions.append(m_windowMenu->addSeparator());
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows.at(i);
        // The first nine windows get a digit as mnemonic: i = 0 gives "&1 " and i = 8 gives "&9 ".
        // From i = 9 the number is plain, "10 ", as a mnemonic is a single character.
        const QString caption = (i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1 ").arg(i + 1))
            + window->windowTitle();
        QAction* action = m_windowMenu->addAction(caption);
        action->setObjectName(QStringLiteral("mnuWindowList_%1").arg(i + 1));
        action->setCheckable(true);
        action->setChecked(window == m_mdi->activeSubWindow());
        // The guarded pointer becomes null if the window is destroyed while its entry still
        // exists, and the click then does nothing.
        connect(action, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(window)] {
            if (window)
                m_mdi->setActiveSubWindow(window);
        });
        m_windowListActions.append(action);
    }
}

void BrandvaleForm::mnuChkEventSounds_Click()
{
    // Qt has already flipped the tick when triggered arrives, so isChecked() is the new setting.
    setEventSounds(m_chkEventSounds->isChecked());
}

void BrandvaleForm::setEventSounds(bool on)
{
    runCommand(ProcMenuCommand, [&] {
        // The state changes first, and its signal moves the menu tick. If storing then fails, the
        // error box appears and the new setting still holds for this run.
        m_state.setSoundsEnabled(on);
        m_platform.settings->writeBool(QStringLiteral("Sounds"), QStringLiteral("Enabled"), on);
    });
}

void BrandvaleForm::mnuClearEvents_Click()
{
    // The pointer is null once the user has closed the events window; there is then no list to
    // clear here.
    if (m_currentEvents)
        m_currentEvents->clearList();
}

// Minimised child windows are lined up along the bottom of the frame.
void BrandvaleForm::mnuArrangeIcons_Click()
{
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    // y is the bottom pixel row of the current line of windows. In a viewport 600 high it starts
    // at 599, and a window 30 high is moved to 599 - 30 + 1 = 570, covering 570 to 599.
    int y = area.bottom();
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // Starts a new line above when the window would pass the right edge. With a width of 500
        // and windows 160 wide, three fit (480) and the fourth wraps, since 640 > 500. The test x
        // > 0 keeps a window wider than the whole area from leaving an empty line below it.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        window->move(x, y - size.height() + 1);
        x += size.width();
    }
}

} // namespace tarn
