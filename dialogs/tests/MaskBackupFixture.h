#pragma once
// The masking and backup windows over a running main window on a real
// station made by the station tool, and an independent reading of the
// station's database with the sqlite3 library (no code of the program).
#include "shell/tests/ShellFixture.h"

#include <QString>
#include <QStringList>
#include <ostream>
#include <sqlite3.h>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tarn::testing {

// Runs statements on a station database; rows of a query as texts (a null
// as "<null>").
inline QList<QStringList> sqlRows(const QString& databaseFile, const QString& sql)
{
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open(databaseFile.toUtf8().constData(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << databaseFile.toStdString();
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    const QByteArray text = sql.toUtf8();
    const char* tail = text.constData();
    while (tail && *tail) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql.toStdString();
            break;
        }
        if (!st)
            break;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_NULL)
                    row << QStringLiteral("<null>");
                else
                    row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            }
            rows << row;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

class MaskBackupFixture : public ShellFixture {
protected:
    // A station in use with `events` events of the station tool's mix.
    RecordingForm& startOn(station::CreateOptions options, const QString& name = QStringLiteral("Mill"))
    {
        folder = station(name, options);
        database = station::databaseFile(folder);
        addProfile(QStringLiteral("Ashgrove"), folder);
        useProfile(1);
        RecordingForm& f = start();
        prompt.clear();
        return f;
    }
    QString maskTable() const { return QStringLiteral("EventMask0010A4C3B2F1"); }

    QString folder;
    QString database;
};

} // namespace tarn::testing
