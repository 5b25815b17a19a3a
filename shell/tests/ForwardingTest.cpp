// The desktop program forwarding every event of every profile when its
// setting names a watch.conf, and nothing when it does not; a file that
// cannot be used is said at start and the program goes on.
#include "shell/tests/ShellFixture.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "watch/forward/EventMessage.h"
#include "watch/forward/Forwarding.h"
#include "watch/forward/tests/TestBroker.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeView>

using namespace tarn;
using namespace tarn::testing;
using namespace tarn::forward::testing;

namespace {

class ForwardingTest : public ShellFixture {
protected:
    void SetUp() override
    {
        a = station("a");
        b = station("b");
        addProfile("Mill A", a);
        addProfile("Mill B", b);
        useProfile(1);
    }
    QString writeConfig(int port)
    {
        const QString file = root.filePath(QStringLiteral("watch.conf"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[broker]\nhost = 127.0.0.1\nport = " + QByteArray::number(port) + "\nreconnect_min = 0.2\n[topics]\nprefix = desk\n"
                                                                                   "[outbox]\nfolder = "
                + root.filePath(QStringLiteral("outbox")).toUtf8() + "\n");
        return file;
    }

    QString a, b;
};

TEST_F(ForwardingTest, WithTheSettingOnEveryProfilesEventsAreForwarded)
{
    if (const QString missing = TestBroker::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TestBroker broker;
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), QStringLiteral("desk/+/events"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));
    setSetting(BrandvaleForm::ForwardingSection, BrandvaleForm::ForwardingKey, writeConfig(broker.port()));
    start();
    ASSERT_TRUE(form->forwarding());
    tick();
    const int rows = form->currentEvents()->list()->model()->rowCount();
    // The profile in use and the other one.
    const qint64 inUse = append(a, "01", 3);
    const qint64 other = append(b, "1C", 7);
    tick();
    ASSERT_TRUE(waitUntil([&] { return subscriber.messages().size() >= 2; }));
    std::map<QString, qint64> arrived;
    for (const TestSubscriber::Message& m : subscriber.messages()) {
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        arrived[o.value(QStringLiteral("profile")).toString()] = o.value(QStringLiteral("number")).toInteger();
        EXPECT_EQ(m.topic, forward::eventsTopic(QStringLiteral("desk"), o.value(QStringLiteral("profile")).toString()));
    }
    EXPECT_EQ(arrived, (std::map<QString, qint64>{{QStringLiteral("Mill A"), inUse}, {QStringLiteral("Mill B"), other}}));
    // The window shows the alarm as always.
    EXPECT_EQ(form->currentEvents()->list()->model()->rowCount(), rows + 1);
    EXPECT_EQ(form->forwarding()->outbox().lastTaken(QDir::cleanPath(b)), other);
}

TEST_F(ForwardingTest, OffByDefaultAndAnUnusableFileIsSaidOnce)
{
    start();
    EXPECT_FALSE(form->forwarding());
    EXPECT_TRUE(prompt.shown.isEmpty());
    form.reset();

    prompt.shown.clear();
    setSetting(BrandvaleForm::ForwardingSection, BrandvaleForm::ForwardingKey, root.filePath(QStringLiteral("none.conf")));
    start();
    EXPECT_FALSE(form->forwarding());
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.contains(QStringLiteral("Events are not forwarded to the plant"))) << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(prompt.shown[0].text.contains(QStringLiteral("none.conf cannot be read"))) << prompt.shown[0].text.toStdString();
    EXPECT_FALSE(QDir(root.filePath(QStringLiteral("outbox"))).exists());
    // The program watches all the same.
    tick();
    ASSERT_TRUE(form->currentEvents());
    const int rows = form->currentEvents()->list()->model()->rowCount();
    append(a, "01", 3);
    tick();
    EXPECT_EQ(form->currentEvents()->list()->model()->rowCount(), rows + 1);
}

} // namespace
