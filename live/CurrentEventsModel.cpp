#include "live/CurrentEventsModel.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>

#include <algorithm>

namespace tarn {

namespace {

const char* const Headers[] = {QT_TRANSLATE_NOOP("CurrentEventsModel", "Card"), QT_TRANSLATE_NOOP("CurrentEventsModel", "Zone"),
                               QT_TRANSLATE_NOOP("CurrentEventsModel", "Event Description"),
                               QT_TRANSLATE_NOOP("CurrentEventsModel", "            Date/Time"),
                               QT_TRANSLATE_NOOP("CurrentEventsModel", "Sparks")};

} // namespace

CurrentEventsModel::CurrentEventsModel(QObject* parent) : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("CurrentEventsModel"));
}

int CurrentEventsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int CurrentEventsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CurrentEventsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown || index.column() >= ColumnCount)
        return {};
    const CurrentEventRow& row = m_held[m_held.size() - size_t(m_shown) + size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case CardColumn: return row.card;
        case ZoneColumn: return row.zone;
        case DescriptionColumn: return row.description;
        case DateTimeColumn: return row.dateTime;
        case SparksColumn: return row.sparks.isEmpty() ? QVariant() : QVariant(row.sparks);
        }
        return {};
    case Qt::ForegroundRole:
        return QBrush(QColor(row.colour.red, row.colour.green, row.colour.blue));
    case Qt::ToolTipRole:
        // The whole text of a zone name or description too long for its column.
        if (index.column() == ZoneColumn)
            return row.zone;
        if (index.column() == DescriptionColumn)
            return row.description;
        return {};
    default:
        return {};
    }
}

QVariant CurrentEventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QCoreApplication::translate("CurrentEventsModel", Headers[section]);
}

void CurrentEventsModel::setCapacity(int rows)
{
    m_capacity = std::max(rows, 0);
    // Shown rows survive a smaller capacity, so no signal is needed here. Dropping from the front
    // leaves positions counted from the end unchanged.
    const size_t keep = size_t(std::max(m_capacity, m_shown));
    while (m_held.size() > keep)
        m_held.pop_front();
}

void CurrentEventsModel::append(std::vector<CurrentEventRow> rows, int visibleRows)
{
    if (rows.empty())
        return;
    const int visible = std::max(visibleRows, 0);
    const int before = m_shown;
    const int added = int(std::min<size_t>(rows.size(), size_t(std::numeric_limits<int>::max())));
    // With 8 shown, room for 10 and 5 added, after is 10, inserted 5 and removed 3. With 12
    // already shown and room for 10, after stays 12, so 5 new rows push out 5 old ones.
    const int after = before > visible ? before : int(std::min<qint64>(qint64(before) + added, visible));
    const int inserted = std::min(added, after);
    const int removed = before + inserted - after;

    if (removed > 0) {
        // Removal only narrows the window; the rows themselves stay queued until the trim to keep
        // below. It has to end before the insertion begins, since the insert position is taken
        // from the reduced m_shown.
        beginRemoveRows({}, 0, removed - 1);
        m_shown -= removed;
        endRemoveRows();
    }
    // Rows older than what can be held are left out at once.
    const size_t keep = size_t(std::max({m_capacity, after, 0}));
    auto first = rows.size() > keep ? rows.end() - std::ptrdiff_t(keep) : rows.begin();
    if (inserted > 0)
        beginInsertRows({}, m_shown, m_shown + inserted - 1);
    for (auto it = first; it != rows.end(); ++it)
        m_held.push_back(std::move(*it));
    while (m_held.size() > keep)
        m_held.pop_front();
    if (inserted > 0) {
        m_shown += inserted;
        endInsertRows();
    }
}

void CurrentEventsModel::showNewest(int rows)
{
    const int target = std::clamp(rows, 0, heldCount());
    // A reset makes views drop their selection, so an unchanged count skips it.
    if (target == m_shown)
        return;
    beginResetModel();
    m_shown = target;
    endResetModel();
}

void CurrentEventsModel::forget()
{
    beginResetModel();
    m_held.clear();
    m_shown = 0;
    // From here holds answers false for every station until holdStation is called again.
    m_hasStation = false;
    m_slot = 0;
    m_folder.clear();
    endResetModel();
}

void CurrentEventsModel::holdStation(int slot, const QString& folder)
{
    m_hasStation = true;
    m_slot = slot;
    m_folder = folder;
}

bool CurrentEventsModel::holds(int slot, const QString& folder) const
{
    return m_hasStation && m_slot == slot && m_folder == folder;
}

} // namespace tarn
