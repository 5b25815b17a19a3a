// Jet driver figures: rows per second of a full table scan on the real
// files (typed values, texts decoded), and the cost of a poll tick on an
// unchanged file, which must not grow with the table's size.
#include "data/jet/JetEventLog.h"
#include "data/jet/JetFile.h"

#include <benchmark/benchmark.h>

using namespace tarn::jet;

namespace {

QString testFile(const char* name)
{
    return QStringLiteral(TARN_JET_TESTDATA) + QLatin1Char('/') + QString::fromUtf8(name);
}

struct Table {
    const char* file;
    const char* table;
    const char* id;
};

const Table kTables[] = {
    {"nwind.mdb", "Order Details", "OrderID"},
    {"nwind.mdb", "Orders", "OrderID"},
    {"nwind.mdb", "Customers", "CustomerID"},
    {"nwind.mdb", "Shippers", "ShipperID"},
    {"DateTestDatabase.mdb", "DateTest", "IDCol"},
};

void BM_ScanTable(benchmark::State& state)
{
    const Table& t = kTables[state.range(0)];
    state.SetLabel(t.table);
    auto file = JetFile::open(testFile(t.file), QString());
    qint64 rows = 0;
    for (auto _ : state) {
        // Opening the table (definition and page map) is part of a scan.
        JetTable table(*file, QString::fromUtf8(t.table));
        std::vector<int> columns;
        for (const JetColumn& c : table.columns())
            columns.push_back(c.ordinal);
        qint64 n = 0;
        table.scan(columns, [&](const Row& r) { n += qint64(r.size()); });
        benchmark::DoNotOptimize(n);
        rows += qint64(n / qint64(table.columns().size()));
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_ScanTable)->DenseRange(0, 4);

void BM_PollTickUnchanged(benchmark::State& state)
{
    const Table& t = kTables[state.range(0)];
    state.SetLabel(t.table);
    auto file = JetFile::open(testFile(t.file), QString());
    JetEventLog log(QString::fromUtf8(t.table), QString::fromUtf8(t.id));
    log.refresh(*file);
    const quint64 pagesBefore = file->pagesRead();
    const quint64 decodedBefore = log.pagesDecoded();
    for (auto _ : state) {
        log.refresh(*file);
        benchmark::DoNotOptimize(log.maxId());
    }
    state.counters["pages_read_per_tick"] = double(file->pagesRead() - pagesBefore) / double(state.iterations());
    state.counters["pages_decoded_per_tick"] = double(log.pagesDecoded() - decodedBefore) / double(state.iterations());
    state.counters["table_pages"] = double(log.pagesKnown());
}
BENCHMARK(BM_PollTickUnchanged)->Arg(3)->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
