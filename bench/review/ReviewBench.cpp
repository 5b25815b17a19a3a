// The review events window on a big station (offscreen), one "name value"
// line per figure; seconds are the best of a few runs, paging figures the
// median and worst of many moves:
//   review_bench DIR
// GetEventList through the facade, opening the window (menu command to the
// newest page shown), the bytes the window holds per event, and paging
// (First, Last, the slider released at 50%, Page Down, Page Up, the arrow
// scrolling one row) with the station's database locked exclusively the
// whole time: a move that read the station would wait for the lock and show
// a box, so the box count tells that paging never asks the station.
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "platform/MemoryUse.h"
#include "reports/ReviewEventsModel.h"
#include "reports/frmReviewEvents.h"
#include "shell/BrandvaleForm.h"
#include "shell/ReviewCommands.h"
#include "tests/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace tarn;
using namespace tarn::testing;

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Best wall-clock and best processor time of a few runs, in seconds.
struct Best {
    double wall = 1e100, cpu = 1e100;
};
Best best(int runs, const std::function<void()>& f)
{
    Best b;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double c = cpuSeconds();
        t.start();
        f();
        b.wall = std::min(b.wall, t.nsecsElapsed() / 1e9);
        b.cpu = std::min(b.cpu, cpuSeconds() - c);
    }
    return b;
}

void print(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Median and worst wall-clock time of `runs` runs of f, and the worst
// processor time of the user-interface thread, in milliseconds.
struct Spread {
    double median, worst, worstCpu;
};
Spread spread(int runs, const std::function<void()>& f)
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    double worstCpu = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double c = threadCpuMs();
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
        worstCpu = std::max(worstCpu, threadCpuMs() - c);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back(), worstCpu};
}

void key(QWidget* target, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Resident memory of this process: all of it (VmRSS), or its anonymous
// part (RssAnon: what it allocated, without the pages of its libraries and
// fonts, which the code run between two readings brings in).
double residentBytes(const QByteArray& field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    returnLargeBlocksOnFree(); // as the program's main() does
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: review_bench STATION-DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);

    ProgramFixture fixture;
    fixture.addProfile(QStringLiteral("Bench Mill"), dir);
    fixture.useProfile(1);
    BrandvaleForm form(fixture.platform);
    form.start();
    if (form.bvs() && form.bvs()->CheckBufferTimer)
        form.bvs()->CheckBufferTimer->stop();
    form.resize(1400, 1000);
    form.show();
    fixture.prompt.clear();

    const double rssBefore = residentBytes();
    const double anonBefore = residentBytes("RssAnon:");
    qint64 rows = 0;
    size_t setBytes = 0;
    const Best list = best(3, [&] {
        std::optional<RecordSet> rs = form.bvs()->GetEventList(false);
        rows = rs ? rs->RecordCount() : 0;
        setBytes = rs ? rs->memoryUsage() : 0;
    });
    print("eventlist_seconds", list.wall);
    print("eventlist_cpu_seconds", list.cpu);
    print("eventlist_rows", double(rows));
    print("eventlist_set_bytes_per_row", rows ? double(setBytes) / double(rows) : 0);

    // Opening: the menu command to the newest page laid out and painted.
    QAction* command = form.findChild<QAction*>(QStringLiteral("mnuReviewEvents"));
    ReviewCommands* commands = reviewCommandsOf(form);
    const Best open = best(3, [&] {
        if (frmReviewEvents* w = commands->reviewEvents()) {
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        command->trigger();
        commands->reviewEvents()->list()->viewport()->repaint();
    });
    frmReviewEvents* w = commands->reviewEvents();
    if (!w || w->total() != rows || !fixture.prompt.shown.isEmpty()) {
        std::fprintf(stderr, "review_bench: the window did not open on %lld events\n", static_cast<long long>(rows));
        return 1;
    }
    print("open_seconds", open.wall);
    print("open_cpu_seconds", open.cpu);
    print("open_rows", w->total());
    print("window_bytes_per_row", double(w->events().bytesHeld()) / w->total());
    // What the process holds with the window open after three loads of the
    // list and three openings: the memory of a closed window's history and
    // of the earlier loads must have gone back.
    print("reopened_rss_bytes_per_row", (residentBytes() - rssBefore) / double(w->total()));
    print("reopened_anon_bytes_per_row", (residentBytes("RssAnon:") - anonBefore) / double(w->total()));

    // Paging with the station locked: no move may read it.
    QTreeView* view = w->list();
    QSlider* slider = w->findChild<QSlider*>(QStringLiteral("Slider1"));
    auto button = [&](const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); };
    auto painted = [&] { view->viewport()->repaint(); };
    station::DatabaseLock lock(dir);
    const int runs = 200;
    struct Move {
        const char* name;
        std::function<void()> run;
    };
    bool flip = false;
    const Move moves[] = {
        {"first", [&] { button("btnFirst")->click(); painted(); }},
        {"last", [&] { button("btnLast")->click(); painted(); }},
        {"slider50", [&] {
             slider->setValue(50);
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), slider->mapToGlobal(QPointF(1, 1)),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(slider, &release);
             painted();
         }},
        {"pagedown_key", [&] {
             // From the middle, so that every press moves a whole page.
             if ((flip = !flip))
                 key(view, Qt::Key_PageDown);
             else
                 key(view, Qt::Key_PageUp);
             painted();
         }},
        {"scroll_row", [&] {
             view->selectionModel()->setCurrentIndex(view->model()->index(w->model()->rowCount() - 1, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
             key(view, Qt::Key_Down);
             painted();
         }},
    };
    for (const Move& m : moves) {
        if (QString::fromLatin1(m.name).startsWith(QLatin1String("pagedown")) || QString::fromLatin1(m.name) == QLatin1String("scroll_row"))
            moves[2].run(); // start in the middle
        const Spread t = spread(runs, m.run);
        std::printf("page_%s_ms %.4f\npage_%s_worst_ms %.4f\npage_%s_worst_cpu_ms %.4f\n", m.name, t.median, m.name,
                    t.worst, m.name, t.worstCpu);
    }
    print("page_boxes", fixture.prompt.shown.size());
    print("page_first_row_after", w->firstRow());
    return fixture.prompt.shown.isEmpty() ? 0 : 1;
}
