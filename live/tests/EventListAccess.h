/*
 * Wraps the item view's model and selection calls so that tests can name a row and column by
 * number; apart from the row count, the helpers need a view that has a model.
 */
#pragma once
// Reading and selecting rows of an event list view the way the tests need.
#include <QAbstractItemView>
#include <QBrush>
#include <QItemSelectionModel>

namespace tarn::testing {

inline int rowCount(const QAbstractItemView& list)
{
    return list.model() ? list.model()->rowCount() : 0;
}

inline QModelIndex cellIndex(const QAbstractItemView& list, int row, int column = 0)
{
    return list.model()->index(row, column);
}

inline QString cellText(const QAbstractItemView& list, int row, int column)
{
    return cellIndex(list, row, column).data(Qt::DisplayRole).toString();
}

inline QColor cellColour(const QAbstractItemView& list, int row, int column)
{
    // A cell without a foreground brush yields the default brush's colour, black.
    return cellIndex(list, row, column).data(Qt::ForegroundRole).value<QBrush>().color();
}

inline bool isRowSelected(const QAbstractItemView& list, int row)
{
    return list.selectionModel()->isRowSelected(row, {});
}

inline void selectRow(QAbstractItemView& list, int row)
{
    // Adds the whole row to the selection and keeps rows already selected.
    list.selectionModel()->select(cellIndex(list, row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

inline QRect rowRect(const QAbstractItemView& list, int row)
{
    // The rectangle is in viewport coordinates, so mouse events made from it go to the viewport.
    return list.visualRect(cellIndex(list, row));
}

} // namespace tarn::testing
