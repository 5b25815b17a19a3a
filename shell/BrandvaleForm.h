#pragma once
// The main window: the frame of every other window of the program and the
// holder of the state they share (the server facade `bvs`, live-print and
// sound settings, customer text, the counters of the current events list).
// It exists once per run; the data layer reaches it through ShellHooks.
#include "data/ShellHooks.h"
#include "platform/Failure.h"

#include <QMainWindow>
#include <QPointer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

namespace tarn {

class CBrandvaleServer;
class CBVDatabase;
class ImageList;
class StatusPanel;
class frmCurrentEvents;
class frmSelectPrinter;
class PrintJob;
class Printers;
class frmManageProfiles;
struct PlatformServices;
struct PrintFont;
class PrintJob;

class BrandvaleForm : public QMainWindow, public ShellHooks {
    Q_OBJECT
public:
    // Numbers of the main window's procedures, shown in the common error box.
    enum Procedure : qint16 {
        ProcStartUp = 0,
        ProcMenuCommand = 1,    // connection entries, "Test &Database", Options toggles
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

    // Runs the whole start-up: splash, settings, facade, title, menus, the
    // window shown and the current events window opened. When the facade
    // found no Customer.ini, start-up stops at once and mustQuit() is true.
    explicit BrandvaleForm(PlatformServices& platform, QWidget* parent = nullptr);
    ~BrandvaleForm() override;

    bool mustQuit() const { return m_mustQuit; }

    // ---- shared state ---------------------------------------------------------
    std::unique_ptr<CBrandvaleServer> bvs;
    std::unique_ptr<QTimer> BlinkTimer;   // connection buttons, 400 ms
    std::unique_ptr<QTimer> BlinkTimer2;  // network indicator, 400 ms
    bool LivePrintEnabled = false;
    bool DotMatrix = false;
    QString PrinterName;
    qint16 LiveLineCount = 0;
    qint16 VisibleRows = 21;
    int NewEventCount = 0; // wide enough for any backlog of new events
    QString AlarmPath;
    QString TroublePath;
    bool SoundsEnabled = false;
    QString CustomerName;
    QString CustomerLocation;
    bool ChineseDescriptions = false;
    QString PrinterFont = QStringLiteral("Courier");
    qint16 PrinterSize = 8;
    bool PrinterBold = false;
    bool PrinterItalic = false;
    QString PopupSource;
    bool PrintSelected = false;
    bool CancelPrint = false;
    bool CancelBackup = false;

    // ---- operations other windows call ---------------------------------------------
    void ClearStatusBar() override;
    // Re-reads the customer text of the profile in use: title, Label1 and
    // ChineseDescriptions. Failures reach the caller.
    void Change_TitleBar();
    // Rebuilds the profile entries of the Connections menu and the
    // connection buttons; shows "Using Default Profile" when it fails.
    void PopulateMenu();
    // Presses the button of the profile in use, releases the others.
    void UpdateConnectionButtons();
    // Live printing of one new event (LivePrint.cpp): the line goes to the
    // parallel port (DotMatrix) or into the page buffer, which is printed as
    // a page of LinesPerPage events. Lines that fail to print stay queued
    // and are printed, in order, by the next attempt.
    virtual void PrintEvent(const QString& card, const QString& description, const QString& zone,
                            const QString& dateTime, qint16 sparks);
    // The live-print line of an event, ending in CR LF.
    static QString LivePrintLine(const QString& card, const QString& description, const QString& zone,
                                 const QString& dateTime, qint16 sparks);
    // The lines of the page being collected, and the lines still waiting for
    // the parallel port after a failed write.
    QString printBuffer() const { return PrintBuffer.join(QString()); }
    QStringList portQueue() const { return m_portQueue; }
    // Copies the selected rows of the list named by PopupSource to the
    // clipboard, or prints them when PrintSelected is set.
    void Copy_Click();
    // The selection text of a list: its selected rows in list order.
    static QString SelectionText(const QAbstractItemView* list);
    // The event lists that open the right-click menu, by their PopupSource
    // name ("CurrentEvents", "ReviewEvents", "ViewReport"); a provider
    // returns null while its window is closed.
    using ListProvider = std::function<QAbstractItemView*()>;
    void registerPopupList(const QString& source, ListProvider provider);
    QAbstractItemView* popupList() const;
    // The printer choice window while it is open, else null.
    frmSelectPrinter* selectPrinter() const;

    // The database object of the facade; throws error 91 when the facade or
    // its database object does not exist (a failed creation).
    CBVDatabase& database() const;

