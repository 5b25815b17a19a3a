// The real desktop: notifications through org.freedesktop.Notifications on
// the session bus, and the notification-area icon through QSystemTrayIcon.
#include "resources/Resources.h"
#include "shell/DesktopNotifier.h"
#include "windows/Pictures.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace tarn {

namespace {

// Normal leaves the switch by break, so a value outside the listed states gets the normal picture
// too.
int pictureOf(WatchState state)
{
    switch (state) {
    case WatchState::Alarm:
        return picture::Alarm;
    case WatchState::Trouble:
        return picture::Trouble;
    case WatchState::Unreachable:
        return picture::Unreachable;
    case WatchState::Normal:
        break;
    }
    return picture::Normal;
}

class QtDesktopSignals final : public QObject, public DesktopSignals {
public:
    explicit QtDesktopSignals(QObject* parent) : QObject(parent)
    {
        m_tray.setIcon(QIcon(resources::picturePath(picture::Normal)));
        m_tray.setToolTip(QCoreApplication::translate("tarn::QtDesktopSignals", "Tarnwick Remote"));
        connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && m_activated)
                m_activated();
        });
        // Shown whether or not a notification area exists now: Qt picks the
        // icon up when a panel with one starts later.
        m_tray.show();
    }

    void notify(const QString& title, const QString& body, bool critical) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            trayMessage(title, body, critical);
            return;
        }
        const QString service = QStringLiteral("org.freedesktop.Notifications");
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                           service, QStringLiteral("Notify"));
        QVariantMap hints;
        // The urgency hint has to travel as a D-Bus byte, hence uchar; a plain int would be sent
        // as another type. 2 is critical, 1 normal.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? 2 : 1));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.brandvale.TarnwickRemote"));
        // Order and C++ types form the signature of Notify, so the casts matter. The id 0 asks for
        // a new notification instead of replacing one; the empty list means no action buttons. The
        // last value is the timeout: 0 keeps a critical note until it is dismissed, -1 leaves the
        // time to the desktop.
        call << QStringLiteral("Tarnwick Remote") << uint(0) << QStringLiteral("com.brandvale.TarnwickRemote") << title
             << body << QStringList() << hints << int(critical ? 0 : -1);
        // Asynchronous: the user-interface thread never waits on the bus. A
        // desktop without a notification service gets the tray's message.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        // The reply comes after notify() has returned, so the texts are captured by value. With
        // `this` as context, the lambda cannot run once the object is gone.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, body, critical] {
            if (watcher->isError())
                trayMessage(title, body, critical);
            // Deleted later because the watcher is still emitting its own signal here.
            watcher->deleteLater();
        });
    }

    // Without a notification area the message is dropped.
    void trayMessage(const QString& title, const QString& body, bool critical)
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            m_tray.showMessage(title, body, critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning);
    }

    void showState(WatchState state, const QString& toolTip) override
    {
        m_tray.setIcon(QIcon(resources::picturePath(pictureOf(state))));
        m_tray.setToolTip(toolTip);
    }

    // The tray icon does not take ownership of the menu; the caller keeps it alive while it is
    // set.
    void setMenu(QMenu* menu) override { m_tray.setContextMenu(menu); }
    void setActivationHandler(std::function<void()> handler) override { m_activated = std::move(handler); }

private:
    QSystemTrayIcon m_tray;
    std::function<void()> m_activated;
};

} // namespace

// The object has a QObject parent as well as the returned pointer, so that pointer must be
// destroyed before the parent, or both would delete it.
std::unique_ptr<DesktopSignals> makeDesktopSignals(QObject* parent)
{
    return std::make_unique<QtDesktopSignals>(parent);
}

} // namespace tarn
