#pragma once
// The main window: the frame of every other window of the program and the
// owner of what they share (the server facade `bvs`, the ShellState). It
// exists once per run; the data layer reaches it through ShellHooks, the
// child windows through MainWindow. Live printing and the right-click menu
// are classes of their own beside it (LivePrinter, RightClickMenu).
#include "platform/Failure.h"
#include "shell/ProblemNotes.h"
#include "watch/EventPipeline.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QMainWindow>
#include <QPointer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

namespace tarn {

namespace forward {
class Forwarding;
}
class CBrandvaleServer;
class OperatorAccess;
class CBVDatabase;
class ImageList;
class StatusPanel;
class frmCurrentEvents;
class frmSelectPrinter;
class frmManageProfiles;
namespace help {
class frmHelp;
}
class CurrentEventsModel;
class LivePrinter;
class MaskingBackupCommands;
class MenuCommands;
class ReviewCommands;
class StoredValues;
class RightClickMenu;
struct PlatformServices;

class BrandvaleForm : public QMainWindow, public MainWindow, private PipelineHost {
    Q_OBJECT
public:
    // Numbers of the main window's procedures, shown in the common error box.
    enum Procedure : qint16 {
        ProcStartUp = 0,
        ProcMenuCommand = 1, // connection entries, "Test &Database", Options toggles
        ProcPrintBuffer = 2,
        ProcHelpIndex = 3,
        ProcWebSite = 4,
        ProcToolbarButton = 5,
    };

    // Toolbar1 button indexes (one-based).
    static constexpr int ButtonCount = 11;
    static constexpr int EventsButton = 2;
    static constexpr int TestDbButton = 4;
    static constexpr int FirstConnectionButton = 6;

    // Builds the window's controls only; nothing is read, polled or shown.
    explicit BrandvaleForm(PlatformServices& platform, QWidget* parent = nullptr);
    ~BrandvaleForm() override;

    // Runs the whole start-up, once the window is fully built: splash,
    // settings, facade, title, menus, the window shown, the current events
    // window opened and the poll started. When the facade found no
    // Customer.ini, start-up stops at once and mustQuit() is true.
    void start();

    bool mustQuit() const { return m_mustQuit; }

    // ---- shared state ---------------------------------------------------------------
    ShellState& state() override { return m_state; }
    const ShellState& state() const override { return m_state; }
    // The facade, null until start-up made it and after closing.
    CBrandvaleServer* bvs() const { return m_bvs.get(); }
    CBrandvaleServer& server() const override;
    // Connection buttons (BlinkTimer) and network indicator (BlinkTimer2),
    // 400 ms each; null until start-up made them and after closing.
    QTimer* BlinkTimer() const { return m_blinkTimer.get(); }
    QTimer* BlinkTimer2() const { return m_blinkTimer2.get(); }
    LivePrinter& livePrinter() const { return *m_livePrinter; }

    // ---- operations other windows call ---------------------------------------------
    QWidget* asWidget() override { return this; }
    void ClearStatusBar() override;
    void Change_TitleBar() override;
    void LoadInstallation() override;
    void noteSettingProblems(const QStringList& sentences) override;
    void PopulateMenu() override;
    void showPendingOfProfileInUse() override;
    // Presses the button of the profile in use, releases the others.
    void UpdateConnectionButtons();
    // Live printing of one new event (LivePrinter).
    virtual void PrintEvent(const QString& card, const QString& description, const QString& zone,
                            const QString& dateTime, qint64 sparks);
    // The lines of the page being collected, and the lines still waiting for
    // the parallel port after a failed write.
    QString printBuffer() const;
    QStringList portQueue() const;
    // The right-click menu of the event lists (RightClickMenu).
    void Copy_Click() override;
    // The event lists that open the right-click menu, by their PopupSource
    // name ("CurrentEvents", "ReviewEvents", "ViewReport"); a provider
    // returns null while its window is closed.
    using ListProvider = std::function<QAbstractItemView*()>;
    void registerPopupList(const QString& source, const ListProvider& provider);
    QAbstractItemView* popupList() const;
    // The printer choice window while it is open, else null.
    frmSelectPrinter* selectPrinter() const;

