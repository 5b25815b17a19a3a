#pragma once
// Draws the rows of an event list in their class colour, in a shade that
// reads on the list's background, and keeps that colour on selected rows:
// the selection is a light tint, and the text keeps the row's colour.
#include <QStyledItemDelegate>

namespace tarn {

class EventRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The colours a row is drawn with: Text (unselected), HighlightedText and
    // Highlight (selected), Base (the list's background).
    QPalette rowPalette(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace tarn
