// The real desktop: notifications through org.freedesktop.Notifications on
// the session bus, and the notification-area icon through QSystemTrayIcon.
#include "resources/Resources.h"
#include "shell/DesktopNotifier.h"
#include "windows/Pictures.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace tarn {

namespace {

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
        m_tray.setToolTip(QStringLiteral("Tarnwick Remote"));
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
        const QString service = QStringLiteral("org.freedesktop.Notifications");
        if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                               service, QStringLiteral("Notify"));
            QVariantMap hints;
            hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? 2 : 1));
            hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.brandvale.TarnwickRemote"));
            hints.insert(QStringLiteral("category"), QStringLiteral("device.error"));
            call << QStringLiteral("Tarnwick Remote") << uint(0) << QStringLiteral("com.brandvale.TarnwickRemote")
                 << title << body << QStringList() << hints << int(critical ? 0 : -1);
            // Asynchronous: the user-interface thread never waits on the bus.
            bus.asyncCall(call);
            return;
        }
        if (QSystemTrayIcon::isSystemTrayAvailable())
            m_tray.showMessage(title, body, critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning);
    }

    void showState(WatchState state, const QString& toolTip) override
    {
        m_tray.setIcon(QIcon(resources::picturePath(pictureOf(state))));
        m_tray.setToolTip(toolTip);
    }

    void setMenu(QMenu* menu) override { m_tray.setContextMenu(menu); }
    void setActivationHandler(std::function<void()> handler) override { m_activated = std::move(handler); }

private:
    QSystemTrayIcon m_tray;
    std::function<void()> m_activated;
};

} // namespace

std::unique_ptr<DesktopSignals> makeDesktopSignals(QObject* parent)
{
    return std::make_unique<QtDesktopSignals>(parent);
}

} // namespace tarn
