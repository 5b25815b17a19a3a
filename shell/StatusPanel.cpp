#include "shell/StatusPanel.h"
#include "shell/ImageList.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

namespace tarn {

StatusPanel::StatusPanel(const ImageList& images, QWidget* parent)
    : QWidget(parent), m_images(images), m_pictureLabel(new QLabel(this)), m_textLabel(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    m_pictureLabel->setFixedSize(16, 16);
    m_pictureLabel->setObjectName(QStringLiteral("Picture"));
    m_textLabel->setObjectName(QStringLiteral("Text"));
    layout->addWidget(m_pictureLabel);
    layout->addWidget(m_textLabel, 1);
    setMinimumWidth(110);
}

void StatusPanel::setPicture(int picture)
{
    m_picture = ImageList::isPicture(picture) ? picture : 0;
    m_pictureLabel->setPixmap(m_picture ? m_images.pixmap(m_picture, 16) : QPixmap());
}

QString StatusPanel::text() const
{
    return m_textLabel->text();
}

void StatusPanel::setText(const QString& text)
{
    const bool lit = !text.isEmpty() && text != m_textLabel->text();
    m_textLabel->setText(text);
    setAccessibleName(text);
    // An indicator that lights up ("ALARM!", "TROUBLE!") is announced by
    // assistive technology as an alert, not only as a changed label.
    if (lit) {
        QAccessibleEvent alert(m_textLabel, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void StatusPanel::clear()
{
    setPicture(0);
    setText(QString());
}

} // namespace tarn
