// The real desktop side of the notifier on a session bus of its own (run by
// ctest under dbus-run-session): an alarm that arrives on another profile
// while the main window is minimised reaches org.freedesktop.Notifications
// as a Notify call naming the profile and the zone, critical.
#include "shell/DesktopNotifier.h"
#include "shell/tests/ShellFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QVariantMap>

using namespace tarn;
using namespace tarn::testing;

namespace {

class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, summary, body;
        uchar urgency;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString& app, uint /*replaces*/, const QString& /*icon*/, const QString& summary, const QString& body,
                const QStringList& /*actions*/, const QVariantMap& hints, int /*timeout*/)
    {
        calls.append({app, summary, body, hints.value(QStringLiteral("urgency")).value<uchar>()});
        return uint(calls.size());
    }
};

class NotificationBusTest : public ShellFixture {};

TEST_F(NotificationBusTest, AnAlarmWhileMinimisedIsANotifyCallOnTheSessionBus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    FakeNotificationService service;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    const QString a = station("a");
    const QString b = station("b");
    addProfile("Mill A", a);
    addProfile("Dryer B", b);
    useProfile(1);
    start();
    DesktopNotifier notifier(*form, makeDesktopSignals(nullptr));
    tick();
    form->show();
    form->showMinimized();
    QApplication::processEvents();

    append(b, "01", 7);
    tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.isEmpty(); }, 5000)) << "no Notify call arrived";
    const auto& call = service.calls.first();
    EXPECT_EQ(call.app, "Tarnwick Remote");
    EXPECT_EQ(call.summary, "ALARM at Dryer B");
    EXPECT_TRUE(call.body.contains("Zone 7 (card 4)")) << call.body.toStdString();
    EXPECT_EQ(call.urgency, 2) << "an alarm is critical";
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
}

} // namespace

#include "NotificationBusTest.moc"
