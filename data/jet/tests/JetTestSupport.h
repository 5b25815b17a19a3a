#pragma once
// Helpers of the Jet driver's tests: the real Jet files, mdb-export's view
// of a table for comparison, and scratch copies to damage.
#include "data/RecordSet.h"
#include "data/jet/JetFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace tarn::jet::testing {

using Lines = std::vector<std::string>;

inline Lines lines(const QStringList& list)
{
    Lines out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// A record set as comparable text: column names and types, then every cell
// with its null-ness.
inline Lines dump(const RecordSet& rs)
{
    QStringList text;
    QStringList header;
    for (int c = 0; c < rs.columnCount(); ++c)
        header << rs.columnName(c).toLower() + QLatin1Char(':') + QString::number(int(rs.columnType(c)));
    text << header.join(QLatin1Char('|'));
    for (int r = 0; r < rs.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rs.columnCount(); ++c)
            cells << (rs.isNullAt(r, c) ? QStringLiteral("<null>") : rs.valueAt(r, c).toString());
        text << cells.join(QLatin1Char('|'));
    }
    return lines(text);
}

// The mask name the tests give a station.
inline const QString kMask = QStringLiteral("EventMask0A1B2C3D4E5F");

// A file's contents as a digest, to show that it was never written.
inline QByteArray digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Runs SQL on a station database made by the station tool.
inline void sqlExec(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

inline QString testDataFile(const QString& name)
{
    return QStringLiteral(TARN_JET_TESTDATA) + QLatin1Char('/') + name;
}

// Runs mdb-export and parses its CSV: one string list per row, null cells
// as a null QString (mdb-export writes them as nothing between commas,
// while texts are always quoted).
inline std::vector<QStringList> mdbExport(const QString& file, const QString& table, const QStringList& extraArgs = {})
{
    QProcess p;
    p.start(QStringLiteral("mdb-export"), extraArgs + QStringList{file, table});
    p.waitForFinished(60000);
    const QString csv = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false, inQuotes = false, any = false;
    auto endCell = [&] {
        row << ((quoted || !cell.isEmpty()) ? cell : QString());
        cell.clear();
        quoted = false;
        any = true;
    };
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < csv.size() && csv[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            endCell();
        } else if (c == QLatin1Char('\n')) {
            endCell();
            rows.push_back(row);
            row.clear();
            any = false;
        } else if (c != QLatin1Char('\r')) {
            cell += c;
        }
    }
    if (any || !cell.isEmpty()) {
        endCell();
        rows.push_back(row);
    }
    if (!rows.empty())
        rows.erase(rows.begin()); // the header line
    return rows;
}

inline QString copyInto(const QTemporaryDir& dir, const QString& source, const QString& name)
{
    const QString target = dir.filePath(name);
    QFile::remove(target);
    if (!QFile::copy(source, target))
        ADD_FAILURE() << "cannot copy the test file " << source.toStdString() << " to " << target.toStdString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

inline void overwrite(const QString& file, qint64 offset, const QByteArray& bytes)
{
    QFile f(file);
    f.open(QIODevice::ReadWrite);
    f.seek(offset);
    f.write(bytes);
}

inline QByteArray readBytes(const QString& file, qint64 offset, qint64 size)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    f.seek(offset);
    return f.read(size);
}

// Changes a Jet 4 file's header: unmasks its masked area, lets `change`
// edit the whole header, masks it again.
template <typename Change>
void editHeader(const QString& file, Change change)
{
    QByteArray h = readBytes(file, 0, 0x18 + 128);
    ASSERT_EQ(h.size(), 0x18 + 128) << "no Jet header in " << file.toStdString();
    static const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    auto* b = reinterpret_cast<unsigned char*>(h.data());
    rc4(key, 4, b + 0x18, 128);
    change(b);
    rc4(key, 4, b + 0x18, 128);
    overwrite(file, 0, h);
}

// Marks a Jet 4 file as an ACE file (same page layout).
inline void makeAce(const QString& file)
{
    overwrite(file, 4, QByteArray("Standard ACE DB"));
    overwrite(file, 0x14, QByteArray(1, '\x02'));
}

// All rows of a table with every column.
inline std::vector<Row> readAll(JetFile& file, const QString& table)
{
    JetTable t(file, table);
    std::vector<int> cols;
    for (const JetColumn& c : t.columns())
        cols.push_back(c.ordinal);
    std::vector<Row> rows;
    t.scan(cols, [&](const Row& r) { rows.push_back(r); });
    return rows;
}

} // namespace tarn::jet::testing
