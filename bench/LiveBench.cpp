// The monitoring loop with the real windows (offscreen): processing 1,000
// new events at once, a flood of 3,000 with sounds and live printing to a
// file, resizing the window with 1,000 rows held, and the time from the
// station appending an alarm to its row on screen (at most one polling
// interval plus 50 ms).
#include "live/frmCurrentEvents.h"
#include "live/CurrentEventsModel.h"
#include "shell/BrandvaleForm.h"
#include "data/CBrandvaleServer.h"
#include "tests/ProgramFixture.h"
#include "bench/Heartbeat.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <random>
#include <ctime>
#include <sqlite3.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The shared program fixture with one station of 5,000 events in use and
// the main window shown on it.
struct LiveSetup : ProgramFixture {
    // `flood`: event sounds on, and live printing line by line to a file
    // standing in for the parallel port.
    explicit LiveSetup(int pollMs, bool flood = false) : ProgramFixture(pollMs)
    {
        station::CreateOptions o;
        o.events = 5000;
        stationDir = station("Bench Mill", o);
        addProfile("Bench Mill", stationDir);
        useProfile(1);
        if (flood) {
            printFile = root.filePath("lp0");
            QFile port(printFile);
            port.open(QIODevice::WriteOnly); // the port exists; it is never created by the program
            port.close();
            settings->write("Sounds", "Enabled", "True");
            settings->write("LivePrint", "Enabled", "True");
            settings->write("Printer", "DotMatrix", "True");
            settings->write("Printer", "ParallelPort", printFile);
        }
        form = std::make_unique<BrandvaleForm>(platform);
        form->start();
        form->show();
        // The station's worker has opened and read it: a tick that finds
        // its first read still under way leaves the station alone.
        while (form->bvs()->db().NumberofEvents(1) < 0 || form->bvs()->db().stepOutstanding(1))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QApplication::processEvents();
    }
    QTreeView* list() const { return form->currentEvents()->list(); }
    int rows() const { return list()->model()->rowCount(); }
    QString cell(int row, int column) const { return list()->model()->index(row, column).data().toString(); }
    qint64 printedLines() const
    {
        QFile f(printFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll().count('\n');
    }
    // `count` events in one transaction: alarms, alarm clears, restores,
    // troubles, disables, flow switches and plain events over zones 1..24.
    void appendMixed(int count) const
    {
        sql(QStringLiteral(
                "INSERT INTO BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1),"
                " e(i, z) AS (SELECT i, 1 + i % 24 FROM n)"
                " SELECT (z - 1) / 12, (z - 1) % 12 / 2 + 1, substr('0102030405101112141C18204403', 1 + 2 * (i % 14), 2),"
                " z, datetime('now', 'localtime'), i % 100, i % 7 FROM e")
                .arg(count)
                .toUtf8()
                .constData());
    }
    void sql(const char* statement) const
    {
        sqlite3* db = nullptr;
        sqlite3_open(station::databaseFile(stationDir).toUtf8().constData(), &db);
        sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    QString stationDir;
    QString printFile;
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
        const qint64 before = s.form->bvs()->db().NumberofEvents(1);
        state.ResumeTiming();
        s.form->bvs()->CheckBufferTimer_Timer(0); // one tick: the worker reads the 1,000, the window takes them
        while (s.form->bvs()->db().NumberofEvents(1) < before + 1000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
    }
    if (!s.prompt.shown.isEmpty())
        state.SkipWithError(s.prompt.shown.first().text.toUtf8().constData());
}
BENCHMARK(BM_AdvanceEvent1000New)->Unit(benchmark::kMillisecond)->Iterations(5);

// 3,000 new events in one tick on the station in use, event sounds on and
// each event live-printed to a file. The tick runs from the event loop;
// between two returns to the loop the user-interface thread is busy, and
// the longest such stretch is `busy_max_ms`. Time: from the tick until
// every event is on the printout and the newest row is on screen.
void BM_Flood3000(benchmark::State& state)
{
    LiveSetup s(1000, true);
    s.form->bvs()->CheckBufferTimer->stop();
    double busyMax = 0, busyCpuMax = 0, windowCpu = 0;
    qint64 events = 0;
    bench::Heartbeat beat;
    for (auto _ : state) {
        const qint64 linesBefore = s.printedLines();
        const qsizetype soundsBefore = s.sound.played.size();
        s.appendMixed(3000);
        QApplication::processEvents();
        // The heartbeat beats before the tick and after the flood, so that
        // its gaps span the whole of it.
        beat.start();
        while (beat.beats() < 2)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QElapsedTimer total;
        total.start();
        bool ticked = false;
        QTimer::singleShot(0, s.form.get(), [&] {
            s.form->bvs()->CheckBufferTimer_Timer(0);
            ticked = true;
        });
        // One round of the loop: waits (no processor time) until something
        // is to be done, then does it. Only the rounds are counted, not the
        // benchmark's own reading of the printout between them.
        const auto round = [&](QEventLoop::ProcessEventsFlags flags) {
            const double cpuBefore = threadCpuMs();
            QApplication::processEvents(flags);
            const double cpu = threadCpuMs() - cpuBefore;
            busyCpuMax = std::max(busyCpuMax, cpu);
            windowCpu += cpu;
        };
        // Until the tick has run and the station's worker has handed the
        // events over (the heartbeat wakes the loop to look)...
        while (!(ticked && s.printedLines() - linesBefore >= 3000)) {
            round(QEventLoop::WaitForMoreEvents);
            if (total.elapsed() > 20000) {
                std::fprintf(stderr, "live_bench: %lld of 3000 events printed\n", static_cast<long long>(s.printedLines() - linesBefore));
                state.SkipWithError("the flood was not processed");
                return;
            }
        }
        // ...and what that left pending (layout, paint) is done.
        for (int i = 0; i < 3; ++i)
            round(QEventLoop::AllEvents);
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        for (const qint64 beats = beat.beats(); beat.beats() < beats + 2;)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        beat.stop();
        busyMax = std::max(busyMax, beat.longestBusyMs());
        events += 3000;
        if (s.printedLines() - linesBefore != 3000)
            state.SkipWithError("not every event was printed exactly once");
        if (s.sound.played.size() == soundsBefore)
            state.SkipWithError("no sound was played");
    }
    if (!s.prompt.shown.isEmpty())
        state.SkipWithError(s.prompt.shown.first().text.toUtf8().constData());
    // The longest time the window thread did not return to its loop (from
    // a 5 ms heartbeat).
    state.counters["busy_max_ms"] = busyMax;
    // The longest round in processor time of the thread: what the tick costs
    // when the machine is not shared with other work.
    state.counters["busy_max_cpu_ms"] = busyCpuMax;
    // The window thread's processor time for the whole flood, per flood
    // (the reference: bench/flood-shell.sh, the shell reading the same rows).
    state.counters["window_cpu_ms"] = windowCpu / double(std::max<qint64>(events / 3000, 1));
    state.counters["rows_shown"] = s.rows();
    state.counters["rows_held"] = s.form->currentEvents()->model()->heldCount();
    state.SetItemsProcessed(events);
}
BENCHMARK(BM_Flood3000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One tick delivering `range(0)` new events (10 to 10,000) to the window
// (list, zone state, indicators; sounds and live printing off): the
// processor time of the whole process (window thread and the station's
// worker) per event, from the tick until the events are shown and what they
// left pending is done. The reference is the sqlite3 shell's statement time
// per row on the same kind of rows (bench/flood-shell.sh BUILD 10 100 1000
// 10000).
void BM_TickPerEventAtBatch(benchmark::State& state)
{
    const int batch = int(state.range(0));
    LiveSetup s(1000);
    s.form->bvs()->CheckBufferTimer->stop();
    QTimer guard;
    guard.start(1000);
    double cpu = 0;
    qint64 ticks = 0;
    for (auto _ : state) {
        s.appendMixed(batch);
        QApplication::processEvents();
        const qint64 before = s.form->bvs()->db().NumberofEvents(1);
        const double cpuBefore = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        s.form->bvs()->CheckBufferTimer_Timer(0);
        // Waits without spinning: the worker's answer wakes the loop (the
        // guard timer only ends a wait that would never end).
        while (s.form->bvs()->db().NumberofEvents(1) < before + batch) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (wall.elapsed() > 20000) {
                state.SkipWithError("the events were not delivered");
                return;
            }
        }
        QApplication::processEvents();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpu += processCpuMs() - cpuBefore;
        ++ticks;
    }
    if (!s.prompt.shown.isEmpty())
        state.SkipWithError(s.prompt.shown.first().text.toUtf8().constData());
    state.counters["cpu_us_per_event"] = cpu * 1000 / double(std::max<qint64>(ticks, 1) * batch);
    state.counters["cpu_ms_per_tick"] = cpu / double(std::max<qint64>(ticks, 1));
    state.SetItemsProcessed(ticks * batch);
}
BENCHMARK(BM_TickPerEventAtBatch)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Resizing the current events window while 1,000 rows are held: the rows
// come from the model, the station is not asked (its events and
// descriptions are changed behind the program's back, and the list must not
// show the change). Time per resize, laid out and painted.
void BM_ResizeWith1000Held(benchmark::State& state)
{
    LiveSetup s(1000);
    s.form->bvs()->CheckBufferTimer->stop();
    frmCurrentEvents* w = s.form->currentEvents();
    // Tall enough to show about a thousand rows.
    const int tall = 1000 * (w->list()->sizeHintForRow(0) + 1) + 300;
    w->resize(w->width(), tall);
    QApplication::processEvents();
    const qint64 before = s.form->bvs()->db().NumberofEvents(1);
    station::appendRandom(s.stationDir, 1200, 7);
    s.form->bvs()->CheckBufferTimer_Timer(0);
    while (s.form->bvs()->db().NumberofEvents(1) < before + 1200)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    const int held = w->model()->heldCount();
    s.sql("DELETE FROM BVEvent; UPDATE EventCodes SET Description = 'changed';");
    int step = 0;
    for (auto _ : state) {
        w->resize(w->width() + (step % 2 ? -40 : 40), tall - (step % 2 ? 0 : 60));
        ++step;
        QApplication::processEvents();
        w->list()->viewport()->repaint();
    }
    bool untouched = s.rows() > 0;
    for (int r = 0; r < s.rows(); ++r)
        untouched = untouched && s.cell(r, 2) != "changed";
    if (!untouched || held < 1000)
        state.SkipWithError("the resize did not show the held rows");
    state.counters["rows_held"] = held;
    state.counters["rows_shown"] = s.rows();
    if (!s.prompt.shown.isEmpty())
        state.SkipWithError(s.prompt.shown.first().text.toUtf8().constData());
}
BENCHMARK(BM_ResizeWith1000Held)->Unit(benchmark::kMillisecond);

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
            const int n = s.rows();
            if (n > 0 && s.cell(n - 1, 3) == stamp)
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
