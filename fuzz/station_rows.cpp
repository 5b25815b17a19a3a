// A station database whose rows hold anything: odd types, nulls, huge
// texts, numbers at the edges. The input describes the rows, one a line:
//
//   Table|value|value|...
//
// Tables: BVEvent, EventCodes, EventCodesCH, EventCodeGroups, EventMask,
// Settings, and this computer's mask table EventMask0010A4C3B2F1 (without
// it the mask is created as the program creates it). Columns as the station
// writes them, in that order; a missing value is null. Values:
//   ~          null            #123     integer      %1.5   real
//   &6869      blob (hex)      *1000:x  1000 times x  other  text as it stands
// The columns carry no declared type, so every value stays as written. The
// driver's reads run over the database and every cell they return is read
// as the windows read it.
#include "data/EventRecord.h"
#include "data/SqliteStationStore.h"
#include "fuzz/FuzzSupport.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

using namespace tarn;
using tarn::fuzz::tolerate;

namespace {

const QString kMask = QStringLiteral("EventMask0010A4C3B2F1");

struct Table {
    const char* name;
    const char* columns;
};

const Table kTables[] = {
    {"BVEvent", "BVEventID, RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount"},
    {"EventCodes", "EventCodeID, Description, EventCodeGroupID"},
    {"EventCodesCH", "EventCodeID, Description"},
    {"EventCodeGroups", "EventCodeGroupID, Description"},
    {"EventMask", "EventCodeID, included"},
    {"Settings", "Communication, MaskingEnabled"},
};

int columnCount(const char* columns)
{
    return int(QByteArray(columns).count(',')) + 1;
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "station rows: building the database failed: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void exec(sqlite3* db, const QByteArray& sql)
{
    check(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), db);
}

void bindValue(sqlite3_stmt* st, int index, const QByteArray& v)
{
    const char kind = v.isEmpty() ? '\0' : v.at(0);
    const QByteArray rest = v.mid(1);
    switch (kind) {
    case '~': sqlite3_bind_null(st, index); return;
    case '#': sqlite3_bind_int64(st, index, std::strtoll(rest.constData(), nullptr, 10)); return;
    case '%': sqlite3_bind_double(st, index, std::strtod(rest.constData(), nullptr)); return;
    case '&': {
        const QByteArray blob = QByteArray::fromHex(rest);
        sqlite3_bind_blob(st, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        return;
    }
    case '*': {
        const qsizetype colon = rest.indexOf(':');
        if (colon > 0) {
            const long long count = std::min(std::strtoll(rest.left(colon).constData(), nullptr, 10), 1LL << 20);
            const QByteArray unit = rest.mid(colon + 1);
            if (count >= 0 && !unit.isEmpty()) {
                const QByteArray text = unit.repeated(qsizetype(std::min<long long>(count, (1LL << 20) / unit.size())));
                sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                return;
            }
        }
        break;
    }
    default: break;
    }
    sqlite3_bind_text(st, index, v.constData(), int(v.size()), SQLITE_TRANSIENT);
}

// Builds the database the input describes; true when it names the mask table.
bool build(const QString& file, const QByteArray& input)
{
    QFile::remove(file);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        std::abort();
    exec(db, "pragma journal_mode=off; pragma synchronous=off; begin");
    for (const Table& t : kTables)
        exec(db, QByteArray("create table ") + t.name + " (" + t.columns + ")");
    bool hasMask = false;
    for (const QByteArray& line : input.split('\n')) {
        QList<QByteArray> fields = line.split('|');
        const QByteArray name = fields.takeFirst();
        QByteArray columns;
        QByteArray table = name;
        for (const Table& t : kTables)
            if (name == t.name)
                columns = t.columns;
        if (name == kMask.toLatin1()) {
            if (!hasMask) {
                exec(db, "create table " + name + " (EventCodeID, included); alter table Settings add column " + name);
                hasMask = true;
            }
            columns = "EventCodeID, included";
        }
        if (columns.isEmpty())
            continue;
        const int n = columnCount(columns.constData());
        QByteArray placeholders = "?";
        for (int i = 1; i < n; ++i)
            placeholders += ",?";
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, ("insert into " + table + " (" + columns + ") values (" + placeholders + ")").constData(), -1, &st, nullptr), db);
        for (int i = 0; i < n && i < fields.size(); ++i)
            bindValue(st, i + 1, fields.at(i));
        // A repeated BVEventID is no row of a real station either.
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT)
            check(rc, db);
    }
    exec(db, "commit");
    sqlite3_close(db);
    return hasMask;
}

