#pragma once
// Draws the rows of an event list in their class colour, in a shade that
// reads on the list's background, and keeps that colour on selected rows:
// the selection is a light tint, and the text keeps the row's colour.
// The cells' texts are drawn from their kept layouts (CellTextCache): a
// repaint of rows whose texts did not change shapes no text again.
#include "windows/CellTextCache.h"

#include <QHash>
#include <QPalette>
#include <QStyledItemDelegate>

#include <utility>

namespace tarn {

class EventRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The colours a row is drawn with: Text (unselected), HighlightedText and
    // Highlight (selected), Base (the list's background).
    QPalette rowPalette(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The style's size of the cell, kept by text and font: the list lays
    // out again at each tick and asks for the first row's sizes each time.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The texts laid out and kept (for the tests).
    int keptTexts() const { return m_texts.size(); }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    struct RowPalettes {
        QPalette withText;
        QPalette readable;
    };
    // A few class colours on one or two list palettes.
    static constexpr qsizetype MaxPalettes = 64;
    mutable QHash<std::pair<qint64, QRgb>, RowPalettes> m_palettes;
    mutable CellTextCache m_texts;
    static constexpr qsizetype MaxSizes = 512;
    mutable QHash<QString, QSize> m_sizes;
};

} // namespace tarn
