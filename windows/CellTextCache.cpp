#include "windows/CellTextCache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLine>
#include <QTextOption>

namespace tarn {

size_t qHash(const CellTextCache::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.text, key.room.width(), key.room.height(), key.alignment, key.direction, key.elide);
}

bool CellTextCache::handles(const QStyleOptionViewItem& option)
{
    const auto extras = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    return option.showDecorationSelected && !(option.features & extras) && !(option.state & QStyle::State_Editing) && !option.text.contains(QChar::LineSeparator);
}

// The text laid out on one line of the room's width and placed by the
// option's alignment; a text wider than the room is elided and laid out
// again, its base line where the whole text's would be.
CellTextCache::Cell* CellTextCache::layOut(const Key& key)
{
    const auto direction = Qt::LayoutDirection(key.direction);
    const auto alignment = Qt::Alignment::fromInt(key.alignment);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(direction);
    option.setAlignment(QStyle::visualAlignment(direction, alignment));

    auto* cell = new Cell;
    QTextLayout& layout = cell->layout;
    layout.setText(key.text);
    layout.setFont(m_font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(key.room.width());
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();

    const QRect placed = QStyle::alignedRect(direction, alignment, layout.boundingRect().size().toSize(), QRect(QPoint(0, 0), key.room));
    cell->position = placed.topLeft();
    if (line.isValid() && line.naturalTextWidth() > key.room.width()) {
        const QPointF baseLine(placed.x() + line.x(), placed.y() + line.y() + line.ascent());
        const QString elided = QFontMetrics(m_font).elidedText(key.text, Qt::TextElideMode(key.elide), key.room.width());
        // Drawn from its left end, as a painter draws a text at a point.
        QTextOption plain;
        plain.setWrapMode(QTextOption::NoWrap);
        plain.setTextDirection(direction);
        plain.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        layout.setText(elided);
        layout.setTextOption(plain);
        layout.beginLayout();
        QTextLine shortened = layout.createLine();
        if (shortened.isValid())
            shortened.setPosition(QPointF(0, 0));
        layout.endLayout();
        cell->position = baseLine - QPointF(0, shortened.isValid() ? shortened.ascent() : 0);
    }
    m_cells.insert(key, cell);
    return cell;
}

void CellTextCache::draw(QPainter* painter, const QStyleOptionViewItem& option, const QRect& textRect, int margin)
{
    if (option.text.isEmpty())
        return;
    if (!(option.font == m_font)) {
        m_cells.clear();
        m_font = option.font;
    }
    const QRect room = textRect.adjusted(margin, 0, -margin, 0);
    const Key key{option.text, room.size(), int(option.displayAlignment), int(option.direction), int(option.textElideMode)};
    Cell* cell = m_cells.object(key);
    if (!cell)
        cell = layOut(key);
    if (cell->layout.lineCount() > 0)
        cell->layout.lineAt(0).draw(painter, QPointF(room.topLeft()) + cell->position);
}

} // namespace tarn
