// The watch service as a real process: stations made by the station tool,
// Debian's mosquitto on a free loopback port, a subscriber that keeps
// everything. Events of three stations arrive once each and in order; a
// broker that is away loses nothing; a service killed in mid-stream resends
// only what was not acknowledged and forwards what the stations recorded
// meanwhile; refused connections are one log line each; a station's fault
// shows on its state topic.
#include "watch/service/tests/ServiceProcess.h"

#include "tools/station/Station.h"
#include "watch/service/ServiceLog.h"
#include "watch/forward/EventMessage.h"
#include "watch/forward/Publisher.h"
#include "watch/forward/tests/TestBroker.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarn::forward;
using namespace tarn::forward::testing;
using tarn::service::testing::ServiceProcess;
namespace station = tarn::station;

namespace {

const QString Prefix = QStringLiteral("test/plant");
const QStringList Profiles = {QStringLiteral("North Mill"), QStringLiteral("South Mill"), QStringLiteral("East Mill")};

struct Received {
    QString profile, station;
    qint64 number = 0;
    QJsonObject event;
    QByteArray payload;
};

std::vector<Received> eventsReceived(const TestSubscriber& subscriber)
{
    std::vector<Received> out;
    for (const TestSubscriber::Message& m : subscriber.messages()) {
        if (!m.topic.endsWith(QStringLiteral("/events")))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        out.push_back({o.value(QStringLiteral("profile")).toString(), o.value(QStringLiteral("station")).toString(),
                       o.value(QStringLiteral("number")).toInteger(), o, m.payload});
    }
    return out;
}

// How many lines of the service's log so far contain `text`.
int linesWith(ServiceProcess& service, const QString& text)
{
    int n = 0;
    for (const QString& line : service.log())
        n += line.contains(text) ? 1 : 0;
    return n;
}

// The last state a profile's state topic carried; empty when none.
QString lastState(const TestSubscriber& subscriber, const QString& profile)
{
    const auto messages = subscriber.messagesOn(stateTopic(Prefix, profile));
    return messages.empty() ? QString() : QString::fromUtf8(messages.back().payload);
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = TestBroker::missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        for (const QString& name : Profiles) {
            const QString dir = root.filePath(name);
            station::CreateOptions o;
            o.events = 5;
            o.seed = quint32(folders.size() + 1);
            station::createStation(dir, o);
            folders << dir;
            profiles.emplace_back(name, dir);
        }
    }

    ServiceProcess::Options brokerAt() const { return {broker.port(), {}, {}, {}, 0}; }

