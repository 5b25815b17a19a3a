// The monitoring loop with the real windows (offscreen): processing 1,000
// new events at once, and the time from the station appending an alarm to
// its row on screen (at most one polling interval plus 50 ms).
#include "live/frmCurrentEvents.h"
#include "shell/BrandvaleForm.h"
#include "data/CBrandvaleServer.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "platform/testing/Fakes.h"
#include "tools/station/Station.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <random>

using namespace tarn;
using namespace tarn::testing;

namespace {

struct LiveSetup {
    explicit LiveSetup(int pollMs)
    {
        settings = std::make_unique<SettingsStore>(root.filePath("config/settings.ini"));
        const QString program = root.filePath("program");
        QDir().mkpath(program);
        QFile ini(program + "/Customer.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("Tarnwick Remote\r\nNetwork = %1\r\nMaxPing = 200\r\n").arg(pollMs).toLatin1());
        ini.close();
        station = root.filePath("station");
        station::CreateOptions o;
        o.events = 5000;
        station::createStation(station, o);
        settings->write("Profiles", "Bench Mill", station);
        settings->write("CurrentConnection", "CurrentIndex", "1");
        platform.prompt = &prompt;
        platform.network = &network;
        platform.sound = &sound;
        platform.clock = &clock;
        platform.settings = settings.get();
        platform.programFolder = program;
        form = std::make_unique<BrandvaleForm>(platform);
        form->show();
    }
    QTreeWidget* list() const { return form->currentEvents()->list(); }

    QTemporaryDir root;
    QString station;
    FakePrompt prompt;
    FakeNetworkProbe network;
    FakeSoundPlayer sound;
    FakeClock clock;
    std::unique_ptr<SettingsStore> settings;
    PlatformServices platform;
    std::unique_ptr<BrandvaleForm> form;
};

void BM_AdvanceEvent1000New(benchmark::State& state)
{
    LiveSetup s(1000);
    s.form->bvs()->CheckBufferTimer->stop();
    quint32 seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        station::appendRandom(s.station, 1000, seed++);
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
        station::appendEvent(s.station, e);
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
