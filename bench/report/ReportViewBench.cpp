// Times the report view's work on a station folder and prints one "name
// value" line per figure (seconds are the best of three runs): the report
// set read, its rows loaded into the view's model with the list showing
// them (batched as the window loads, the user interface let run every few
// milliseconds), a sort by the zone and by the date column, the text file
// and the workbook. Bytes held per loaded row are the heap growth of the
// model divided by its rows.
//   report_view_bench DIR OUT
#include "data/StationStore.h"
#include "data/history/JobControl.h"
#include "data/history/ReportText.h"
#include "data/history/ReportWorkbook.h"
#include "reports/ReportModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>
#include <malloc.h>

using namespace tarn;
using namespace tarn::history;

namespace {

double best(int runs, const std::function<void()>& f)
{
    double b = 1e100;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        b = std::min(b, t.nsecsElapsed() / 1e9);
    }
    return b;
}

void print(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

ReportFilter everything(StationStore& store)
{
    ReportFilter f;
    f.start = QDateTime(QDate(1990, 1, 1), QTime(0, 0));
    f.end = QDateTime(QDate(2090, 1, 1), QTime(0, 0));
    f.zones << -1;
    f.cards << 0;
    for (int z = 1; z <= 96; ++z) {
        f.zones << z;
        f.cards << (z + 1) / 2;
    }
    const RecordSet codes = store.eventCodes();
    for (int r = 0; r < codes.RecordCount(); ++r)
        f.codes << codes.textAt(r, 0);
    return f;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// The window's loading loop: rows formatted into batches, handed to the
// model (and so to the list) whenever the pacer lets the user interface run.
void load(ReportModel& model, ReportRowFormatter& rows, int count)
{
    model.clear();
    std::vector<ReportModel::Row> batch;
    bool cancel = false;
    JobControl control;
    control.cancel = &cancel;
    control.progress = [&](qint64, qint64) {
        model.append(std::move(batch));
        batch = {};
        QCoreApplication::processEvents();
    };
    Pacer pacer(control, count);
    for (int r = 0; r < count; ++r) {
        batch.push_back(ReportModel::rowOf(rows.format(r)));
        pacer.tick(r + 1);
    }
    model.append(std::move(batch));
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: report_view_bench DIR OUT\n");
        return 2;
    }
    const QString file = QDir(args[1]).filePath(QStringLiteral("brandvale.mdb"));
    const QString out = args[2];
    try {
        auto store = createStationStore(file);
        store->open(file, QStringLiteral("kelp947"), 15);
        auto describe = [&](const QString& code) { return store->eventDescription(code, false); };
        auto zoneName = [](int zone) { return QStringLiteral("Dryer Duct %1").arg(zone); };
        const ReportFilter filter = everything(*store);
        RecordSet rs;
        const double query = best(3, [&] { rs = store->eventReport(filter); });
        const int count = rs.RecordCount();

        ReportModel model;
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.setModel(&model);
        view.resize(1000, 600);
        view.show();
        size_t before = 0, after = 0;
        {
            ReportRowFormatter rows(rs, zoneName, describe);
            before = heapInUse();
            load(model, rows, count);
            after = heapInUse();
        }
        const double loadSeconds = best(3, [&] {
            ReportRowFormatter rows(rs, zoneName, describe);
            load(model, rows, count);
        });
        auto sortBy = [&](int column) {
            return best(3, [&] {
                model.sort(0); // from another order each time
                model.sort(column);
                QCoreApplication::processEvents();
            });
        };
        const double sortZone = sortBy(1);
        const double sortDate = sortBy(3);
        const double sortFirst = best(1, [&] { model.sort(0); QCoreApplication::processEvents(); });

        const ReportHeader header{QStringLiteral("Ashgrove Timber Mill"), QStringLiteral("Portland, Oregon"),
                                  QStringLiteral("North Mill")};
        const double text = best(3, [&] {
            ReportRowFormatter rows(rs, zoneName, describe);
            if (!writeReportText(QDir(out).filePath(QStringLiteral("view-report.txt")), rows, header).completed())
                throw Failure(1, QStringLiteral("text file failed"));
        });
        WorkbookChoices choices;
        choices.zoneFilter = QStringLiteral("-1");
        for (int z = 1; z <= 24; ++z)
            choices.zoneFilter += QStringLiteral(",%1").arg(z);
        choices.zoneCount = 24;
        choices.dateText = QStringLiteral("6/14/2011");
        const double book = best(3, [&] {
            ReportRowFormatter rows(rs, zoneName, describe);
            if (!writeReportWorkbook(QDir(out).filePath(QStringLiteral("view-report.xlsx")), rows, choices).completed())
                throw Failure(1, QStringLiteral("workbook failed"));
        });
        print("view_rows", count);
        print("view_query_seconds", query);
        print("view_load_seconds", loadSeconds);
        print("view_bytes_per_row", count > 0 ? double(after > before ? after - before : 0) / count : 0);
        print("view_sort_zone_seconds", sortZone);
        print("view_sort_date_seconds", sortDate);
        print("view_sort_card_seconds", sortFirst);
        print("view_text_seconds", text);
        print("view_workbook_seconds", book);
    } catch (const Failure& f) {
        std::fprintf(stderr, "failed: %d %s\n", int(f.number()), qPrintable(f.description()));
        return 1;
    }
    return 0;
}
