// The publisher and the outbox against Debian's mosquitto broker: order,
// a broker that goes away and comes back, a service killed in mid-stream,
// and connections the broker refuses.
#include "watch/forward/EventMessage.h"
#include "watch/forward/Outbox.h"
#include "watch/forward/Publisher.h"
#include "watch/forward/tests/TestBroker.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>

using namespace tarn::forward;
using namespace tarn::forward::testing;

namespace {

const QString Prefix = QStringLiteral("test/plant");
const QStringList Stations = {QStringLiteral("north"), QStringLiteral("south"), QStringLiteral("east")};

std::vector<Outbox::Entry> events(const QStringList& stations, qint64 from, qint64 to)
{
    std::vector<Outbox::Entry> entries;
    for (qint64 n = from; n <= to; ++n)
        for (const QString& s : stations) {
            ForwardedEvent e;
            e.station = s;
            e.profile = QStringLiteral("Profile ") + s;
            e.number = n;
            e.code = QStringLiteral("1C");
            e.description = QStringLiteral("Flow 1 on");
            e.card = 2;
            e.zone = 3;
            e.when = QDateTime(QDate(2026, 12, 15), QTime(10, 0)).addSecs(n);
            entries.push_back({s, n, eventsTopic(Prefix, e.profile), eventMessage(e)});
        }
    return entries;
}

struct Received {
    QString id, station;
    qint64 number = 0;
    QByteArray payload;
};

std::vector<Received> eventsReceived(const TestSubscriber& subscriber)
{
    std::vector<Received> out;
    for (const TestSubscriber::Message& m : subscriber.messages()) {
        if (!m.topic.endsWith(QStringLiteral("/events")))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        out.push_back({o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("station")).toString(),
                       o.value(QStringLiteral("number")).toInteger(), m.payload});
        EXPECT_EQ(m.topic, eventsTopic(Prefix, QStringLiteral("Profile ") + out.back().station));
    }
    return out;
}

QSet<QString> distinctIds(const TestSubscriber& subscriber)
{
    QSet<QString> ids;
    for (const Received& r : eventsReceived(subscriber))
        ids.insert(r.id);
    return ids;
}

// Every event 1..count of every station arrived; in the order of their
// numbers per station when repeats are left out; a repeat is the same
// message with the same id; none of `once` came more than once.
::testing::AssertionResult complete(const std::vector<Received>& received, qint64 count, const QSet<QString>& once = {})
{
    std::map<QString, QByteArray> first;
    std::map<QString, qint64> lastNumber;
    for (const Received& r : received) {
        if (r.id != messageId(r.station, r.number))
            return ::testing::AssertionFailure() << "id " << r.id.toStdString() << " of " << r.payload.toStdString();
        const auto [it, isNew] = first.emplace(r.id, r.payload);
        if (!isNew) {
            if (it->second != r.payload)
                return ::testing::AssertionFailure() << "repeat of " << r.id.toStdString() << " differs";
            if (once.contains(r.id))
                return ::testing::AssertionFailure() << r.id.toStdString() << " was acknowledged before, yet sent again";
            continue;
        }
        if (r.number != lastNumber[r.station] + 1)
            return ::testing::AssertionFailure() << r.id.toStdString() << " after number " << lastNumber[r.station];
        lastNumber[r.station] = r.number;
    }
    for (const QString& s : Stations)
        if (lastNumber[s] != count)
            return ::testing::AssertionFailure() << s.toStdString() << " ends at " << lastNumber[s];
    return ::testing::AssertionSuccess();
}

class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = TestBroker::missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    BrokerSettings settings() const
    {
        BrokerSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = broker.port();
        s.clientId = QStringLiteral("tarn-test-watch");
        s.prefix = Prefix;
        s.reconnectMinMs = 50;
        s.reconnectMaxMs = 400;
        return s;
    }

    QTemporaryDir state;
    TestBroker broker;
};