    // The service has read every station once: each state topic says so.
    ::testing::AssertionResult watching(const TestSubscriber& subscriber)
    {
        if (waitUntil([&] {
                for (const QString& p : Profiles)
                    if (lastState(subscriber, p) != QLatin1String("normal"))
                        return false;
                return true;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not every station's state arrived";
    }

    // `count` events of each station, their numbers kept per station.
    void record(int count)
    {
        for (int i = 0; i < count; ++i)
            for (int s = 0; s < folders.size(); ++s) {
                station::NewEvent e;
                e.code = QStringLiteral("1C");
                e.zone = 3;
                recorded[Profiles[s]].push_back(station::appendEvent(folders[s], e));
            }
    }

    qint64 recordedCount() const
    {
        qint64 n = 0;
        for (const auto& [profile, numbers] : recorded)
            n += qint64(numbers.size());
        return n;
    }

    // Every recorded event arrived, in order per station once repeats are
    // left out (a repeat is the same message); `repeats` counts them.
    ::testing::AssertionResult complete(const std::vector<Received>& received, int* repeats = nullptr)
    {
        std::map<QString, std::vector<qint64>> arrived;
        std::map<QString, QByteArray> first;
        int again = 0;
        for (const Received& r : received) {
            const QString id = r.event.value(QStringLiteral("id")).toString();
            if (id != messageId(r.station, r.number))
                return ::testing::AssertionFailure() << "id " << id.toStdString();
            const auto [it, isNew] = first.emplace(id, r.payload);
            if (!isNew) {
                if (it->second != r.payload)
                    return ::testing::AssertionFailure() << "repeat of " << id.toStdString() << " differs";
                ++again;
                continue;
            }
            arrived[r.profile].push_back(r.number);
        }
        if (repeats)
            *repeats = again;
        for (const QString& p : Profiles)
            if (arrived[p] != recorded[p])
                return ::testing::AssertionFailure() << p.toStdString() << ": " << arrived[p].size() << " events arrived of "
                                                     << recorded[p].size() << " recorded, or not in their order";
        return ::testing::AssertionSuccess();
    }

    QTemporaryDir root;
    TestBroker broker;
    QStringList folders;
    std::vector<std::pair<QString, QString>> profiles;
    std::map<QString, std::vector<qint64>> recorded;
};

TEST_F(ServiceTest, EventsOfThreeStationsArriveOnceEachInOrder)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/#"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));
    ServiceProcess service(brokerAt(), profiles);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(watching(subscriber)) << service.log().join(QLatin1Char('\n')).toStdString();

    // The history before the service first met the stations is not
    // forwarded; everything recorded from then on is, the stations
    // recording side by side.
    record(40);
    station::NewEvent alarm;
    alarm.code = QStringLiteral("01");
    alarm.zone = 5;
    alarm.sparks = 7;
    alarm.hundredths = 42;
    alarm.when = QDateTime(QDate(2026, 12, 15), QTime(8, 15, 2));
    recorded[Profiles[1]].push_back(station::appendEvent(folders[1], alarm));
    ASSERT_TRUE(waitUntil([&] { return qint64(eventsReceived(subscriber).size()) >= recordedCount(); }));
    int repeats = -1;
    EXPECT_TRUE(complete(eventsReceived(subscriber), &repeats));
    EXPECT_EQ(repeats, 0);
    EXPECT_EQ(recorded[Profiles[0]].front(), 6);

    // The alarm as the plant sees it, and its station's state.
    // (The stations' streams interleave: it need not be the last to arrive.)
    Received last;
    for (const Received& r : eventsReceived(subscriber))
        if (r.profile == Profiles[1] && r.number == recorded[Profiles[1]].back())
            last = r;
    ASSERT_EQ(last.number, recorded[Profiles[1]].back());
    EXPECT_EQ(last.station, QDir::cleanPath(folders[1]));
    EXPECT_EQ(last.event.value(QStringLiteral("code")).toString(), QStringLiteral("01"));
    EXPECT_EQ(last.event.value(QStringLiteral("class")).toString(), QStringLiteral("alarm"));
    EXPECT_FALSE(last.event.value(QStringLiteral("description")).toString().isEmpty());
    EXPECT_EQ(last.event.value(QStringLiteral("zone")).toInt(), 5);
    EXPECT_FALSE(last.event.value(QStringLiteral("zoneName")).toString().isEmpty()) << last.payload.toStdString();
    EXPECT_EQ(last.event.value(QStringLiteral("card")).toInt(), 3);
    EXPECT_EQ(last.event.value(QStringLiteral("sparks")).toInt(), 7);
    EXPECT_EQ(last.event.value(QStringLiteral("time")).toString(), QStringLiteral("2026-12-15T08:15:02.42+00:00"));
    ASSERT_TRUE(waitUntil([&] { return lastState(subscriber, Profiles[1]) == QLatin1String("alarm"); }));

    // A clean stop says so and leaves nothing in the outbox.
    EXPECT_EQ(service.terminate(), 0) << service.log().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !subscriber.messagesOn(presenceTopic(Prefix)).empty()
                                    && subscriber.messagesOn(presenceTopic(Prefix)).back().payload == "offline"; }));
    EXPECT_TRUE(service.log().last().startsWith(QStringLiteral("Stopped; "))) << service.log().last().toStdString();
}

