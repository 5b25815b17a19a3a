// The monitoring loop with the real windows (offscreen): processing 1,000
// new events at once, and the time from the station appending an alarm to
// its row on screen (at most one polling interval plus 50 ms).
#include "live/frmCurrentEvents.h"
#include "shell/BrandvaleForm.h"
#include "data/CBrandvaleServer.h"
#include "tests/ProgramFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <random>

using namespace tarn;
using namespace tarn::testing;

namespace {

// The shared program fixture with one station of 5,000 events in use and
// the main window shown on it.
struct LiveSetup : ProgramFixture {
    explicit LiveSetup(int pollMs) : ProgramFixture(pollMs)
    {
        station::CreateOptions o;
        o.events = 5000;
        stationDir = station("Bench Mill", o);
        addProfile("Bench Mill", stationDir);
        useProfile(1);
        form = std::make_unique<BrandvaleForm>(platform);
        form->show();
    }
    ~LiveSetup() override { form.reset(); }
    QTreeWidget* list() const { return form->currentEvents()->list(); }

    QString stationDir;
    std::unique_ptr<BrandvaleForm> form;
};

void BM_AdvanceEvent1000New(benchmark::State& state)
{
    LiveSetup s(1000);
    s.form->bvs()->CheckBufferTimer->stop();
    quint32 seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        station::appendRandom(s.stationDir, 1000, seed++);
        state.ResumeTiming();
        s.form->bvs()->CheckBufferTimer_Timer(0); // one tick hands the 1,000 over
    }
    if (!s.prompt.shown.isEmpty())
        state.SkipWithError(s.prompt.shown.first().text.toUtf8().constData());
}
BENCHMARK(BM_AdvanceEvent1000New)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AlarmToScreenLatency(benchmark::State& state)
{
    const int pollMs = int(state.range(0));
    LiveSetup s(pollMs);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> offset(0, pollMs);
    double worst = 0;
    int hundredths = 0;
    for (auto _ : state) {
        // Append at a random moment within the polling interval.
        QElapsedTimer wait;
        wait.start();
        const int delay = offset(rng);
        while (wait.elapsed() < delay)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        station::NewEvent e;
        e.code = "01";
        e.zone = 7;
        e.hundredths = (hundredths = (hundredths + 1) % 100);
        e.when = QDateTime::currentDateTime();
        const QString stamp = e.when.toString("MM/dd/yyyy HH:mm:ss") + QStringLiteral(":%1").arg(e.hundredths, 2, 10, QLatin1Char('0'));
        QElapsedTimer t;
        t.start();
        station::appendEvent(s.stationDir, e);
        for (;;) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            QTreeWidget* l = s.list();
            const int n = l->topLevelItemCount();
            if (n > 0 && l->topLevelItem(n - 1)->text(3) == stamp)
                break;
            if (t.elapsed() > 10 * pollMs) {
                state.SkipWithError("the alarm did not reach the screen");
                return;
            }
        }
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["limit_ms"] = pollMs + 50;
}
BENCHMARK(BM_AlarmToScreenLatency)->Arg(1000)->Arg(250)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tarnwick Remote");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
