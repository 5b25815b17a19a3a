/*
 * Loads the numbered pictures once, at construction, and hands them out as icons or pixmaps, with
 * null ones for numbers out of range.
 */
#include "shell/ImageList.h"
#include "resources/Resources.h"

namespace tarn {

ImageList::ImageList(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ImageList1"));
    // Slot 0 stays null, so a picture's number is its index.
    for (int i = 1; i <= Count; ++i)
        m_icons[size_t(i)] = QIcon(resources::picturePath(i));
}

QIcon ImageList::icon(int picture) const
{
    return isPicture(picture) ? m_icons[size_t(picture)] : QIcon();
}

QPixmap ImageList::pixmap(int picture, int size) const
{
    return isPicture(picture) ? m_icons[size_t(picture)].pixmap(size, size) : QPixmap();
}

} // namespace tarn
