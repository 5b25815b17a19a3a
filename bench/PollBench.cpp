// The poll's cost without the echo wait: one tick over six reachable local
// stations with nothing new, and fetching 1,000 new events at once.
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
    const qint64 max = f.db().GetMaxEventNumber(1);
    for (auto _ : state) {
        f.db().beginHandOver(max);
        auto rs = f.db().GetCurrentEvents(int(max - before));
        f.db().endHandOver();
        benchmark::DoNotOptimize(rs);
        if (!rs || rs->RecordCount() < 900)
            state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_GetCurrentEvents1000New)->Unit(benchmark::kMillisecond);

// The same rows with what the shell's reference query also reads: each
// row's description, and its date as the list shows it.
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
    const qint64 max = f.db().GetMaxEventNumber(1);
    const int count = int(max - before);
    for (auto _ : state) {
        // As a tick hands rows over: read in the station's read transaction,
        // then described from the code table that transaction found.
        f.db().beginHandOver(max);
        f.db().prefetchHandOver(1, count);
        auto rs = f.db().GetCurrentEvents(count);
        if (!rs || rs->RecordCount() < 900) {
            state.SkipWithError("rows missing");
            break;
        }
        const int code = rs->requireColumn(QStringLiteral("EventCode"));
        const int date = rs->requireColumn(QStringLiteral("EventDate"));
        const int hundredths = rs->requireColumn(QStringLiteral("HundredthSecond"));
        for (rs->MoveFirst(); !rs->isEOF(); rs->MoveNext()) {
            benchmark::DoNotOptimize(f.db().GetEventDescription(rs->text(code)));
            benchmark::DoNotOptimize(event::dateTimeTextFromNaive(rs->intValue(date), int(rs->intValue(hundredths))));
        }
        f.db().endHandOver();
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
