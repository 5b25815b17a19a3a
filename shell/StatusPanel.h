#pragma once
// One text-and-picture panel of StatusBar1 (panels 1 to 4).
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace tarn {

class ImageList;

class StatusPanel : public QWidget {
    Q_OBJECT
public:
    StatusPanel(const ImageList& images, QWidget* parent = nullptr);

    // Picture number of ImageList1, 0 for none.
    int picture() const { return m_picture; }
    void setPicture(int picture);
    QString text() const;
    void setText(const QString& text);
    // Removes the picture and empties the text.
    void clear();
    // An indicator an operator sees from across the room: while it shows a
    // text, the panel is filled with `background` and the text is large and
    // bold in `text`.
    void setAlertColours(const QColor& background, const QColor& text);
    // The panel keeps room for `litText` (and its picture) while it is dark,
    // so that lighting it moves nothing.
    void reserveFor(const QString& litText);

private:
    const ImageList& m_images;
    QLabel* m_pictureLabel;
    QLabel* m_textLabel;
    int m_picture = 0;
    bool m_alert = false;
    QColor m_background, m_text;
    int m_pictureSize = 16;
    QString m_reserved;
    // The pictures shown so far at m_pictureSize (an indicator goes on and
    // off many times in a burst of events).
    QHash<int, QPixmap> m_pixmaps;

    void applyLook();
};

} // namespace tarn
