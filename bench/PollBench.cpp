// The poll's cost without the echo wait: one tick over six reachable local
// stations with nothing new, and fetching 1,000 new events at once.
#include "data/tests/DataFixture.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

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
    for (auto _ : state)
        f.tick();
    state.counters["per_profile_us"] = benchmark::Counter(double(state.iterations()) * 6,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
