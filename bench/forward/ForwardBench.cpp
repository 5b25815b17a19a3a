// Forwarding to the plant, measured on the real programs: six stations each
// recording with the station tool (one process per station, aim 200 events
// a second), Debian's mosquitto on a loopback port, a subscriber on it.
//
//   1. Latency: the watch service (tarnwick-watch) forwards for SECONDS; for
//      every event, the time from the station's commit (the station stamps
//      the event with its clock, to the hundredth, just before committing)
//      to the subscriber's receipt: median, 99th percentile, worst.
//   2. Processor time: the service's per event delivered, beside the desktop
//      program's (tarnwick-remote offscreen) on the same stations for the
//      same time.
//   3. Drain: the broker stopped for OUTAGE seconds while the stations keep
//      recording; from its start again until every held event has arrived:
//      events a second out of the outbox.
//
//   forward_bench [SECONDS [OUTAGE]]      (defaults 20 and 60; TMPDIR=/dev/shm
//                                          keeps the station tool's commits quick)
#include "tools/station/Station.h"
#include "watch/forward/tests/TestBroker.h"
#include "watch/service/tests/ServiceProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace tarn;
using forward::testing::TestBroker;
using forward::testing::TestSubscriber;
using forward::testing::waitUntil;
using service::testing::ServiceProcess;

