// The window thread of the real program (offscreen) while six stations keep
// recording: the longest time it is busy, measured by a 5 ms heartbeat timer
// on it (the largest gap between two beats, less the 5 ms), the program's
// processor time per event beside the sqlite3 shell reading the same rows,
// and its resident memory over the run.
//
//   BM_SixStationsRecording: six stations, each recording 200 events a second
//     (the station tool, one process per station, writing its own folder).
//   BM_ShareHangs: the same, while the share of the station in use hangs for
//     the whole run (tests/share/HungShare.h: its worker is stuck inside a
//     read of the station's driver, as on a dead NFS or SMB server).
//
// TARN_WATCH_SECONDS sets the length of each run (default 20).
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "shell/BrandvaleForm.h"
#include "tests/ProgramFixture.h"
#include "tests/share/HungShare.h"
#include "bench/Heartbeat.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

constexpr int Stations = 6;
constexpr int EventsPerSecond = 200;

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resident memory of this process now (VmRSS) or at most (VmHWM), in MB.
double residentMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

int runSeconds()
{
    const int s = qEnvironmentVariableIntValue("TARN_WATCH_SECONDS");
    return s > 0 ? s : 20;
}

QString stationTool()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/tarnwick-station");
}

// The newest event number a station has recorded (the sqlite3 shell).
qint64 recordedMax(const QString& folder)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {folder + QStringLiteral("/brandvale.mdb"), QStringLiteral("select max(BVEventID) from BVEvent;")});
    shell.waitForFinished(60000);
    return QString::fromUtf8(shell.readAll()).trimmed().toLongLong();
}

