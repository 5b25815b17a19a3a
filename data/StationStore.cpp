/*
 * Chooses the driver for a database file by its signature, and holds the mask name check and the
 * event column layout. The store handed back is not connected yet; the caller sets its lock wait
 * and then calls open().
 */
#include "data/StationStore.h"
#include "data/SqliteStationStore.h"
#include "data/jet/JetStationStore.h"
#include "platform/Failure.h"

#include <QFile>
#include <QRegularExpression>

namespace tarn {

std::unique_ptr<StationStore> createStationStore(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure(3044, QStringLiteral("'%1' is not a valid path or the file cannot be opened: %2").arg(file, f.errorString()));
    // Jet's 15-character signature ends at byte 19, so 32 bytes cover either format. An empty or
    // shorter file yields fewer bytes, matches neither and ends in Failure 3343.
    const QByteArray head = f.read(32);
    if (head.startsWith("SQLite format 3"))
        return std::make_unique<SqliteStationStore>();
    // Jet keeps its signature after a four-byte page header.
    if (head.mid(4).startsWith("Standard Jet DB") || head.mid(4).startsWith("Standard ACE DB"))
        return createJetStationStore();
    throw Failure(3343, QStringLiteral("Unrecognized database format '%1'.").arg(file));
}

bool isValidMaskTableName(const QString& name)
{
    // Built once, at the first call; hexadecimal digits pass in either letter case.
    static const QRegularExpression re(QStringLiteral("^EventMask[0-9A-Fa-f]{12}$"));
    return re.match(name).hasMatch();
}

std::vector<RecordSet::ColumnSpec> eventColumns(bool withGroup)
{
    std::vector<RecordSet::ColumnSpec> cols{
        {QStringLiteral("BVEventID"), ColumnType::Integer},
        {QStringLiteral("RackID"), ColumnType::Integer},
        {QStringLiteral("CardID"), ColumnType::Integer},
        {QStringLiteral("EventCode"), ColumnType::Text},
        {QStringLiteral("ZoneNumber"), ColumnType::Integer},
        {QStringLiteral("EventDate"), ColumnType::DateTime},
        {QStringLiteral("HundredthSecond"), ColumnType::Integer},
        {QStringLiteral("SparkCount"), ColumnType::Integer},
    };
    // The group comes last, so columns 0 to 7 keep their positions with or without it.
    if (withGroup)
        cols.push_back({QStringLiteral("EventCodeGroupID"), ColumnType::Integer});
    return cols;
}

} // namespace tarn
