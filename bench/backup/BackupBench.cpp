// The event backup as the operator runs it: File > Event Data Backup on a
// station of a million events, through the backup window's Backup (event
// list, progress window updated every few milliseconds, the file written),
// on an offscreen main window. Prints key-value lines for compare.sh:
// seconds, rows, bytes, the window's updates and the longest stretch
// without an event loop pass.
//
//   backup_bench STATION_FOLDER OUT_FOLDER
#include "dialogs/Backup.h"
#include "shell/BrandvaleForm.h"
#include "tests/ProgramFixture.h"
#include "data/CBrandvaleServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace tarn;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: backup_bench STATION_FOLDER OUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);

    testing::ProgramFixture fixture;
    fixture.addProfile(QStringLiteral("Mill"), folder);
    fixture.useProfile(1);
    BrandvaleForm form(fixture.platform);
    form.start();
    if (form.bvs() && form.bvs()->CheckBufferTimer)
        form.bvs()->CheckBufferTimer->stop();

    // The event loop's passes: a zero timer fires at every pass, so the
    // longest gap between two firings is the longest the window waited.
    // The whole run, and the writing alone (while the progress window is
    // shown: the event list is loaded before, in one statement).
    QElapsedTimer sinceLast;
    qint64 longestGapMs = 0;
    qint64 longestWritingGapMs = 0;
    bool measuring = false;
    bool wasWriting = false;
    auto writing = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmLoadingEvents") && w->isVisible())
                return true;
        return false;
    };
    QTimer pass;
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, &form, [&] {
        const bool now = writing();
        if (measuring) {
            longestGapMs = std::max(longestGapMs, sinceLast.elapsed());
            if (now && wasWriting)
                longestWritingGapMs = std::max(longestWritingGapMs, sinceLast.elapsed());
        }
        wasWriting = now;
        sinceLast.restart();
    });

    const QString path = out + QStringLiteral("/EventBackup_bench.txt");
    auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    double best = 1e9;
    double bestCpu = 1e9;
    qint64 rows = 0;
    int updates = 0;
    for (int round = 0; round < 3; ++round) {
        Backup backup(form);
        QElapsedTimer clock;
        pass.start();
        sinceLast.start();
        wasWriting = false;
        measuring = true;
        clock.start();
        const double cpuBefore = cpuSeconds();
        backup.run(path);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        bestCpu = std::min(bestCpu, cpuSeconds() - cpuBefore);
        measuring = false;
        pass.stop();
        if (!backup.outcome().completed()) {
            std::fprintf(stderr, "the backup did not complete\n");
            return 1;
        }
        rows = backup.outcome().rows;
        updates = backup.progressUpdates();
        best = std::min(best, seconds);
    }
    std::printf("window_backup_seconds %.3f\n", best);
    std::printf("window_backup_cpu_seconds %.3f\n", bestCpu);
    std::printf("window_backup_rows %lld\n", static_cast<long long>(rows));
    std::printf("window_backup_bytes %lld\n", static_cast<long long>(QFileInfo(path).size()));
    std::printf("window_backup_updates %d\n", updates);
    std::printf("window_backup_longest_gap_ms %lld\n", static_cast<long long>(longestGapMs));
    std::printf("window_backup_longest_writing_gap_ms %lld\n", static_cast<long long>(longestWritingGapMs));
    return 0;
}