// The sqlite3 shell reading the given rows of a station with their code
// groups and descriptions, as the poll hands them over: its processor time
// (user + system, from `.timer on`), in seconds.
double shellSeconds(const QString& folder, qint64 above, qint64 upTo)
{
    const QString q = QStringLiteral(
                          "select bve.BVEventID, bve.RackID, bve.CardID, bve.EventCode, bve.ZoneNumber, bve.EventDate, "
                          "bve.HundredthSecond, bve.SparkCount, ec.EventCodeGroupID, ec.Description from BVEvent bve inner "
                          "join EventCodes ec on bve.EventCode = ec.EventCodeID where BVEventID > %1 and BVEventID <= %2 "
                          "order by bveventid asc;")
                          .arg(above)
                          .arg(upTo);
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {folder + QStringLiteral("/brandvale.mdb")});
    shell.write(QStringLiteral(".timer on\n.output /dev/null\n%1\n").arg(q).toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(60000);
    static const QRegularExpression re(QStringLiteral("user ([0-9.]+) sys ([0-9.]+)"));
    const auto m = re.match(QString::fromUtf8(shell.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() + m.captured(2).toDouble() : 0;
}

struct WatchSetup : ProgramFixture {
    explicit WatchSetup(bool hang) : ProgramFixture(1000)
    {
        // The watch runs on the real clock: a station not answering is
        // noticed after real seconds, as in the program.
        platform.clock = &realClock;
        for (int i = 1; i <= Stations; ++i) {
            station::CreateOptions o;
            o.events = 1000;
            const QString name = QStringLiteral("Mill %1").arg(i);
            dirs << station(name, o);
            addProfile(name, dirs.last());
        }
        useProfile(1);
        if (hang)
            share = std::make_unique<HungShare>(dirs.first());
        form = std::make_unique<BrandvaleForm>(platform);
        form->start();
        form->show();
        settle(2000);
        if (share)
            share->hang();
    }
    ~WatchSetup() override
    {
        stopRecording();
        form.reset();
        if (share) {
            share->release();
            share->waitUntilClosed();
        }
    }
    void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void startRecording()
    {
        for (const QString& dir : dirs) {
            auto p = std::make_unique<QProcess>();
            p->setProgram(stationTool());
            p->setArguments({QStringLiteral("append"), dir, QStringLiteral("--rate"), QString::number(EventsPerSecond)});
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->setStandardOutputFile(QProcess::nullDevice());
            p->start();
            writers.push_back(std::move(p));
        }
    }
    void stopRecording()
    {
        for (auto& p : writers) {
            p->terminate();
            p->waitForFinished(5000);
        }
        writers.clear();
    }
    qint64 seen(int slot) const { return form->bvs()->Database->NumberofEvents(slot); }

    QStringList dirs;
    std::unique_ptr<HungShare> share;
    SystemClock realClock;
    std::unique_ptr<BrandvaleForm> form;
    std::vector<std::unique_ptr<QProcess>> writers;
};

void runWatch(benchmark::State& state, bool hang)
{
    for (auto _ : state) {
        WatchSetup s(hang);
        if (!s.form->bvs()) {
            state.SkipWithError("the program did not start");
            return;
        }
        std::array<qint64, Stations + 1> before{};
        for (int k = 1; k <= Stations; ++k)
            before[size_t(k)] = s.seen(k);
        const double rssStart = residentMb("VmRSS:");
        double rssEarly = 0;
        s.startRecording();

        bench::Heartbeat heartbeat;
        const int seconds = runSeconds();
        QTimer early;
        early.setSingleShot(true);
        QObject::connect(&early, &QTimer::timeout, [&] { rssEarly = residentMb("VmRSS:"); });
        early.start(seconds * 100); // a tenth into the run: the workers are up to speed
        const double cpuStart = processCpuSeconds();
        heartbeat.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        heartbeat.stop();
        s.stopRecording();
        // What the poll still owes is caught up (the hung station's excepted).
        s.settle(3000);
        const double cpu = processCpuSeconds() - cpuStart;
        const double rssEnd = residentMb("VmRSS:");

        qint64 events = 0;
        double shell = 0;
        for (int k = 1; k <= Stations; ++k) {
            const qint64 n = s.seen(k) - before[size_t(k)];
            events += n;
            if (n > 0)
                shell += shellSeconds(s.dirs.at(k - 1), before[size_t(k)], s.seen(k));
        }
        state.SetIterationTime(double(seconds));
        state.counters["busy_max_ms"] = heartbeat.longestBusyMs();
        state.counters["beats"] = double(heartbeat.beats());
        state.counters["events"] = double(events);
        state.counters["cpu_us_per_event"] = events ? cpu * 1e6 / double(events) : 0;
        state.counters["shell_us_per_event"] = events ? shell * 1e6 / double(events) : 0;
        state.counters["rss_start_mb"] = rssStart;
        state.counters["rss_early_mb"] = rssEarly;
        state.counters["rss_end_mb"] = rssEnd;
        state.counters["rss_max_mb"] = residentMb("VmHWM:");
        if (hang)
            state.counters["stuck_station_events"] = double(s.seen(1) - before[1]);
        // The figures also when a check below fails (a failed run shows no
        // counters).
        for (const auto& [name, counter] : state.counters)
            std::fprintf(stderr, "%s %s=%g\n", hang ? "BM_ShareHangs" : "BM_SixStationsRecording", name.c_str(), double(counter));
        if (hang) {
            if (s.form->stationHealth(1) != ShellHooks::StationHealth::NotAnswering)
                state.SkipWithError("the hung station was not shown as not answering");
        }
        // Every event the stations recorded was delivered (the station tool
        // may record fewer than asked for: each event is a commit of its own).
        qint64 recorded = 0, missing = 0;
        for (int k = hang ? 2 : 1; k <= Stations; ++k) {
            const qint64 max = recordedMax(s.dirs.at(k - 1));
            recorded += max - before[size_t(k)];
            missing += std::max<qint64>(0, max - s.seen(k));
        }
        state.counters["recorded_per_station_s"] = double(recorded) / double(hang ? Stations - 1 : Stations) / seconds;
        std::fprintf(stderr, "%s recorded=%lld missing=%lld\n", hang ? "BM_ShareHangs" : "BM_SixStationsRecording",
                     static_cast<long long>(recorded), static_cast<long long>(missing));
        if (missing > 0)
            state.SkipWithError("the poll did not deliver every recorded event");
    }
}

void BM_SixStationsRecording(benchmark::State& state)
{
    runWatch(state, false);
}
BENCHMARK(BM_SixStationsRecording)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_ShareHangs(benchmark::State& state)
{
    runWatch(state, true);
}
BENCHMARK(BM_ShareHangs)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