// The broker away for about 20 seconds while the stations go on recording.
TEST_F(ServiceTest, BrokerAwayForAWhileLosesNothing)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/+/events"), QStringLiteral("tarn-test-events"));
    TestSubscriber states(broker.port(), Prefix + QStringLiteral("/#"), QStringLiteral("tarn-test-states"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed() && states.subscribed(); }));
    ServiceProcess service(brokerAt(), profiles);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(watching(states));
    record(10);
    ASSERT_TRUE(waitUntil([&] { return qint64(eventsReceived(subscriber).size()) >= recordedCount(); }));

    broker.stop();
    for (int second = 0; second < 20; ++second) {
        record(5);
        QThread::msleep(1000);
    }
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        QSet<QString> ids;
        for (const Received& r : eventsReceived(subscriber))
            ids.insert(r.event.value(QStringLiteral("id")).toString());
        return ids.size() >= recordedCount();
    }));
    EXPECT_TRUE(complete(eventsReceived(subscriber)));
    EXPECT_EQ(service.terminate(), 0);
}

TEST_F(ServiceTest, KilledInMidStreamResendsOnlyWhatWasNotAcknowledged)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/#"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));
    ServiceProcess service(brokerAt(), profiles);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(watching(subscriber));
    record(300);
    // Killed while the events are on their way.
    ASSERT_TRUE(waitUntil([&] { return eventsReceived(subscriber).size() >= 100; }));
    service.kill();
    const size_t before = eventsReceived(subscriber).size();
    ASSERT_LT(qint64(before), recordedCount()) << "the stream had ended before the kill";
    // The stations go on recording while nobody forwards.
    record(50);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(waitUntil([&] {
        QSet<QString> ids;
        for (const Received& r : eventsReceived(subscriber))
            ids.insert(r.event.value(QStringLiteral("id")).toString());
        return ids.size() >= recordedCount();
    }));
    int repeats = -1;
    EXPECT_TRUE(complete(eventsReceived(subscriber), &repeats));
    // Only the events handed to the broker and not yet acknowledged and
    // removed when the service was killed come again: at most a window's
    // worth, never the whole stream.
    EXPECT_LE(repeats, Publisher::Window) << "of " << before << " sent before the kill";
    EXPECT_EQ(service.terminate(), 0);
}

// A small outbox fills while the broker is away: the events it refuses are
// read from their stations again once it has room, in their order.
TEST_F(ServiceTest, FullOutboxTakesRefusedEventsLater)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/#"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));
    ServiceProcess::Options options = brokerAt();
    options.outboxBound = 40;
    ServiceProcess service(options, profiles);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(watching(subscriber));
    broker.stop();
    record(60);
    const auto fullLines = [&] {
        int n = 0;
        for (const QString& line : service.log())
            n += line.contains(QStringLiteral(" is full (")) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return fullLines() >= 1; })) << service.log().join(QLatin1Char('\n')).toStdString();
    // More events while it is full, said no more; then the broker is back
    // (while it drains, the outbox may fill again, and says so again).
    record(20);
    EXPECT_EQ(fullLines(), 1) << service.log().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        QSet<QString> ids;
        for (const Received& r : eventsReceived(subscriber))
            ids.insert(r.event.value(QStringLiteral("id")).toString());
        return ids.size() >= recordedCount();
    })) << service.log().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(complete(eventsReceived(subscriber)));
    EXPECT_EQ(service.terminate(), 0);
}

