#pragma once
// A station made by the station tool, opened with the SQLite driver, with
// helpers to append events and to run statements on it; and file reading.
#include "data/SqliteStationStore.h"
#include "data/history/ReportRow.h"
#include "tools/station/Station.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tarn::history::testing {

// The report filter of every event of a station: all time, the summation
// controller and zones 1 to 96 with their cards, every code.
inline ReportFilter everyEvent(StationStore& store)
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

struct TestStation {
    QTemporaryDir dir;
    SqliteStationStore store;

    explicit TestStation(station::CreateOptions o = emptyOptions())
    {
        station::createStation(dir.path(), o);
        store.open(station::databaseFile(dir.path()), QString(), 5);
    }
    static station::CreateOptions emptyOptions()
    {
        station::CreateOptions o;
        o.empty = true;
        return o;
    }
    // A zone event (zone set) or a card-level event (rack and card).
    qint64 add(const char* code, std::optional<int> zone, QDateTime when, int hundredths = 0, int sparks = 0,
               int rack = 0, int card = 1)
    {
        station::NewEvent e;
        e.code = QString::fromLatin1(code);
        e.zone = zone;
        e.rack = rack;
        e.card = card;
        e.when = when;
        e.hundredths = hundredths;
        e.sparks = sparks;
        return station::appendEvent(dir.path(), e);
    }
    // `count` alarms ("01") on zones 1..24 in turn, one second apart from
    // `first`, hundredths i % 100 and sparks i % 3, in one transaction.
    void addZoneEvents(int count, const QDateTime& first)
    {
        QString sql = QStringLiteral("begin;");
        for (int i = 0; i < count; ++i) {
            const int zone = 1 + i % 24;
            sql += QStringLiteral("insert into BVEvent (RackID, CardID, EventCode, ZoneNumber, EventDate, HundredthSecond, SparkCount)"
                                  " values (%1, %2, '01', %3, '%4', %5, %6);")
                       .arg((zone - 1) / 12)
                       .arg((zone - 1) % 12 / 2 + 1)
                       .arg(zone)
                       .arg(first.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .arg(i % 100)
                       .arg(i % 3);
        }
        exec(sql + QStringLiteral("commit;"));
    }
    void exec(const QString& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open(station::databaseFile(dir.path()).toUtf8().constData(), &db);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    QString describe(const QString& code) { return store.eventDescription(code, false); }
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList crlfLines(const QString& path)
{
    QString text = QString::fromUtf8(readAll(path));
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    return text.split(QLatin1String("\r\n"));
}

// The moment the tests' events start at.
inline const QDateTime t0(QDate(2005, 7, 4), QTime(9, 5, 3));

inline QString zoneName(int zone) { return QStringLiteral("Dryer %1").arg(zone); }

// The report set of every event of a station (all zones and codes, all time).
struct Report {
    TestStation station;
    RecordSet rs;
    std::unique_ptr<ReportRowFormatter> rows;
    void load()
    {
        rs = station.store.eventReport(everyEvent(station.store));
        rows = std::make_unique<ReportRowFormatter>(rs, zoneName, [this](const QString& c) { return station.describe(c); });
    }
    void addZoneEvents(int count) { station.addZoneEvents(count, t0); }
};

} // namespace tarn::history::testing
