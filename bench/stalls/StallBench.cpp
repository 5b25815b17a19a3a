// Steps that must never wait out a time-out, timed (the tests check only
// their order and outcome):
// - a poll tick delivering the station in use's new event while another
//   watched station is locked exclusively (aim: tens of milliseconds, not
//   the database time-out);
// - opening a Jet file whose catalog page was damaged at random and reading
//   every table, which either works or fails with a description.
#include "data/jet/JetErrors.h"
#include "data/jet/JetFile.h"
#include "data/tests/DataFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace tarn;
using namespace tarn::testing;

namespace {

void BM_TickWhileAnotherStationIsLocked(benchmark::State& state)
{
    DataFixture f;
    f.platform.databaseTimeoutSeconds = 30;
    const QString a = f.station(QStringLiteral("a"), withEvents(20));
    const QString b = f.station(QStringLiteral("b"), withEvents(20));
    f.addProfile(QStringLiteral("Mill A"), a);
    f.addProfile(QStringLiteral("Mill B"), b);
    f.useProfile(1);
    f.start();
    f.tick();
    station::DatabaseLock lock(b);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        station::appendEvent(a, ev("01", 1 + n++ % 20));
        state.ResumeTiming();
        f.tick();
    }
    if (!f.prompt.shown.isEmpty())
        state.SkipWithError("a message box was shown");
}
BENCHMARK(BM_TickWhileAnotherStationIsLocked)->Unit(benchmark::kMillisecond)->Iterations(20);

void write(const QString& path, qint64 at, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite) && file.seek(at))
        file.write(bytes);
}

// One random edit of the catalog's definition page per iteration, as the
// damage tests make them; the slowest copy is reported beside the mean.
void BM_OpenAndReadADamagedCatalog(benchmark::State& state)
{
    const QString name = state.range(0) == 0 ? QStringLiteral("nwind.mdb") : QStringLiteral("DateTestDatabase.mdb");
    QTemporaryDir dir;
    const QString source = QStringLiteral(TARN_JET_TESTDATA) + QLatin1Char('/') + name;
    const QString copy = dir.filePath(QStringLiteral("mutated.mdb"));
    QFile::copy(source, copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QFile whole(source);
    whole.open(QIODevice::ReadOnly);
    const QByteArray original = whole.readAll();
    const int pageSize = original[0x14] == 0 ? 2048 : 4096;
    const QByteArray catalog = original.mid(2 * pageSize, pageSize);
    std::mt19937 random(20261214);
    double slowestMs = 0;
    int refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray page = catalog;
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e)
            page[int(random() % quint32(pageSize))] = char(random() & 0xff);
        write(copy, 2 * pageSize, page);
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        try {
            auto file = jet::JetFile::open(copy, QString());
            for (const QString& table : file->tableNames()) {
                try {
                    jet::JetTable t(*file, table);
                    std::vector<int> cols;
                    for (const jet::JetColumn& c : t.columns())
                        cols.push_back(c.ordinal);
                    qint64 rows = 0;
                    t.scan(cols, [&](const jet::Row&) { ++rows; });
                    benchmark::DoNotOptimize(rows);
                } catch (const Failure&) {
                }
            }
        } catch (const Failure&) {
            ++refused;
        }
        slowestMs = std::max(slowestMs,
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    state.counters["slowest_ms"] = slowestMs;
    state.counters["refused"] = refused;
}
BENCHMARK(BM_OpenAndReadADamagedCatalog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(150);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
