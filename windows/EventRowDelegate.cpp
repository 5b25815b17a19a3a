/*
 * Adjusts each event row's palette so that one text colour stays readable both on the plain
 * background and on a softened selection; rowPalette() gives callers the same colours without
 * painting.
 */
#include "windows/EventRowDelegate.h"
#include "windows/ReadableColour.h"

#include <QAbstractItemView>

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

void EventRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Must come first: it applies the model's own text colour, which is then corrected.
    QStyledItemDelegate::initStyleOption(option, index);
    makeReadable(option->palette);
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
