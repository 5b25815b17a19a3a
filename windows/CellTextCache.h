#pragma once
// The laid-out texts of a list's cells, kept so that painting a cell again
// whose text, font and size are unchanged shapes nothing. A text is drawn
// as the common style draws an item's text on one line: aligned in the
// cell, elided to its width, in the pen the painter has.
#include <QCache>
#include <QFont>
#include <QRect>
#include <QString>
#include <QTextLayout>

class QPainter;
class QStyleOptionViewItem;

namespace tarn {

class CellTextCache {
public:
    // Whether `draw` can draw this option's text (one line of text, no
    // icon, no check box, the whole cell its text's room).
    static bool handles(const QStyleOptionViewItem& option);

    // Draws `option.text` in `textRect` (the style's text rectangle of the
    // cell), `margin` pixels in from either side.
    void draw(QPainter* painter, const QStyleOptionViewItem& option, const QRect& textRect, int margin);

    int size() const { return int(m_cells.size()); }

private:
    struct Key {
        QString text;
        QSize room;
        int alignment = 0;
        int direction = 0;
        int elide = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept;

    // A cell's text laid out, and where its line starts in the room.
    struct Cell {
        QTextLayout layout;
        QPointF position;
    };
    Cell* layOut(const Key& key);

    // More than the cells of a list the height of a 4K screen (about 170
    // rows of 5), few enough that a long paging of the review window holds
    // no more than a few megabytes of layouts.
    QCache<Key, Cell> m_cells{2048};
    QFont m_font;
};

} // namespace tarn
