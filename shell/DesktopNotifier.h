#pragma once
// Alarms and troubles on the desktop, beyond the main window: while the main
// window is minimised or not the active window, an alarm or trouble that
// arrives on any profile raises a desktop notification naming the
// installation (the profile), the zone and what happened. An icon in the
// notification area shows the worst state of all profiles (alarm,
// unreachable, trouble, normal; a station whose worker is stuck counts as
// unreachable, and its tool tip line says "not answering"), with a menu that brings the main window up
// and switches the event sounds and these notifications off.
//
// Fed by what the main window shows: the poll's report of each profile's
// station (BrandvaleForm::profileStatusReported) and each new event of the
// profile in use as the event pipeline hands it on (newEventHandedOn). The
// desktop itself is behind DesktopSignals, so that tests use a fake where no
// notification area exists.
//
// The setting: section "Settings", key "DesktopNotifications" (True/False,
// default True).
#include "data/ShellHooks.h"

#include <QObject>
#include <QPointer>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;

namespace tarn {

class BrandvaleForm;
struct NewEvent;

// The state of a profile and the worst of all of them, best first.
enum class WatchState { Normal,
                        Trouble,
                        Unreachable,
                        Alarm };
QString watchStateText(WatchState state);

// The desktop's side: notifications and the notification-area icon.
class DesktopSignals {
public:
    virtual ~DesktopSignals() = default;
    // A notification; `critical` for alarms (kept on screen until seen).
    virtual void notify(const QString& title, const QString& body, bool critical) = 0;
    // The notification-area icon: the worst state, its tool tip and its menu.
    virtual void showState(WatchState state, const QString& toolTip) = 0;
    virtual void setMenu(QMenu* menu) = 0;
    // Told when the user clicks the icon itself.
    virtual void setActivationHandler(std::function<void()> handler) = 0;
};

// org.freedesktop.Notifications on the session bus (QtDBus) for the
// notifications, QSystemTrayIcon for the icon; a desktop without a
// notification service gets the tray icon's own message.
std::unique_ptr<DesktopSignals> makeDesktopSignals(QObject* parent);

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* SettingKey = "DesktopNotifications";

    DesktopNotifier(BrandvaleForm& form, std::unique_ptr<DesktopSignals> desktop);
    ~DesktopNotifier() override;
    // The notifier of the program, on the real desktop.
    static std::unique_ptr<DesktopNotifier> attach(BrandvaleForm& form);

    // The notifications switch, held in the main window's state.
    bool enabled() const;
    void setEnabled(bool on); // stored in the settings
    WatchState worstState() const { return m_worst; }
    QMenu* menu() const { return m_menu.get(); }

    // The main window as the user sees it: in view unless minimised or
    // another window is active.
    bool mainWindowInView() const;
    // Brings the main window up (the menu's first entry).
    void showMainWindow();

private:
    void profileStatusReported(int slot, ProfileStatus status);
    void newEventHandedOn(const NewEvent& event);
    void newEventsShown(int count);
    void remoteEventArrived(int slot, ProfileStatus status);
    void refresh();
    QString profileName(int slot) const;
    int profileCount() const;
    void syncMenu();
    // What arrived since the last flush, one entry per profile and kind.
    struct Pending {
        int slot = 0;
        bool alarm = false;
        QStringList lines; // one per event: what happened, zone, time
        int count = 0;
    };
    void queue(int slot, bool alarm, const QString& line);
    void flush();
    QList<Pending> m_pending;

    BrandvaleForm& m_form;
    std::unique_ptr<DesktopSignals> m_desktop;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_show = nullptr;
    QAction* m_sounds = nullptr;
    QAction* m_notifications = nullptr;
    QTimer* m_refresh = nullptr;
    std::array<WatchState, 7> m_states{};
    WatchState m_worst = WatchState::Normal;
    QString m_toolTip;
    bool m_shown = false;
};

} // namespace tarn