namespace {

constexpr int Stations = 6;
constexpr int EventsPerSecond = 200;

// Processor time (user + system) of a running process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return fields.size() > 13 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

QString tool(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + name;
}

// The station tool recording into each folder until stopped.
class Recorders {
public:
    explicit Recorders(const QStringList& folders)
    {
        for (const QString& f : folders) {
            auto p = std::make_unique<QProcess>();
            p->start(tool(QStringLiteral("tarnwick-station")), {QStringLiteral("append"), f, QStringLiteral("--rate"), QString::number(EventsPerSecond)});
            p->waitForStarted();
            m_processes.push_back(std::move(p));
        }
    }
    ~Recorders() { stop(); }
    void stop()
    {
        for (auto& p : m_processes)
            if (p->state() != QProcess::NotRunning)
                p->terminate();
        for (auto& p : m_processes)
            p->waitForFinished(30000);
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

qint64 recordedMax(const QString& folder)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {station::databaseFile(folder), QStringLiteral("select max(BVEventID) from BVEvent;")});
    shell.waitForFinished(60000);
    return QString::fromUtf8(shell.readAll()).trimmed().toLongLong();
}

qint64 recordedSince(const QStringList& folders, const std::vector<qint64>& before)
{
    qint64 n = 0;
    for (int i = 0; i < folders.size(); ++i)
        n += recordedMax(folders[i]) - before[size_t(i)];
    return n;
}

std::vector<qint64> maxima(const QStringList& folders)
{
    std::vector<qint64> m;
    for (const QString& f : folders)
        m.push_back(recordedMax(f));
    return m;
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

size_t eventCount(const TestSubscriber& s)
{
    return s.count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(QByteArray(argv[1]).toInt(), 1) : 20;
    const int outage = argc > 2 ? std::max(QByteArray(argv[2]).toInt(), 1) : 60;
    if (const QString missing = TestBroker::missing(); !missing.isEmpty()) {
        std::printf("forward_bench: %s\n", qPrintable(missing));
        return 0;
    }
    QTemporaryDir root;
    QStringList folders;
    std::vector<std::pair<QString, QString>> profiles;
    for (int i = 1; i <= Stations; ++i) {
        const QString dir = root.filePath(QStringLiteral("station%1").arg(i));
        station::CreateOptions o;
        o.events = 1000;
        o.seed = quint32(i);
        station::createStation(dir, o);
        folders << dir;
        profiles.emplace_back(QStringLiteral("Mill %1").arg(i), dir);
    }
    TestBroker broker;
    if (!broker.start({})) {
        std::printf("forward_bench: the broker does not start: %s\n", qPrintable(broker.error()));
        return 1;
    }
    auto subscriber = std::make_unique<TestSubscriber>(broker.port(), QStringLiteral("test/plant/+/events"), QStringLiteral("bench-subscriber"));
    waitUntil([&] { return subscriber->subscribed(); });

    // ---- 1. latency and the service's processor time -----------------------------------
    ServiceProcess service({broker.port(), {}, {}, {}, 0}, profiles, 1000);
    service.start();
    wait(3000); // every station read once
    std::vector<qint64> before = maxima(folders);
    double cpuBefore = cpuSeconds(service.pid());
    {
        Recorders recorders(folders);
        wait(seconds * 1000);
        recorders.stop();
    }
    const qint64 recorded = recordedSince(folders, before);
    waitUntil([&] { return qint64(eventCount(*subscriber)) >= recorded; }, 60000);
    const double serviceCpu = cpuSeconds(service.pid()) - cpuBefore;
    std::vector<double> latencies;
    for (const TestSubscriber::Message& m : subscriber->messages()) {
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        const QDateTime when = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        if (when.isValid())
            latencies.push_back(double(m.receivedMs - when.toMSecsSinceEpoch()));
    }
    std::printf("stations: %d, each aiming at %d events/s for %d s: %lld recorded (%.0f/s a station), %zu delivered\n", Stations,
                EventsPerSecond, seconds, recorded, double(recorded) / Stations / seconds, latencies.size());
    std::printf("latency commit -> subscriber (10 ms resolution), polling every 1000 ms: median %.0f ms, 99th percentile %.0f ms, worst %.0f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::printf("service processor time: %.2f s for %lld events, %.1f us an event\n", serviceCpu, recorded,
                recorded > 0 ? serviceCpu * 1e6 / double(recorded) : 0.0);

    // ---- 3. drain after an outage ---------------------------------------------------------
    const size_t delivered = eventCount(*subscriber);
    before = maxima(folders);
    broker.stop();
    {
        Recorders recorders(folders);
        wait(outage * 1000);
        recorders.stop();
    }
    const qint64 held = recordedSince(folders, before);
    wait(2000); // the last steps taken into the outbox
    QElapsedTimer drain;
    broker.start();
    drain.start();
    waitUntil([&] { return qint64(eventCount(*subscriber) - delivered) >= held; }, 3600000);
    const double drainSeconds = double(drain.elapsed()) / 1000.0;
    std::printf("broker away %d s: %lld events held, all delivered %.1f s after it started again: %.0f events/s out of the outbox\n",
                outage, held, drainSeconds, double(held) / drainSeconds);
    service.terminate();

    // ---- 2. the desktop program on the same stations ----------------------------------------
    QTemporaryDir home;
    QFile settings(home.filePath(QStringLiteral("settings.ini")));
    settings.open(QIODevice::WriteOnly);
    settings.write("[CurrentConnection]\nCurrentIndex=1\n\n[Profiles]\n");
    for (const auto& [name, path] : profiles)
        settings.write(name.toUtf8() + "=" + path.toUtf8() + "\n");
    settings.close();
    QProcess desktop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    desktop.setProcessEnvironment(env);
    desktop.start(tool(QStringLiteral("tarnwick-remote")), {QStringLiteral("--settings"), settings.fileName()});
    desktop.waitForStarted();
    wait(3000);
    before = maxima(folders);
    cpuBefore = cpuSeconds(desktop.processId());
    {
        Recorders recorders(folders);
        wait(seconds * 1000);
        recorders.stop();
    }
    wait(2000);
    const qint64 recordedDesktop = recordedSince(folders, before);
    const double desktopCpu = cpuSeconds(desktop.processId()) - cpuBefore;
    desktop.terminate();
    desktop.waitForFinished(30000);
    std::printf("desktop program (offscreen) processor time: %.2f s for %lld events, %.1f us an event; the service %.2f of it\n", desktopCpu,
                recordedDesktop, recordedDesktop > 0 ? desktopCpu * 1e6 / double(recordedDesktop) : 0.0,
                desktopCpu > 0 && recordedDesktop > 0 && recorded > 0 ? (serviceCpu / double(recorded)) / (desktopCpu / double(recordedDesktop)) : 0.0);
    return 0;
}