TEST_F(ServiceTest, RefusedConnectionsAreOneLogLineAndRetried)
{
    struct Case {
        const char* name;
        bool tls;
        const char* logged;
    } cases[] = {
        {"wrong password", false, "refused the connection"},
        {"wrong CA", true, "The TLS connection to the MQTT broker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBroker broker;
        ASSERT_TRUE(broker.start({c.tls, false, QStringLiteral("watch"), QStringLiteral("right horse")})) << broker.error().toStdString();
        ServiceProcess::Options b{broker.port(), QStringLiteral("watch"), QStringLiteral("wrong horse"), {}, 0};
        if (c.tls) {
            b.password = QStringLiteral("right horse");
            b.caFile = broker.certificates().otherCaFile;
        }
        ServiceProcess service(b, profiles);
        ASSERT_TRUE(service.start());
        const auto lines = [&] {
            int n = 0;
            for (const QString& line : service.log())
                n += line.contains(QString::fromUtf8(c.logged)) ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(waitUntil([&] { return lines() >= 1; })) << service.log().join(QLatin1Char('\n')).toStdString();
        if (!c.tls) {
            // The broker lets anyone in from now on: the service's next
            // attempt gets in, and the stations' states arrive.
            broker.stop();
            ASSERT_TRUE(broker.start({false, false, {}, {}}));
            TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/#"));
            ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));
            ASSERT_TRUE(watching(subscriber));
        } else {
            // Some retries, each refused again, none logged again.
            QThread::msleep(3000);
        }
        EXPECT_EQ(service.terminate(), 0);
        EXPECT_EQ(lines(), 1) << service.log().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ServiceTest, StationFaultShowsOnTheStateTopic)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/#"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));
    ServiceProcess service(brokerAt(), profiles);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(watching(subscriber));

    // The second station's database replaced by junk, the third's removed.
    const QString junk = station::databaseFile(folders[1]);
    QFile::remove(junk);
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    ASSERT_TRUE(QFile::remove(station::databaseFile(folders[2])));
    ASSERT_TRUE(waitUntil([&] { return lastState(subscriber, Profiles[1]) == QLatin1String("fault")
                                    && lastState(subscriber, Profiles[2]) == QLatin1String("unreachable"); }))
        << lastState(subscriber, Profiles[1]).toStdString() << " " << lastState(subscriber, Profiles[2]).toStdString();
    EXPECT_EQ(lastState(subscriber, Profiles[0]), QStringLiteral("normal"));
    // The fault is said in the log once.
    const auto said = [&] { return linesWith(service, junk); };
    ASSERT_TRUE(waitUntil([&] { return said() >= 1; })) << service.log().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(service.terminate(), 0);
    EXPECT_EQ(said(), 1) << service.log().join(QLatin1Char('\n')).toStdString();
}

// A station's database replaced by a new one whose numbers start lower
// (the station's program set up again): its events from then on are
// forwarded under a new identity, none taken for a repeat of the old
// database's numbers, and the log says so once.
TEST_F(ServiceTest, AReplacedDatabaseGoesOnUnderANewIdentity)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    TestSubscriber subscriber(broker.port(), Prefix + QStringLiteral("/#"));
    ASSERT_TRUE(waitUntil([&] { return subscriber.subscribed(); }));
    ServiceProcess service(brokerAt(), profiles);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(watching(subscriber));
    record(10); // numbers 6 to 15 of each station
    ASSERT_TRUE(waitUntil([&] { return qint64(eventsReceived(subscriber).size()) >= recordedCount(); }));
    ASSERT_TRUE(complete(eventsReceived(subscriber)));

    QTemporaryDir fresh;
    station::CreateOptions o;
    o.events = 2;
    o.seed = 9;
    station::createStation(fresh.filePath(QStringLiteral("new")), o);
    const QString file = station::databaseFile(folders[0]);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(station::databaseFile(fresh.filePath(QStringLiteral("new"))), file));
    const auto said = [&] { return linesWith(service, QStringLiteral("was replaced")); };
    ASSERT_TRUE(waitUntil([&] { return said() >= 1; })) << service.log().join(QLatin1Char('\n')).toStdString();

    std::vector<qint64> renewed;
    for (int i = 0; i < 3; ++i) {
        station::NewEvent e;
        e.code = QStringLiteral("01");
        e.zone = 2;
        renewed.push_back(station::appendEvent(folders[0], e));
    }
    ASSERT_EQ(renewed, (std::vector<qint64>{3, 4, 5}));
    const QString identity = QDir::cleanPath(folders[0]) + QStringLiteral("#2");
    const auto arrived = [&] {
        std::vector<qint64> numbers;
        for (const Received& r : eventsReceived(subscriber))
            if (r.station == identity)
                numbers.push_back(r.number);
        return numbers;
    };
    ASSERT_TRUE(waitUntil([&] { return arrived().size() >= renewed.size(); }));
    EXPECT_EQ(arrived(), renewed);
    for (const Received& r : eventsReceived(subscriber)) {
        if (r.station == identity) {
            EXPECT_EQ(r.event.value(QStringLiteral("id")).toString(), identity + QStringLiteral("/") + QString::number(r.number));
        }
    }
    EXPECT_EQ(service.terminate(), 0);
    EXPECT_EQ(said(), 1);
}

