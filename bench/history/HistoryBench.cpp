// Times the history operations on a station folder and prints one
// "name value" line per figure (seconds are the best of a few runs):
//   history_bench list DIR          GetEventList: load time, rows, bytes held per row
//   history_bench backup DIR OUT    the backup file of every event
//   history_bench report DIR OUT    the report of every event: load, text file, workbook
// With "sql", prints the statement the sqlite3 shell runs for the same rows.
#include "data/StationStore.h"
#include "data/history/BackupWriter.h"
#include "data/history/ReportText.h"
#include "data/history/ReportWorkbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <functional>

using namespace tarn;
using namespace tarn::history;

namespace {

// Keeps the minimum of the runs, since other load on the machine can only add time to a run.
// Whatever f stores in captured variables comes from the last run, which need not be the fastest.
// With runs at 0 the result stays 1e100.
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

// Six significant digits: 999999 prints in full, but 1000000 prints as 1e+06, so a reader of the
// output must accept exponents.
void print(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

// Builds a filter wide enough for the whole history. The codes are read from the store, so it must
// be open before this is called.
ReportFilter everything(StationStore& store)
{
    ReportFilter f;
    f.start = QDateTime(QDate(1990, 1, 1), QTime(0, 0));
    f.end = QDateTime(QDate(2090, 1, 1), QTime(0, 0));
    f.zones << -1;
    f.cards << 0;
    for (int z = 1; z <= 96; ++z) {
        f.zones << z;
        // Integer division pairs the zones: 1 and 2 give card 1, 95 and 96 give card 48. Each of
        // these cards is therefore listed twice, which selects no row twice in an SQL "in" list.
        f.cards << (z + 1) / 2;
    }
    const RecordSet codes = store.eventCodes();
    for (int r = 0; r < codes.RecordCount(); ++r)
        f.codes << codes.textAt(r, 0);
    return f;
}

QString join(const QList<int>& list)
{
    QStringList s;
    for (int v : list)
        s << QString::number(v);
    return s.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program itself, so three entries mean an operation and DIR. OUT is optional
    // and falls back to the temporary folder.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: history_bench list|backup|report|sql-list|sql-report DIR [OUT]\n");
        return 2;
    }
    const QString what = args[1];
    const QString file = QDir(args[2]).filePath(QStringLiteral("brandvale.mdb"));
    const QString out = args.size() > 3 ? args[3] : QDir::tempPath();
    try {
        auto store = createStationStore(file);
        store->open(file, QStringLiteral("kelp947"), 15);
        // Holds the store by reference, so it must not outlive it. Lookups made while a file is
        // written count towards that file's time.
        auto describe = [&](const QString& code) { return store->eventDescription(code, false); };

        if (what == QLatin1String("sql-report")) {
            const ReportFilter f = everything(*store);
            QStringList codes;
            for (const QString& c : f.codes)
                codes << QLatin1Char('\'') + c + QLatin1Char('\'');
            // A row without a zone is matched by its card, any other row by its zone alone; the
            // outer parentheses keep the "or" from escaping the date and code conditions. The
            // dates repeat the bounds set in everything() and must change with them.
            std::printf("select BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount "
                        "from BVEvent where EventDate >= '1990-01-01 00:00:00' and EventDate <= '2090-01-01 00:00:00' "
                        "and ((CardID in (%s) and ZoneNumber is null) or ZoneNumber in (%s)) and EventCode collate nocase "
                        "in (%s) order by EventDate, HundredthSecond;\n",
                        qPrintable(join(f.cards)), qPrintable(join(f.zones)), qPrintable(codes.join(QLatin1Char(','))));
            return 0;
        }
        if (what == QLatin1String("list")) {
            qint64 rows = 0;
            size_t bytes = 0;
            // The set is local to the lambda, so freeing it is part of each timed run and no two
            // sets are held at once.
            const double s = best(3, [&] {
                const RecordSet rs = store->eventList(QString());
                rows = rs.RecordCount();
                bytes = rs.memoryUsage();
            });
            print("eventlist_seconds", s);
            print("eventlist_rows", double(rows));
            print("eventlist_bytes_per_row", rows ? double(bytes) / double(rows) : 0);
            return 0;
        }
        if (what == QLatin1String("backup")) {
            // Loaded outside the timing, so that the write figure covers the writing alone.
            const RecordSet rs = store->eventList(QString());
            const QString path = QDir(out).filePath(QStringLiteral("backup.txt"));
            JobOutcome o;
            int calls = 0;
            JobControl control;
            // The event loop runs inside the timed write, so its cost is included.
            control.progress = [&](qint64, qint64) { ++calls; QCoreApplication::processEvents(); };
            const double write = best(3, [&] {
                // Reset for each run; otherwise the printed count would be the sum of three runs.
                calls = 0;
                o = writeBackup(path, rs, {QStringLiteral("Ashgrove Timber Mill"), QStringLiteral("Portland, Oregon"), QDate::currentDate()},
                                describe, control);
            });
            if (!o.completed())
                throw Failure(1, QStringLiteral("backup failed"));
            // Timed once, with the result discarded, while the first set is still in memory. The
            // total below adds this single load to the best write.
            const double load = best(1, [&] { store->eventList(QString()); });
            print("backup_rows", double(o.rows));
            print("backup_write_seconds", write);
            print("backup_load_seconds", load);
            print("backup_seconds", write + load);
            print("backup_bytes", double(QFileInfo(path).size()));
            print("backup_progress_calls", calls);
            return 0;
        }
        if (what == QLatin1String("report")) {
            const ReportFilter f = everything(*store);
            RecordSet rs;
            // The last set read is kept, so the text file and the workbook are made from the same
            // rows.
            const double load = best(3, [&] { rs = store->eventReport(f); });
            auto zoneName = [](int z) { return QStringLiteral("Zone %1").arg(z); };
            const ReportHeader header{QStringLiteral("Ashgrove Timber Mill"), QStringLiteral("Portland, Oregon"),
                                      QStringLiteral("North Mill")};
            JobOutcome text, book;
            const double textSeconds = best(3, [&] {
                // A new formatter for each run puts its construction inside the measured time.
                ReportRowFormatter rows(rs, zoneName, describe);
                text = writeReportText(QDir(out).filePath(QStringLiteral("report.txt")), rows, header);
            });
            QStringList zones;
            for (int z = 1; z <= 24; ++z)
                zones << QString::number(z);
            const double bookSeconds = best(2, [&] {
                ReportRowFormatter rows(rs, zoneName, describe);
                // The first argument becomes "-1,1,2,...,24"; the 24 beside it counts the numbered
                // zones without the -1.
                book = writeReportWorkbook(QDir(out).filePath(QStringLiteral("report.xlsx")), rows,
                                           {QStringLiteral("-1,") + zones.join(QLatin1Char(',')), 24, QStringLiteral("3/9/26")});
            });
            // Checked before printing, so a failed output ends in the handler below with exit code
            // 1 and no report figures.
            if (!text.completed() || !book.completed())
                throw Failure(1, QStringLiteral("report output failed"));
            print("report_rows", rs.RecordCount());
            print("report_load_seconds", load);
            print("report_text_seconds", textSeconds);
            print("report_workbook_seconds", bookSeconds);
            return 0;
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "history_bench: %d %s\n", int(f.number()), qPrintable(f.description()));
        return 1;
    }
    std::fprintf(stderr, "history_bench: unknown operation\n");
    return 2;
}
