// The poll's cost without the echo wait: one tick over six reachable local
// stations with nothing new, and fetching 1,000 new events at once.
#include "data/StationWorker.h"
#include "data/tests/DataFixture.h"

#include "data/EventRecord.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

using namespace tarn;
using namespace tarn::testing;

namespace {

void BM_PollTickSixProfilesNoNewEvents(benchmark::State& state)
{
    DataFixture f;
    for (int i = 1; i <= 6; ++i) {
        station::CreateOptions o;
        o.events = int(state.range(0));
        o.seed = quint32(i);
        f.addProfile(QStringLiteral("Station %1").arg(i), f.station(QStringLiteral("s%1").arg(i), o));
    }
    f.useProfile(1);
    f.start();
    f.tick();
    // TARN_BENCH_MARK set: a getppid() call before each tick marks where it
    // starts for `strace` (bench/tick-syscalls.sh counts what lies between).
    const bool mark = std::getenv("TARN_BENCH_MARK") != nullptr;
    for (auto _ : state) {
        if (mark)
            ::syscall(SYS_getppid);
        f.tick();
    }
    state.counters["per_profile_us"] = benchmark::Counter(double(state.iterations()) * 6,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    if (!f.prompt.shown.isEmpty())
        state.SkipWithError("a message box was shown");
}
BENCHMARK(BM_PollTickSixProfilesNoNewEvents)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A station's watch as its worker starts it, its last seen number `before`.
std::unique_ptr<StationWatch> watchFrom(DataFixture& f, const QString& folder, qint64 before, const QDateTime& now)
{
    StationSetup setup;
    setup.folder = folder;
    setup.maskTable = f.db().MaskTableName;
    setup.knownLastSeen = before;
    auto watch = std::make_unique<StationWatch>(f.network, setup);
    watch->setUp(true, now);
    return watch;
}

// A station worker's step that finds 1,000 new events: the maximum and the
// rows in its read transaction, each code described (what a tick hands over).
void BM_GetCurrentEvents1000New(benchmark::State& state)
{
    DataFixture f;
    station::CreateOptions o;
    o.events = 10000;
    const QString a = f.station("a", o);
    f.addProfile("A", a);
    f.useProfile(1);
    f.start();
    const qint64 before = f.db().NumberofEvents(1);
    station::appendRandom(a, 1000, 7);
    StepRequest request;
    request.echoStatus = 0;
    request.inUse = true;
    request.now = QDateTime::currentDateTime();
    for (auto _ : state) {
        state.PauseTiming();
        const auto watch = watchFrom(f, a, before, request.now);
        state.ResumeTiming();
        StationReport r = watch->step(request);
        benchmark::DoNotOptimize(r);
        if (r.rows.RecordCount() < 900)
            state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_GetCurrentEvents1000New)->Unit(benchmark::kMillisecond);

// The same rows as the window thread then takes them: each row's
// description, and its date as the list shows it.
void BM_GetCurrentEvents1000NewWithDescriptions(benchmark::State& state)
{
    DataFixture f;
    station::CreateOptions o;
    o.events = 10000;
    const QString a = f.station("a", o);
    f.addProfile("A", a);
    f.useProfile(1);
    f.start();
    const qint64 before = f.db().NumberofEvents(1);
    station::appendRandom(a, 1000, 7);
    StepRequest request;
    request.echoStatus = 0;
    request.inUse = true;
    request.now = QDateTime::currentDateTime();
    for (auto _ : state) {
        state.PauseTiming();
        const auto watch = watchFrom(f, a, before, request.now);
        state.ResumeTiming();
        StationReport r = watch->step(request);
        RecordSet& rs = r.rows;
        if (rs.RecordCount() < 900) {
            state.SkipWithError("rows missing");
            break;
        }
        const int code = rs.requireColumn(QStringLiteral("EventCode"));
        const int date = rs.requireColumn(QStringLiteral("EventDate"));
        const int hundredths = rs.requireColumn(QStringLiteral("HundredthSecond"));
        for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext()) {
            benchmark::DoNotOptimize(r.descriptions.value(rs.text(code)).english);
            benchmark::DoNotOptimize(event::dateTimeTextFromNaive(rs.intValue(date), int(rs.intValue(hundredths))));
        }
    }
}
BENCHMARK(BM_GetCurrentEvents1000NewWithDescriptions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
