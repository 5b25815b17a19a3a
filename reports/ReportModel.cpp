#include "reports/ReportModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace tarn {

ReportModel::ReportModel(QObject* parent) : QAbstractTableModel(parent)
{
}

ReportModel::Colour ReportModel::colourOf(const QString& code)
{
    const int value = history::HexToDecimal(code);
    // The bounds are decimal but the code is hexadecimal: "20" is 32 and "5F" is 95, both gold,
    // while "60" is 96 and falls through to black.
    if (value >= 32 && value <= 95)
        return Colour::Gold;
    if (code == QLatin1String("01"))
        return Colour::Red;
    return Colour::Black;
}

ReportModel::Row ReportModel::rowOf(const history::ReportRow& r)
{
    return Row{{r.card, r.zoneText, r.description, r.dateText, r.sparks}, colourOf(r.code)};
}

void ReportModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory of a large report to be
    // given back too.
    m_rows.shrink_to_fit();
    endResetModel();
}

void ReportModel::append(std::vector<Row>&& rows)
{
    // An empty batch must stop here, since its last row would come before its first in
    // beginInsertRows.
    if (rows.empty())
        return;
    const int first = int(m_rows.size());
    // The range is inclusive: with 100 rows held and 50 arriving it is 100 to 149.
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    // The first batch is taken over whole; later ones have their rows moved one by one onto the
    // end.
    if (m_rows.empty()) {
        m_rows = std::move(rows);
    } else {
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    // Whichever way the rows were moved, the caller gets back an empty vector that it can fill
    // again.
    rows.clear();
    endInsertRows();
}

int ReportModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.cells[size_t(index.column())];
    case Qt::ForegroundRole:
        switch (row.colour) {
        case Colour::Red: return QBrush(QColor(255, 0, 0));
        case Colour::Gold: return QBrush(QColor(223, 193, 28));
        case Colour::Black: return QBrush(Qt::black);
        }
        return {};
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const titles[Columns] = {QT_TRANSLATE_NOOP("tarn::ReportModel", "Card"), QT_TRANSLATE_NOOP("tarn::ReportModel", "Zone"), QT_TRANSLATE_NOOP("tarn::ReportModel", "Event Description"),
                                                QT_TRANSLATE_NOOP("tarn::ReportModel", "            Date/Time"), QT_TRANSLATE_NOOP("tarn::ReportModel", "Sparks")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Columns)
        return {};
    return tr(titles[section]);
}

void ReportModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= Columns)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal above, because views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    // Sort a permutation so the persistent indexes (selection) follow.
    std::vector<int> order_(m_rows.size());
    for (size_t i = 0; i < order_.size(); ++i)
        order_[i] = int(i);
    // Keys folded once, so the comparisons are plain ones.
    const size_t c = size_t(column);
    std::vector<QString> keys;
    keys.reserve(m_rows.size());
    for (const Row& row : m_rows)
        keys.push_back(row.cells[c].toCaseFolded());
    // Descending order swaps the operands instead of reversing the result, so rows of equal text
    // keep their order both ways. The keys are text, so "10" comes before "9".
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newPlace(m_rows.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        // order_ gives the old row for each new place, and newPlace is its inverse. Texts b, c, a
        // give order_ 2, 0, 1 and newPlace 1, 2, 0, so a selection on old row 0 moves to row 1.
        newPlace[size_t(order_[i])] = int(i);
        sorted.push_back(std::move(m_rows[size_t(order_[i])]));
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newPlace[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace tarn
