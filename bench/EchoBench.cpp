// The user-interface thread while five of six stations do not answer: the
// longest time it is held without returning to its event loop, and how long
// after the tick starts an alarm of the sixth station shows. Three probes:
// echoes that wait on the thread (as a poll that pings one station after
// the other would), echoes that never answer and end at their time-out on
// the event loop, and real echoes of the program's own probe (sent without
// waiting, and each waited for as the poll once did). The real ones run only when TARN_ECHO_SILENT names five addresses of this machine
// that drop echo requests (bench/echo-netns.sh makes them in a network
// namespace and runs this); the sixth station is on 127.0.0.1.
// TARN_ECHO_KIND=tcp makes the real probe use its TCP fallback.
#include "data/tests/DataFixture.h"
#include "platform/LinuxNetworkProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tarn;
using namespace tarn::testing;

namespace {

enum class Echoes { Waiting,
                    NeverAnswer,
                    RealSockets,
                    RealSocketsWaiting };

// The five silent addresses of the real-socket run.
QStringList silentAddresses()
{
    return QString::fromLocal8Bit(qgetenv("TARN_ECHO_SILENT")).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Names and folders come from the fake network; the echoes from the mode.
class BenchProbe final : public NetworkProbe {
public:
    BenchProbe(FakeNetworkProbe& names, Echoes mode) : m_names(names), m_mode(mode) {}
    bool networkAlive() override { return true; }
    int ping(const QString& address, int timeoutMs, const QByteArray&) override
    {
        if (m_names.silent.contains(address)) {
            QThread::msleep(ulong(timeoutMs));
            return echo::TimedOut;
        }
        return echo::Success;
    }
    void startEcho(const QString& address, int timeoutMs, const QByteArray& payload, QObject* context,
                   std::function<void(int)> done) override
    {
        switch (m_mode) {
        case Echoes::RealSockets:
            m_real.startEcho(address, timeoutMs, payload, context, std::move(done));
            break;
        case Echoes::RealSocketsWaiting:
            done(m_real.ping(address, timeoutMs, payload));
            break;
        case Echoes::Waiting:
            done(ping(address, timeoutMs, payload));
            break;
        case Echoes::NeverAnswer: {
            const bool answers = !m_names.silent.contains(address);
            QTimer::singleShot(answers ? 0 : timeoutMs, context,
                               [done, answers] { done(answers ? echo::Success : echo::TimedOut); });
            break;
        }
        }
    }
    QString lookupHost(const QString& name) override { return m_names.lookupHost(name); }
    ShareInfo shareFor(const QString& path) override { return m_names.shareFor(path); }
    QByteArray ethernetAddress() override { return m_names.ethernetAddress(); }
    LinuxNetworkProbe& real() { return m_real; }

private:
    FakeNetworkProbe& m_names;
    Echoes m_mode;
    LinuxNetworkProbe m_real;
};

void BM_FiveOfSixStationsSilent(benchmark::State& state)
{
    const auto mode = Echoes(state.range(0));
    DataFixture f;
    BenchProbe probe(f.network, mode);
    f.platform.network = &probe;
    const QStringList realSilent = silentAddresses();
    const bool real = mode == Echoes::RealSockets || mode == Echoes::RealSocketsWaiting;
    if (real) {
        if (realSilent.size() != 5) {
            state.SkipWithError("TARN_ECHO_SILENT must name five addresses");
            return;
        }
        if (qgetenv("TARN_ECHO_KIND") == "tcp")
            probe.real().setEchoKind(LinuxNetworkProbe::EchoKind::Tcp);
    }
    // Stations 1-5 on computers that do not answer, 6 on this one.
    for (int i = 1; i <= 6; ++i) {
        const QString folder = f.station(QStringLiteral("s%1").arg(i), withEvents(100));
        f.addProfile(QStringLiteral("Station %1").arg(i), folder);
        if (i == 6)
            continue;
        ShareInfo share;
        share.network = true;
        share.host = QStringLiteral("mill%1").arg(i);
        share.uncName = QStringLiteral("//mill%1/station").arg(i);
        f.network.shares[folder] = share;
        const QString address = real ? realSilent.at(i - 1) : QStringLiteral("198.51.100.%1").arg(i);
        f.network.hosts[share.host] = address;
        f.network.silent << address;
    }
    const QString sixth = f.root.filePath(QStringLiteral("stations/s6"));
    f.useProfile(1);
    f.start();
    f.db().MaxPing = 200;

    // Per round: the longest hold; the median of the rounds is the figure,
    // the worst is shown too (a loaded machine can take the thread away).
    std::vector<double> busy;
    double worstAlarm = 0, sumAlarm = 0;
    int alarms = 0;
    for (auto _ : state) {
        // A 1 ms timer: the longest gap between its shots is the longest
        // time the thread did not come back to its loop.
        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer probeLoop;
        probeLoop.setTimerType(Qt::PreciseTimer);
        probeLoop.setInterval(1);
        QObject::connect(&probeLoop, &QTimer::timeout, [&] { longest = qMax(longest, gap.restart()); });
        gap.start();
        probeLoop.start();

        QElapsedTimer sinceTick;
        qint64 alarmAt = -1;
        bool alarmPending = false;
        for (int tick = 0; tick < 4; ++tick) {
            if (tick == 2) {
                // The station's write is not the program's work.
                station::appendEvent(sixth, ev("01", 3));
                alarmPending = true;
                gap.restart();
            }
            sinceTick.start();
            f.tick();
            for (;;) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                if (alarmPending && f.shell.shownStatus(6) == ProfileStatus::Alarm) {
                    alarmAt = sinceTick.nsecsElapsed();
                    alarmPending = false;
                }
                if (sinceTick.elapsed() >= 1000)
                    break;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        probeLoop.stop();
        // Back to a quiet picture for the next round.
        station::appendEvent(sixth, ev("05"));
        gap.restart();
        f.tick();
        while (f.server->tickInProgress())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        busy.push_back(double(longest));
        if (alarmAt >= 0) {
            worstAlarm = qMax(worstAlarm, alarmAt / 1e6);
            sumAlarm += alarmAt / 1e6;
            ++alarms;
        } else {
            state.SkipWithError("the alarm never showed");
        }
    }
    std::sort(busy.begin(), busy.end());
    state.counters["busy_ms"] = busy.empty() ? -1 : busy[busy.size() / 2];
    state.counters["busy_worst_ms"] = busy.empty() ? -1 : busy.back();
    state.counters["alarm_ms"] = alarms ? sumAlarm / alarms : -1;
    state.counters["alarm_worst_ms"] = worstAlarm;
    if (real) {
        const auto kind = probe.real().echoKind();
        std::string label = kind == LinuxNetworkProbe::EchoKind::Tcp ? "real sockets, TCP fallback"
            : kind == LinuxNetworkProbe::EchoKind::RawIcmp           ? "real sockets, raw ICMP"
                                                                     : "real sockets, datagram ICMP";
        if (mode == Echoes::RealSocketsWaiting)
            label += ", each echo waited for";
        state.SetLabel(label);
    }
    if (!f.prompt.shown.isEmpty())
        state.SkipWithError("a message box was shown");
}
BENCHMARK(BM_FiveOfSixStationsSilent)
    ->ArgName("echoes")
    ->Arg(int(Echoes::Waiting))
    ->Arg(int(Echoes::NeverAnswer))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!silentAddresses().isEmpty())
        benchmark::RegisterBenchmark("BM_FiveOfSixStationsSilent", BM_FiveOfSixStationsSilent)
            ->ArgName("echoes")
            ->Arg(int(Echoes::RealSockets))
            ->Arg(int(Echoes::RealSocketsWaiting))
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