    // ---- controls -------------------------------------------------------------------
    PlatformServices& platform() const { return m_platform; }
    const ImageList& images() const { return *m_images; }
    QMdiArea* mdiArea() const { return m_mdi; }
    QMenu* rightClickMenu() const { return m_rightClick; }
    // Status bar panels: 1..4 text and picture, 5 time, 6 date.
    StatusPanel* statusPanel(int index) const;
    QString panelText(int index) const;
    int panelPicture(int index) const;
    // Toolbar1 buttons 1..11 and the ImageList1 picture each shows.
    QAction* toolbarButton(int index) const;
    int buttonPicture(int index) const;
    void setButtonPicture(int index, int picture);
    // Highest entry index of mnuConnections (0: only the separator).
    int connectionEntryCount() const { return int(m_connectionEntries.size()) - 1; }
    QAction* connectionEntry(int index) const;

    // The current events window, or null when the user closed it.
    frmCurrentEvents* currentEvents() const;
    // Opens the current events window (or brings it forward). `handedOver`
    // new events of a poll hand-over are played and printed by its opening.
    frmCurrentEvents* openCurrentEvents(int handedOver = 0);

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
    // "&Manage Profiles": the profile dialog, modal, one at a time.
    void mnuManageProfiles_Click();
    frmManageProfiles* manageProfiles() const;
    void BlinkTimer_Timer();
    void BlinkTimer2_Timer();
    // Panels 5 and 6 from the platform clock.
    void RefreshClock();

    // Common error box of the main window's commands.
    void ShowCommonError(long number, const QString& description);
    qint16 procedureNumber() const { return ProcedureNumber; }

    // ---- ShellHooks ------------------------------------------------------------------------
    bool chineseDescriptions() const override { return ChineseDescriptions; }
    void setStatusLabel(const QString& text) override;
    void setStatusLabelBold(bool bold) override;
    void setNetworkImageVisible(bool visible) override;
    void restoreCursor() override;
    void startNetworkBlink() override;
    void stopNetworkBlink() override;
    void startButtonBlink() override;
    void stopButtonBlink() override;
    int connectionPicture(int slot) const override;
    void setConnectionPicture(int slot, int picture) override;
    void setNewEventCount(int count) override;
    void advanceEvent() override;
    void stationHealthChanged(int slot, StationHealth health) override;
    StationHealth stationHealth(int slot) const { return m_stationHealth.at(size_t(slot)); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showTitle(const QString& base);
    void buildControls();
    void buildToolbar();
    void buildStatusArea();
    void buildMenus();
    void wireLivePrinting();
    void chooseLivePrinter();
    void updatePrintBufferItem();
    void showLivePrintError(long number, const QString& description);
    Printers& printers() const;
    void flushPortQueue();
    void printLivePages(bool all, bool chooseByName);
    void printLivePage(const QStringList& lines);
    void printSelection(const QString& text);
    // The head of a printed page: customer, console, and the underlined
    // column line between empty lines, in `font` made bold.
    void printPageHeader(PrintJob& job, PrintFont font, const QString& columns) const;
    void wireRightClick();
    void rebuildWindowList();
    void startUp();
    void placeWindow();
    void saveWindowPosition();
    void switchConnection(int slot, const QString& name, bool fromToolbar);
    void testDatabase();
    bool guardProfileInUse();
    double settingNumber(const QString& section, const QString& key, double defaultValue) const;
    template <typename F> void runCommand(qint16 procedure, F&& command);

    PlatformServices& m_platform;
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
    QList<QAction*> m_connectionEntries;   // entry 0 is the separator
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowListActions;
    QMenu* m_rightClick = nullptr;
    QAction* m_chkEventSounds = nullptr;
    QAction* m_chkLivePrint = nullptr;
    QAction* m_printBuffer = nullptr;
    QPointer<frmCurrentEvents> m_currentEvents;
    QPointer<frmManageProfiles> m_manageProfiles;

    qint16 LinesPerPage = 70;
    QStringList PrintBuffer;       // one CR LF-ended line per event
    QStringList m_portQueue;       // lines the parallel port has not taken yet
    QHash<QString, ListProvider> m_popupLists;
    QPointer<frmSelectPrinter> m_selectPrinter;
    qint16 ProcedureNumber = 0;
    // The watch of each profile slot, as the poll last reported it.
    std::array<StationHealth, 7> m_stationHealth{};
    QString m_titleBase;
    bool m_mustQuit = false;
    bool m_closed = false;
    bool m_inBlinkTick = false;
    bool m_inBlink2Tick = false;
};

// Runs one main-window command: its procedure number is recorded and any
// failure ends the command in the common error box.
template <typename F> void BrandvaleForm::runCommand(qint16 procedure, F&& command)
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

} // namespace tarn