    // The database object of the facade; throws error 91 when the facade or
    // its database object does not exist (a failed creation).
    CBVDatabase& database() const override;
    CBVDatabase* databaseIfAny() const override;
    bool connectionButtonsFull() const override;

    // ---- controls -------------------------------------------------------------------
    PlatformServices& platform() const override { return m_platform; }
    const ImageList& images() const { return *m_images; }
    QMdiArea* mdiArea() const { return m_mdi; }
    QMenu* rightClickMenu() const override;
    // Status bar panels: 1..4 text and picture, 5 time, 6 date.
    StatusPanel* statusPanel(int index) const;
    QString panelText(int index) const;
    int panelPicture(int index) const;
    void lightPanel(int index, int picture, const QString& text);
    void darkPanel(int index);
    // Toolbar1 buttons 1..11 and the ImageList1 picture each shows.
    QAction* toolbarButton(int index) const;
    int buttonPicture(int index) const;
    void setButtonPicture(int index, int picture);
    // Highest entry index of mnuConnections (0: only the separator).
    int connectionEntryCount() const { return int(m_connectionEntries.size()) - 1; }
    QAction* connectionEntry(int index) const;

    // The current events window, or null when the user closed it.
    frmCurrentEvents* currentEvents() const override;
    // Opens the current events window (or brings it forward); it shows the
    // rows the event pipeline has given the model.
    frmCurrentEvents* openCurrentEvents() override;
    // The live event pipeline of the profile in use; its indicators are
    // status bar panels 1 to 4.
    EventPipeline& eventPipeline() override { return *m_pipeline; }

    // ---- handlers ----------------------------------------------------------------------
    void Toolbar1_ButtonClick(int index);
    void mnuConnections_Click(int index);
    void mnutestcommunications_Click();
    void mnuChkEventSounds_Click();
    void mnuChkLivePrint_Click();
    void mnuPrintBuffer_Click();
    void LinePrinting_Click();
    void Print_Click();
    void mnuClearEvents_Click();
    void mnuArrangeIcons_Click();
    // "&Manage Profiles": the profile dialog beside the main window, one at a time.
    void mnuManageProfiles_Click();
    frmManageProfiles* manageProfiles() const;
    void BlinkTimer_Timer();
    void BlinkTimer2_Timer();
    // Panels 5 and 6 from the platform clock.
    void RefreshClock();

    // Common error box of the main window's commands.
    void ShowCommonError(long number, const QString& description) override;
    qint16 procedureNumber() const { return ProcedureNumber; }
    // The help viewer: the contents for topic 0, else the topic's page.
    void ShowHelp(int topic) override;
    help::frmHelp* helpViewer() const;
    // The File, Connections and Help menus' windows (MenuCommands).
    MenuCommands& menuCommands() const { return *m_menuCommands; }
    // The review window's commands.
    ReviewCommands* reviewCommands() const { return m_reviewCommands; }
    // Event sounds on or off, as the Options menu's switch and the
    // notification area's turn them: held in the state and stored.
    void setEventSounds(bool on);
    CurrentEventsModel& currentEventsModel() override { return *m_currentEventsModel; }

    // Picture of the connection button of profile slot 1..6 (button slot + 5).
    int connectionPicture(int slot) const;
    void setConnectionPicture(int slot, int picture);
    // What is pending on a profile that is not in use: an alarm and a
    // trouble that no restore has answered yet. Its button shows it and
    // blinks; the profile in use shows its own on the status bar.
    struct Pending {
        bool alarm = false;
        bool trouble = false;
    };
    Pending pending(int slot) const;