TEST_F(BrokerTest, EventsOfThreeStationsArriveOnceEachInOrder)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/#"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));

    Outbox outbox(state.path(), 1000, {});
    ASSERT_EQ(outbox.add(events(Stations, 1, 100)), 300);
    Publisher publisher(settings(), outbox);
    QStringList acknowledged;
    QObject::connect(&publisher, &Publisher::acknowledged, &publisher, [&](const QStringList& ids) { acknowledged += ids; });
    publisher.setState(QStringLiteral("Profile north"), StationState::Trouble);
    publisher.start();
    // More while it sends: they follow the first ones.
    ASSERT_TRUE(waitUntil([&] { return acknowledged.size() >= 10; }));
    ASSERT_EQ(outbox.add(events(Stations, 101, 150)), 150);
    publisher.outboxChanged();
    ASSERT_TRUE(waitUntil([&] { return outbox.count() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return distinctIds(subscriber).size() == 450; }));
    publisher.setState(QStringLiteral("Profile south"), StationState::NotAnswering);
    const QString presence = presenceTopic(Prefix);
    ASSERT_TRUE(waitUntil([&] { return !subscriber.messagesOn(stateTopic(Prefix, QStringLiteral("Profile south"))).empty(); }));
    publisher.stop();
    const auto presenceSaid = [&] {
        QList<QByteArray> said;
        for (const TestSubscriber::Message& m : subscriber.messagesOn(presence))
            said.append(m.payload);
        return said;
    };
    waitUntil([&] { return presenceSaid().size() >= 2; });
    EXPECT_EQ(presenceSaid(), (QList<QByteArray>{"online", "offline"}));

    const std::vector<Received> received = eventsReceived(subscriber);
    EXPECT_EQ(received.size(), 450u); // once each
    EXPECT_TRUE(complete(received, 150));
    EXPECT_EQ(acknowledged.size(), 450);
    EXPECT_EQ(acknowledged.front(), QStringLiteral("north/1"));
    EXPECT_EQ(subscriber.messagesOn(stateTopic(Prefix, QStringLiteral("Profile north")))[0].payload, QByteArray("trouble"));

    // The state and the presence are kept for whoever subscribes later.
    TestSubscriber late(broker.port(), Prefix + QStringLiteral("/+/state"), QStringLiteral("tarn-test-late"));
    ASSERT_TRUE(waitUntil([&] { return late.messages().size() == 2; }));
    for (const TestSubscriber::Message& m : late.messages()) {
        EXPECT_TRUE(m.retained);
        EXPECT_EQ(m.payload, m.topic.contains(QStringLiteral("north")) ? QByteArray("trouble") : QByteArray("not answering"));
    }
}

TEST_F(BrokerTest, BrokerAwayForAWhileLosesNothing)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/+/events"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));

    Outbox outbox(state.path(), 1000, {});
    outbox.add(events(Stations, 1, 20));
    Publisher publisher(settings(), outbox);
    QStringList log;
    QObject::connect(&publisher, &Publisher::logMessage, &publisher, [&](const QString& line) { log.append(line); });
    publisher.start();
    ASSERT_TRUE(waitUntil([&] { return outbox.count() == 0; }));

    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !publisher.isConnected(); }));
    // Events keep coming while the broker is away; the publisher keeps trying.
    outbox.add(events(Stations, 21, 60));
    publisher.outboxChanged();
    const int attempts = publisher.attempts();
    ASSERT_TRUE(waitUntil([&] { return publisher.attempts() >= attempts + 5; }));
    EXPECT_EQ(outbox.count(), 120);

    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    ASSERT_TRUE(waitUntil([&] { return outbox.count() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return distinctIds(subscriber).size() == 180; }));
    EXPECT_TRUE(complete(eventsReceived(subscriber), 60));

    // Lost, unreachable (once, for all those retries), connected again.
    ASSERT_EQ(log.size(), 4) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Connected to the MQTT broker 127.0.0.1:")));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("The connection to the MQTT broker 127.0.0.1:"))) << log[1].toStdString();
    EXPECT_TRUE(log[2].contains(QStringLiteral("cannot be reached"))) << log[2].toStdString();
    EXPECT_EQ(log[3], log[0]);
}

