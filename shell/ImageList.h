#pragma once
// ImageList1: the main window's 15 pictures, numbered 1 to 15 as the
// toolbar, the connection buttons and the status bar panels refer to them.
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <array>

namespace tarn {

class ImageList : public QObject {
    Q_OBJECT
public:
    static constexpr int Count = 15;

    explicit ImageList(QObject* parent = nullptr);

    // The picture of a number 1..15; a null icon for any other number.
    QIcon icon(int picture) const;
    QPixmap pixmap(int picture, int size) const;
    static bool isPicture(int picture) { return picture >= 1 && picture <= Count; }

private:
    std::array<QIcon, Count + 1> m_icons;
};

} // namespace tarn