    // ---- ShellHooks ------------------------------------------------------------------------
    bool chineseDescriptions() const override { return m_state.ChineseDescriptions(); }
    void setStatusLabel(const QString& text) override;
    void setStatusLabelBold(bool bold) override;
    void restoreCursor() override;
    // Network up: no blinking, the profile in use named, no picture. Down:
    // the picture and "Network Disconnected!" blink.
    void reportNetwork(bool alive, const QString& profileName) override;
    // Unreachable shows picture 10; a share answering again shows normal
    // (7); an alarm (8) or trouble (9) starts the buttons blinking; a reset
    // event shows normal and stops the blinking.
    void reportProfileStatus(int slot, ProfileStatus status) override;
    void setNewEventCount(int count) override;
    void advanceEvent() override;
    void reloadCurrentEvents() override;
    void installationRead() override;
    void stationHealthChanged(int slot, StationHealth health) override;
    // With forwarding on: where each station's watch starts and is read
    // again, and a long backlog read in parts (the forwarder's answers).
    std::optional<qint64> resumeAfter(const QString& station) override;
    std::optional<qint64> rewindTo(const QString& station) override;
    int eventsPerStep() const override;
    // Forwarding every event of every profile to the plant, as the watch
    // service does, for a control-room computer without the service: on
    // when the setting "Forwarding" / "ConfigFile" names a watch.conf (off
    // by default). Null when off, or when that file cannot be used (said
    // at start).
    forward::Forwarding* forwarding() const { return m_forwarding.get(); }
    static constexpr const char* ForwardingSection = "Forwarding";
    static constexpr const char* ForwardingKey = "ConfigFile";
    // Waits for a request to a station with the event loop running (every
    // station goes on being polled). Input is held back for a moment; after
    // StationWaitShowMs the progress window shows `what` with Cancel, which
    // ends the wait (false).
    bool waitForStation(const QString& what, const std::function<bool()>& done) override;
    static constexpr int StationWaitShowMs = 300;
    StationHealth stationHealth(int slot) const { return m_stationHealth.at(size_t(slot)); }

signals:
    // What the poll reported of a profile's station, after the main window
    // has shown it (the notification area follows it).
    void profileStatusReported(int slot, tarn::ProfileStatus status);
    // A poll hand-over of `count` new events of the profile in use has gone
    // through the event pipeline.
    void newEventsShown(int count);
    // The watch of a profile's station changed (stationHealth(slot)), after
    // the button and the title show it.
    void stationHealthShown(int slot);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showTitle(const QString& base);
    void buildControls();
    void buildToolbar();
    void buildStatusArea();
    void buildMenus();
    void wireLivePrinting();
    void wireRightClick();
    void updatePrintBufferItem();
    void rebuildWindowList();
    void placeWindow(StoredValues& values);
    // Problems met while starting or switching profiles are gathered while a
    // NotesBatch lives and shown together, in one box that does not wait,
    // when the outermost batch ends; outside a batch they are shown at once.
    class NotesBatch;
    void showNotes();
    void noteConfigurationProblem(const Failure& failure, const QString& consequence);
    void noteStartUpFailure(long number, const QString& description);
    template <typename F>
    void startUpStep(F&& step);
    QString zoneNamesConsequence() const;
    void saveWindowPosition();
    void openForwarding();
    void switchConnection(int slot, const QString& name, bool fromToolbar);
    void testDatabase();
    bool guardProfileInUse();
    void setNetworkImageVisible(bool visible);
    // The picture a button of a profile not in use shows for what is pending.
    int pendingPicture(int slot) const;
    static int pictureFor(Pending p);
    // BlinkTimer runs while any connection button shows a pending alarm or
    // trouble, and only then.
    void updateBlinking();
    // A switch: the profile left keeps what its status bar showed as
    // pending on its button; the profile taken shows what was pending on its
    // button on the status bar.
    void leaveProfile(int slot);
    // What the status bar shows lit for the profile in use.
    Pending statusBarPending() const;
    void takeProfile(int slot);
    template <typename F>
    void runCommand(qint16 procedure, F&& command);