// Every cell as the windows read it, and the event helpers on event rows.
QStringList readAll(RecordSet rs)
{
    QStringList codes;
    const int code = rs.columnIndex(QStringLiteral("EventCode"));
    const int when = rs.columnIndex(QStringLiteral("EventDate"));
    const int hundredths = rs.columnIndex(QStringLiteral("HundredthSecond"));
    const int group = rs.columnIndex(QStringLiteral("EventCodeGroupID"));
    for (rs.MoveFirst(); !rs.isEOF(); rs.MoveNext()) {
        for (int c = 0; c < rs.columnCount(); ++c) {
            tolerate([&] { rs.value(c).toString(); });
            tolerate([&] { rs.text(c); });
            tolerate([&] { rs.intValue(c); });
            tolerate([&] { rs.dateTime(c); });
            tolerate([&] { rs.boolValue(c); });
        }
        if (code >= 0) {
            tolerate([&] {
                const QString text = rs.text(code);
                codes << text;
                const int value = event::codeValue(text);
                event::rowColour(text, event::inWideTroubleRange(value));
                event::flowOnSwitch(text);
                event::flowOffSwitch(text);
            });
        }
        if (group >= 0)
            tolerate([&] { event::isTroubleGroup(int(rs.intValue(group))); });
        if (when >= 0 && hundredths >= 0)
            tolerate([&] { event::dateTimeText(rs.dateTime(when), int(rs.intValue(hundredths))); });
    }
    tolerate([&] {
        if (rs.RecordCount() > 0) {
            rs.MoveLast();
            rs.SetAbsolutePosition(rs.RecordCount());
        }
    });
    return codes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tarn::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = tarn::fuzz::scratch() + QStringLiteral("/brandvale.mdb");
    const bool hasMask = build(file, tarn::fuzz::bytes(data, size));

    SqliteStationStore driver;
    StationStore& store = driver; // the program holds it by its interface
    store.open(file, QString(), 1);
    store.setCommandTimeout(1);
    if (!hasMask) {
        // As the program makes this computer's mask on a new station.
        tolerate([&] { store.copyMaskTemplate(kMask); });
        tolerate([&] { store.addMaskingColumn(kMask); });
        tolerate([&] { store.initMaskingColumn(kMask); });
    }
    tolerate([&] { store.tableExists(kMask); });
    std::optional<qint64> max;
    tolerate([&] { max = store.maxEventId(); });
    tolerate([&] { store.communication(); });
    tolerate([&] { store.maskingEnabled(kMask); });
    QStringList codes;
    tolerate([&] { codes += readAll(store.currentEvents(0, std::nullopt)); });
    if (max) {
        tolerate([&] { readAll(store.currentEvents(*max - 1, *max)); });
        tolerate([&] { readAll(store.remoteEvents(*max / 2, *max)); });
    }
    tolerate([&] { readAll(store.remoteEvents(-1, std::nullopt)); });
    tolerate([&] { readAll(store.eventList()); });
    tolerate([&] { readAll(store.eventList(kMask)); });
    tolerate([&] { readAll(store.eventCodes()); });
    tolerate([&] { readAll(store.eventMask(kMask)); });
    tolerate([&] { store.earliestEventDate(); });

    ReportFilter filter;
    filter.start = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    filter.end = QDateTime(QDate(2100, 1, 1), QTime(0, 0));
    filter.cards = {0, 1, 2, 6, 7};
    filter.zones = {-1, 1, 2, 3, 8, 96};
    filter.codes = {QStringLiteral("01"), QStringLiteral("1c")};
    codes.removeDuplicates();
    for (const QString& c : codes.mid(0, 8)) {
        filter.codes << c;
        tolerate([&] { store.eventDescription(c, false); });
        tolerate([&] { store.eventDescription(c, true); });
        tolerate([&] { store.eventCodeGroup(c); });
    }
    tolerate([&] { readAll(store.eventReport(filter)); });
    return 0;
}