TEST_F(BrokerTest, KilledInMidStreamResendsOnlyWhatWasNotAcknowledged)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/#"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));

    const QString conf = state.path() + QStringLiteral("/watch.conf");
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[broker]\nhost = 127.0.0.1\nport = %1\nclient_id = tarn-test-probe\nreconnect_min = 0.05\n"
                           "[topics]\nprefix = %2\n[outbox]\nfolder = %3/outbox\n")
                .arg(broker.port())
                .arg(Prefix, state.path())
                .toUtf8());
    f.close();
    const qint64 perStation = 5000;
    QStringList args = {conf, QString::number(perStation)};
    args += Stations;

    QProcess probe;
    QByteArray output;
    QSet<QString> removedBeforeKill;
    QObject::connect(&probe, &QProcess::readyReadStandardOutput, &probe, [&] { output += probe.readAllStandardOutput(); });
    probe.start(QStringLiteral(TARN_FORWARD_PROBE), args);
    ASSERT_TRUE(probe.waitForStarted(-1));
    ASSERT_TRUE(waitUntil([&] { return output.count('\n') >= 200 || probe.state() == QProcess::NotRunning; }));
    ::kill(pid_t(probe.processId()), SIGKILL);
    probe.waitForFinished(-1);
    output += probe.readAllStandardOutput();
    ASSERT_FALSE(output.contains("done")) << "the program ended before it was killed: give it more events";
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("removed "))
            removedBeforeKill.insert(QString::fromUtf8(line.mid(8)));

    // The broker said "offline" for it (its last will).
    const QString presence = presenceTopic(Prefix);
    ASSERT_TRUE(waitUntil([&] {
        const auto p = subscriber.messagesOn(presence);
        return !p.empty() && p.back().payload == "offline";
    }));
    {
        Outbox left(state.path() + QStringLiteral("/outbox"), Outbox::DefaultBound, {});
        EXPECT_GT(left.count(), 0);
        EXPECT_LE(left.count(), 3 * perStation - removedBeforeKill.size());
    }

    QProcess again;
    again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    again.start(QStringLiteral(TARN_FORWARD_PROBE), args);
    ASSERT_TRUE(again.waitForFinished(-1));
    EXPECT_EQ(again.exitCode(), 0);
    const QByteArray rest = again.readAllStandardOutput();
    EXPECT_TRUE(rest.endsWith("done\n"));
    for (const QByteArray& line : rest.split('\n'))
        EXPECT_FALSE(removedBeforeKill.contains(QString::fromUtf8(line.mid(8)))) << line.toStdString();

    ASSERT_TRUE(waitUntil([&] { return distinctIds(subscriber).size() == 3 * perStation; }));
    EXPECT_TRUE(complete(eventsReceived(subscriber), perStation, removedBeforeKill));
    ASSERT_TRUE(waitUntil([&] { return subscriber.messagesOn(presence).back().payload == "offline"; }));
}

TEST_F(BrokerTest, RefusedConnectionsAreLoggedOnceAndRetried)
{
    ASSERT_TRUE(broker.start({true, true, QStringLiteral("watch"), QStringLiteral("right horse")})) << broker.error().toStdString();
    const TestCertificates& certs = broker.certificates();
    struct Case {
        const char* name;
        int protocol;
        QString caFile;
        bool clientCertificate;
        const char* password;
        const char* logged; // null: connects
        QString named;      // the file the line names
    } cases[] = {
        {"3.1.1", 4, certs.caFile, true, "right horse", nullptr, {}},
        {"5", 5, certs.caFile, true, "right horse", nullptr, {}},
        {"wrong password 3.1.1", 4, certs.caFile, true, "wrong horse", "refused the connection: Connection Refused: not authorised.", QStringLiteral("password")},
        {"wrong password 5", 5, certs.caFile, true, "wrong horse", "refused the connection: Not authorized.", QStringLiteral("password")},
        {"wrong CA", 4, certs.otherCaFile, true, "right horse", "The TLS connection to the MQTT broker", certs.otherCaFile},
        {"no client certificate", 4, certs.caFile, false, "right horse", "asks for a client certificate", certs.caFile},
    };
    QTemporaryDir files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString passwordFile = files.path() + QStringLiteral("/password");
        BrokerSettings s = settings();
        s.host = QStringLiteral("localhost");
        s.protocol = c.protocol;
        s.caFile = c.caFile;
        if (c.clientCertificate) {
            s.certFile = certs.clientCert;
            s.keyFile = certs.clientKey;
        }
        s.username = QStringLiteral("watch");
        s.password = QString::fromUtf8(c.password);
        s.passwordFile = passwordFile;
        Outbox outbox(files.path() + QLatin1Char('/') + QString::fromLatin1(c.name), 10, {});
        outbox.add(events({QStringLiteral("north")}, 1, 1));
        Publisher publisher(s, outbox);
        QStringList log;
        QObject::connect(&publisher, &Publisher::logMessage, &publisher, [&](const QString& line) { log.append(line); });
        publisher.start();
        if (!c.logged) {
            ASSERT_TRUE(waitUntil([&] { return outbox.count() == 0; }));
            EXPECT_EQ(publisher.attempts(), 1);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return publisher.attempts() >= 4; }));
        publisher.stop();
        ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log[0].contains(QString::fromUtf8(c.logged))) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(c.named == QLatin1String("password") ? passwordFile : c.named)) << log[0].toStdString();
        EXPECT_TRUE(log[0].endsWith(QStringLiteral("Retrying."))) << log[0].toStdString();
        EXPECT_EQ(outbox.count(), 1);
    }
}

} // namespace
