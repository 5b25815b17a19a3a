// Fuzz target: opening a Jet file and reading its tables. Whatever the
// bytes, the reader gives rows or a Failure, in bounded time and memory.
// Run: build-fuzz/fuzz/jet_file_fuzz data/jet/fuzz/corpus
#include "data/jet/JetEventLog.h"
#include "data/jet/JetFile.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

using namespace tarn;
using namespace tarn::jet;

namespace {

const QString& scratchFile()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/tarn-jet-fuzz-%1.mdb").arg(::getpid());
    return path;
}

void readTable(JetFile& file, const QString& name)
{
    JetTable table(file, name);
    std::vector<int> columns;
    for (const JetColumn& c : table.columns())
        columns.push_back(c.ordinal);
    size_t cells = 0;
    // Page by page rather than scan(), which waits between its retries.
    for (quint32 page : table.dataPages())
        table.readPage(page, columns, [&](const Row& r) {
            for (const Cell& c : r)
                cells += size_t(c.toText().size());
        });
    if (!table.columns().empty()) {
        JetEventLog log(name, table.columns().front().name);
        if (log.refresh(file)) {
            std::vector<Row> rows;
            log.rowsInRange(file, -1, std::nullopt, {table.columns().back().name}, rows);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(scratchFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        auto file = JetFile::open(scratchFile(), QString(), size % 2 ? 936 : 0);
        const QStringList names = file->tableNames();
        for (qsizetype i = 0; i < names.size() && i < 16; ++i) {
            try {
                readTable(*file, names[i]);
            } catch (const Failure&) {
            }
        }
    } catch (const Failure&) {
    }
    return 0;
}
