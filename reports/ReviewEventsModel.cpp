#include "reports/ReviewEventsModel.h"

#include <QBrush>

namespace tarn {

namespace {

const char* const Headers[] = {QT_TRANSLATE_NOOP("tarn::ReviewEventsModel", "Card"), QT_TRANSLATE_NOOP("tarn::ReviewEventsModel", "Zone"), QT_TRANSLATE_NOOP("tarn::ReviewEventsModel", "Event Description"),
                               QT_TRANSLATE_NOOP("tarn::ReviewEventsModel", "            Date/Time"), QT_TRANSLATE_NOOP("tarn::ReviewEventsModel", "Sparks")};

} // namespace

ReviewEventsModel::ReviewEventsModel(QObject* parent) : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("ReviewEventsModel"));
}

int ReviewEventsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ReviewEventsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReviewEventsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= ColumnCount)
        return {};
    const ReviewRow& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case CardColumn: return row.card;
        case ZoneColumn: return row.zone;
        case DescriptionColumn: return row.description;
        case DateTimeColumn: return row.dateTime;
        // An absent spark count gives an invalid QVariant, so the cell has no display value at
        // all.
        case SparksColumn: return row.sparks.isEmpty() ? QVariant() : QVariant(row.sparks);
        }
        return {};
    case Qt::ForegroundRole:
        return QBrush(row.colour);
    default:
        return {};
    }
}

QVariant ReviewEventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return tr(Headers[section]);
}

void ReviewEventsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ReviewEventsModel::setRows(std::vector<ReviewRow> rows)
{
    beginResetModel();
    // The texts are moved out of the vector, which is this method's own copy, and the old page is
    // dropped.
    m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endResetModel();
}

void ReviewEventsModel::scrollDown(ReviewRow row)
{
    if (!m_rows.empty()) {
        beginRemoveRows({}, 0, 0);
        m_rows.pop_front();
        endRemoveRows();
    }
    // Counted after the removal: a page of 25 rows has 24 left, so the new row goes in at 24. On
    // an empty page nothing leaves and the row goes in at 0.
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void ReviewEventsModel::scrollUp(ReviewRow row)
{
    // The bottom row leaves before the new one joins at the top, so a full page never grows past
    // its size, even for a moment.
    if (!m_rows.empty()) {
        const int last = int(m_rows.size()) - 1;
        beginRemoveRows({}, last, last);
        m_rows.pop_back();
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    m_rows.push_front(std::move(row));
    endInsertRows();
}

} // namespace tarn