// What systemd is told through its notification socket: ready once
// watching, the watchdog kept from the event loop, stopping at SIGTERM.
TEST_F(ServiceTest, TellsSystemdReadyWatchdogAndStopping)
{
    ASSERT_TRUE(broker.start({})) << broker.error().toStdString();
    const QByteArray path = QFile::encodeName(root.filePath(QStringLiteral("notify")));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    QStringList told;
    const auto read = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            told << QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n')).first();
        return told;
    };
    ServiceProcess service(brokerAt(), profiles);
    service.setEnvironment(QStringLiteral("NOTIFY_SOCKET"), QString::fromUtf8(path));
    service.setEnvironment(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(waitUntil([&] { return read().count(QStringLiteral("WATCHDOG=1")) >= 3; })) << told.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(told.first(), QStringLiteral("READY=1"));
    EXPECT_EQ(service.terminate(), 0);
    ASSERT_TRUE(waitUntil([&] { return read().contains(QStringLiteral("STOPPING=1")); }));
    EXPECT_EQ(told.count(QStringLiteral("READY=1")), 1);
    ::close(fd);
}

TEST(ServiceLog, OneLineAMessageWithItsPriorityForTheJournal)
{
    using tarn::service::Priority;
    using tarn::service::ServiceLog;
    for (const bool journal : {true, false}) {
        QTemporaryDir dir;
        const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("log")));
        FILE* to = std::fopen(file.constData(), "w");
        ASSERT_TRUE(to);
        const ServiceLog log(to, journal);
        log.write(Priority::Warning, QStringLiteral("There was an Error with Tarnwick DataBase!\r\nError# 26 Procedure# 0  gone\r\n"));
        log.write(Priority::Info, QStringLiteral("Stopping."));
        std::fclose(to);
        QFile f(dir.filePath(QStringLiteral("log")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), journal ? QByteArray("<4>There was an Error with Tarnwick DataBase! Error# 26 Procedure# 0  gone\n<6>Stopping.\n") : QByteArray("There was an Error with Tarnwick DataBase! Error# 26 Procedure# 0  gone\nStopping.\n"));
    }
    // Run by systemd, standard error is the stream JOURNAL_STREAM names.
    struct stat st {};
    ASSERT_EQ(::fstat(2, &st), 0);
    qputenv("JOURNAL_STREAM", QByteArray::number(qulonglong(st.st_dev)) + ":" + QByteArray::number(qulonglong(st.st_ino)));
    EXPECT_TRUE(ServiceLog::isJournalStream(2));
    qputenv("JOURNAL_STREAM", "1:2");
    EXPECT_FALSE(ServiceLog::isJournalStream(2));
    qunsetenv("JOURNAL_STREAM");
    EXPECT_FALSE(ServiceLog::isJournalStream(2));
}

TEST(ServiceCommandLine, HelpAndBadArgumentsGiveUsage)
{
    for (const QStringList& args : {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("--bogus")},
                                    QStringList{QStringLiteral("--config")}}) {
        QProcess p;
        p.start(QStringLiteral(TARN_WATCH_SERVICE), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains("Usage: tarnwick-watch [--config FILE]"));
    }
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral(TARN_WATCH_SERVICE), {QStringLiteral("--config"), dir.filePath(QStringLiteral("missing.conf"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("missing.conf cannot be read"));
}

} // namespace
