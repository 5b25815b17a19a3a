// The station's side of a history load: a station committing events at a
// steady rate (each in its own transaction, as a station's monitoring
// computer does) while the program, on an offscreen main window, backs up
// and reviews its whole history (File > Event Data Backup's Backup, the
// review's event list) again and again. Prints, for the commit loop alone,
// with the loads in short read transactions, and with each load in one read
// transaction (as before), the commits, their longest and 99th-percentile
// wait, the loads done and failed, and the window thread's longest busy
// stretch (a 5 ms heartbeat timer); a fourth row reviews only.
//
//   commit_wait_bench STATION_FOLDER OUT_FOLDER [SECONDS] [COMMITS_PER_SECOND]
//
// The station is made (1,000,000 events) when the folder holds none.
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "dialogs/Backup.h"
#include "shell/BrandvaleForm.h"
#include "tests/ProgramFixture.h"
#include "bench/Heartbeat.h"
#include "tools/station/Station.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace tarn;

namespace {

struct Commits {
    std::vector<double> waitsMs; // begin to commit done, per event
    int failed = 0;
};

// Commits one event per period until `stop`, each in its own transaction
// (the station's busy wait: 5 s).
Commits commitLoop(const QString& file, int perSecond, const std::atomic<bool>& stop)
{
    Commits c;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        c.failed = -1;
        return c;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                       " values (0, 2, '1C', 3, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), 0, 0)",
                       -1, &insert, nullptr);
    const auto period = std::chrono::microseconds(1000000 / std::max(perSecond, 1));
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
        std::this_thread::sleep_until(next);
        next += period;
        QElapsedTimer clock;
        clock.start();
        bool ok = sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
            ++c.failed;
        }
        c.waitsMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return c;
}

struct Phase {
    const char* name;
    Commits commits;
    int loads = 0;
    int failedLoads = 0;
    double windowBusyMs = 0; // the window thread's longest busy stretch
};

void print(const Phase& p)
{
    std::vector<double> w = p.commits.waitsMs;
    std::sort(w.begin(), w.end());
    const double longest = w.empty() ? 0 : w.back();
    const double p99 = w.empty() ? 0 : w[std::min(w.size() - 1, size_t(double(w.size()) * 0.99))];
    const double median = w.empty() ? 0 : w[w.size() / 2];
    std::printf("%-34s %8zu %8d %10.1f %10.1f %10.1f %7d %7d %10.1f\n", p.name, w.size(), p.commits.failed, median, p99,
                longest, p.loads, p.failedLoads, p.windowBusyMs);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: commit_wait_bench STATION_FOLDER OUT_FOLDER [SECONDS] [COMMITS_PER_SECOND]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 20;
    const int rate = argc > 4 ? std::atoi(argv[4]) : 20;
    const QString file = station::databaseFile(folder);
    if (!QFileInfo::exists(file)) {
        station::CreateOptions o;
        o.events = 1000000;
        station::createStation(folder, o);
    }

    testing::ProgramFixture fixture;
    fixture.addProfile(QStringLiteral("Mill"), folder);
    fixture.useProfile(1);
    BrandvaleForm form(fixture.platform);
    form.start();
    // The poll keeps running, as it does for the operator.

    bench::Heartbeat heartbeat;

    // `load`: 0 none, 1 backup and review by turns, 2 review only.
    auto run = [&](Phase& phase, int load, int chunkEvents) {
        form.database().setHistoryReading(chunkEvents, {});
        heartbeat.start();
        std::atomic<bool> stop{false};
        Commits commits;
        std::thread committer([&] { commits = commitLoop(file, rate, stop); });
        QElapsedTimer clock;
        clock.start();
        int round = 0;
        while (clock.elapsed() < qint64(seconds) * 1000) {
            if (!load) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                continue;
            }
            if (load == 1 && round++ % 2 == 0) {
                Backup backup(form);
                backup.run(out + QStringLiteral("/EventBackup_commitwait.txt"));
                ++phase.loads;
                if (!backup.outcome().completed())
                    ++phase.failedLoads;
            } else {
                const std::optional<RecordSet> list = form.bvs()->GetEventList(false);
                ++phase.loads;
                if (!list || list->RecordCount() < 1000000)
                    ++phase.failedLoads;
            }
        }
        heartbeat.stop();
        phase.windowBusyMs = heartbeat.longestBusyMs();
        stop = true;
        committer.join();
        phase.commits = std::move(commits);
    };

    Phase alone{"commit loop alone (reference)", {}};
    Phase shortReads{"backup + review, short reads", {}};
    Phase oneRead{"backup + review, one read per load", {}};
    Phase reviewOnly{"review only, short reads", {}};
    run(alone, 0, 0);
    run(shortReads, 1, 0);
    run(oneRead, 1, 1 << 30);
    run(reviewOnly, 2, 0);
    std::printf("%d commits/s for %d s per row; waits in ms\n", rate, seconds);
    std::printf("%-34s %8s %8s %10s %10s %10s %7s %7s %10s\n", "what", "commits", "failed", "median", "p99", "longest", "loads",
                "failed", "window ms");
    print(alone);
    print(shortReads);
    print(oneRead);
    print(reviewOnly);
    const int shown = int(fixture.prompt.shown.size());
    if (shown)
        std::printf("boxes shown: %d (first: %s)\n", shown, qPrintable(fixture.prompt.shown[0].text));
    return 0;
}
