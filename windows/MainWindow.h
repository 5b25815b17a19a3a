#pragma once
// What a child window may use of the main window: the shared state, the
// platform services, the facade and its database object, the status area
// and the few operations the child windows call. BrandvaleForm implements
// it; the window libraries (live/, views/, reports/, dialogs/, ...) see only
// this, never the shell.
//
// A new window that needs one more thing of the main window adds one
// operation here (pure virtual, named as the main window's procedure is
// named) and its implementation in BrandvaleForm; a window that another
// window drives is reached by a forward-declared class, as currentEvents()
// is, and the driving window's library links the driven one. What the
// widget-free watch does (watch/) is reached through it the same way.
#include "data/ShellHooks.h"

#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

namespace tarn {

class CBrandvaleServer;
class CBVDatabase;
class CurrentEventsModel;
class EventPipeline;
class ShellState;
class frmCurrentEvents;
struct PlatformServices;

class MainWindow : public ShellHooks {
public:
    // The main window as a widget: the parent of dialogs, the frame they
    // centre on.
    virtual QWidget* asWidget() = 0;
    virtual PlatformServices& platform() const = 0;
    // Settings read once, switches, customer text, counters and flags.
    virtual ShellState& state() = 0;
    virtual const ShellState& state() const = 0;
    // The facade `bvs` and its database object; both throw error 91 when
    // their creation failed.
    virtual CBrandvaleServer& server() const = 0;
    virtual CBVDatabase& database() const = 0;
    // The database object, or null where database() would throw.
    virtual CBVDatabase* databaseIfAny() const = 0;

    // ---- operations -----------------------------------------------------------------
    // Re-reads the customer text of the profile in use (title, Label1,
    // ChineseDescriptions). A configuration that cannot be read leaves the
    // title without the installation; the failure then reaches the caller.
    virtual void Change_TitleBar() = 0;
    // Zone names and title of the profile in use from its configuration
    // (the facade's InitializeZoneName, then Change_TitleBar). A
    // configuration that cannot be read is said in a box that does not wait
    // (naming the file and line, and what is shown instead); the caller
    // goes on.
    virtual void LoadInstallation() = 0;
    // Stored values a window could not use as they stand (the sentences of
    // StoredValues): said in a box that does not wait, together with the
    // main window's own while the program starts.
    virtual void noteSettingProblems(const QStringList& sentences) = 0;
    // Rebuilds the profile entries of the Connections menu and the
    // connection buttons.
    virtual void PopulateMenu() = 0;
    // After the list of profiles changed and the profile in use was loaded:
    // an alarm or trouble that was pending on its button (it was listed
    // elsewhere before) is shown on the status bar.
    virtual void showPendingOfProfileInUse() = 0;
    // The common error box of the main window.
    virtual void ShowCommonError(long number, const QString& description) = 0;
    // The help viewer at the page of `topic`, or at the contents when `topic`
    // is 0 or less. A missing page ends in the common error box (procedure 3).
    virtual void ShowHelp(int topic) = 0;
    // True while all six connection buttons are in use.
    virtual bool connectionButtonsFull() const = 0;

    // ---- right-click menu of the event lists --------------------------------------------
    // Shown by a list after it has set PopupSource to its own name.
    virtual QMenu* rightClickMenu() const = 0;
    // Copies the selected rows of the list named by PopupSource to the
    // clipboard, or prints them when PrintSelected is set.
    virtual void Copy_Click() = 0;

    // ---- child windows ----------------------------------------------------------------------
    // The rows of the current events list: one model, made with the main
    // window, that lives across closing and reopening the window.
    virtual CurrentEventsModel& currentEventsModel() = 0;
    // The current events window, or null when the user closed it.
    virtual frmCurrentEvents* currentEvents() const = 0;
    // Opens the current events window, or brings it forward.
    virtual frmCurrentEvents* openCurrentEvents() = 0;
    // The live event pipeline of the profile in use (zone state, indicators,
    // sounds, hand-off of new events), which feeds currentEventsModel(). It
    // runs whether the current events window is open or not.
    virtual EventPipeline& eventPipeline() = 0;

protected:
    ~MainWindow() override = default;
};

} // namespace tarn