    PlatformServices& m_platform;
    ShellState m_state;
    // Made before the facade and let go after it.
    std::unique_ptr<forward::Forwarding> m_forwarding;
    std::unique_ptr<CBrandvaleServer> m_bvs;
    std::unique_ptr<QTimer> m_blinkTimer;
    std::unique_ptr<QTimer> m_blinkTimer2;
    std::unique_ptr<LivePrinter> m_livePrinter;
    std::unique_ptr<RightClickMenu> m_rightClick;
    ImageList* m_images = nullptr;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    std::array<QAction*, ButtonCount + 1> m_buttons{};
    std::array<int, ButtonCount + 1> m_buttonPictures{};
    QFrame* m_frame = nullptr;
    QLabel* m_image1 = nullptr;
    QLabel* m_label1 = nullptr;
    std::array<StatusPanel*, 5> m_panels{};
    QLabel* m_timePanel = nullptr;
    QLabel* m_datePanel = nullptr;
    QTimer* m_clockTimer = nullptr;
    QMenu* m_connectionMenu = nullptr;
    QList<QAction*> m_connectionEntries; // entry 0 is the separator
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowListActions;
    QAction* m_chkEventSounds = nullptr;
    QAction* m_chkLivePrint = nullptr;
    QAction* m_printBuffer = nullptr;
    QAction* m_linePrintingSetup = nullptr;
    CurrentEventsModel* m_currentEventsModel = nullptr;
    EventPipeline* m_pipeline = nullptr;
    // PipelineHost: the pipeline reads the shared state.
    bool soundsEnabled() const override;
    QString alarmSound() const override;
    QString troubleSound() const override;
    int shownRows() const override;
    int keptRows() const override;
    void wireEventPipeline();
    // Status bar panels 1 to 4 follow the pipeline's indicators.
    void showIndicator(Indicator panel, bool lit);
    // Each new event of a hand-over: live printing when it is on.
    void handOn(const NewEvent& event);
    QPointer<frmCurrentEvents> m_currentEvents;
    QPointer<frmManageProfiles> m_manageProfiles;
    QPointer<help::frmHelp> m_help;
    MenuCommands* m_menuCommands = nullptr;
    // Watches every window of the program (an application event filter):
    // let go of first when the main window goes.
    OperatorAccess* m_operatorAccess = nullptr;
    ReviewCommands* m_reviewCommands = nullptr;
    MaskingBackupCommands* m_maskingBackup = nullptr;
    friend class MenuCommands;

    qint16 ProcedureNumber = 0;
    ProblemNotes m_notes;
    int m_noteBatches = 0;
    // The watch of each profile slot, as the poll last reported it.
    std::array<StationHealth, 7> m_stationHealth{};
    std::array<Pending, 7> m_pending{};
    QString m_titleBase;
    bool m_mustQuit = false;
    bool m_closed = false;
    bool m_inBlinkTick = false;
    bool m_inBlink2Tick = false;
};

// Runs one main-window command: its procedure number is recorded and any
// failure ends the command in the common error box.
template <typename F>
void BrandvaleForm::runCommand(qint16 procedure, F&& command)
{
    ProcedureNumber = procedure;
    try {
        command();
    } catch (const Failure& f) {
        ShowCommonError(f.number(), f.description());
    } catch (const std::exception& e) {
        ShowCommonError(err::InvalidProcedureCall, QString::fromLocal8Bit(e.what()));
    }
}

// Gathers the problems noted while it lives (see the declaration above).
class BrandvaleForm::NotesBatch {
public:
    explicit NotesBatch(BrandvaleForm& form) : m_form(form) { ++m_form.m_noteBatches; }
    ~NotesBatch()
    {
        if (--m_form.m_noteBatches == 0)
            m_form.showNotes();
    }
    NotesBatch(const NotesBatch&) = delete;
    NotesBatch& operator=(const NotesBatch&) = delete;

private:
    BrandvaleForm& m_form;
};

} // namespace tarn
