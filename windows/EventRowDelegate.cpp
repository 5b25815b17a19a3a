#include "windows/EventRowDelegate.h"
#include "windows/ReadableColour.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace tarn {

namespace {

// How strongly the selection takes the palette's highlight colour.
constexpr double SelectionTint = 0.3;

// Reads the highlight before replacing it, so a second run on the same palette would soften it
// again.
void makeReadable(QPalette& palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const bool lightBase = colour::luminance(base) > 0.18;
    // On a dark base, darker(160) divides the brightness by 1.6: 240 becomes 150.
    const QColor selection = lightBase ? colour::tint(highlight, SelectionTint) : highlight.darker(160);
    const QColor text = colour::readableOn(palette.color(QPalette::Active, QPalette::Text), {base, selection});
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Highlight, selection);
}

} // namespace

// The palettes of a row colour are made once: the list's palette with the
// row's colour as Text (what the base class would set, so that it changes
// nothing and copies no palette) and that palette made readable.
void EventRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (!foreground.canConvert<QBrush>()) {
        QStyledItemDelegate::initStyleOption(option, index);
        makeReadable(option->palette);
        return;
    }
    const QBrush brush = qvariant_cast<QBrush>(foreground);
    const auto key = std::pair(option->palette.cacheKey(), brush.color().rgba());
    auto kept = m_palettes.constFind(key);
    if (kept == m_palettes.cend() || !(kept->withText.brush(QPalette::Text) == brush)) {
        if (m_palettes.size() >= MaxPalettes)
            m_palettes.clear();
        RowPalettes made{option->palette, {}};
        made.withText.setBrush(QPalette::Text, brush);
        made.readable = made.withText;
        makeReadable(made.readable);
        kept = m_palettes.insert(key, made);
    }
    option->palette = kept->withText;
    QStyledItemDelegate::initStyleOption(option, index);
    option->palette = kept->readable;
}

// The cell as the style draws it, all but its text: the background, the
// selection and the focus frame come from the style, the text in between
// from the kept layout, in the pen the style would take. A style of its
// own drawing (a style sheet, another platform's) draws the whole cell.
void EventRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const char* const styleName = style->metaObject()->className();
    const bool common = !qstrcmp(styleName, "QFusionStyle") || !qstrcmp(styleName, "QWindowsStyle") || !qstrcmp(styleName, "QCommonStyle");
    if (!common || !CellTextCache::handles(opt)) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // The frame: the same option without its text and focus (changed in
    // place and put back: a copy of the option costs more than the rest).
    QString text = std::move(opt.text);
    opt.text = QString();
    const QStyleOptionViewItem::ViewItemFeatures features = opt.features;
    const QStyle::State state = opt.state;
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    opt.state &= ~QStyle::State_HasFocus;
    // A cell that is not selected and has no background, check box or icon
    // gets nothing from these styles but its text: most cells of a tick.
    const bool bare = !(opt.state & QStyle::State_Selected) && opt.backgroundBrush.style() == Qt::NoBrush
                      && !(opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration));
    if (!bare)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect textRect = text.isEmpty() ? QRect() : style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    opt.text = std::move(text);
    opt.features = features;
    opt.state = state;

    painter->save();
    painter->setClipRect(opt.rect);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        m_texts.draw(painter, opt, textRect, margin);
    }
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

QSize EventRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(Qt::SizeHintRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Wrapped text depends on the width; an icon or a check box on more than
    // the text.
    if (opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator))
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    // The font's pixels follow the screen's resolution, which the font's key
    // does not name.
    const int dpi = widget ? widget->logicalDpiY() : 0;
    const QString key = opt.text + QChar(0x1f) + opt.font.key() + QChar(0x1f) + QString::number(dpi) + QChar(0x1f)
                        + QString::number(quintptr(style), 16) + QChar(0x1f) + QString::number(int(opt.features)) + QChar(0x1f)
                        + QString::number(int(opt.displayAlignment));
    if (const auto kept = m_sizes.constFind(key); kept != m_sizes.cend())
        return *kept;
    const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    if (m_sizes.size() >= MaxSizes)
        m_sizes.clear();
    m_sizes.insert(key, size);
    return size;
}

QPalette EventRowDelegate::rowPalette(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    // Without a view as parent, the default palette is used.
    if (auto* view = qobject_cast<QAbstractItemView*>(parent())) {
        option.palette = view->palette();
        option.font = view->font();
    }
    initStyleOption(&option, index);
    return option.palette;
}

} // namespace tarn
