#include "shell/StatusPanel.h"
#include "shell/ImageList.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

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
}

void StatusPanel::setPicture(int picture)
{
    m_picture = ImageList::isPicture(picture) ? picture : 0;
    if (!m_picture) {
        m_pictureLabel->setPixmap(QPixmap());
        return;
    }
    auto it = m_pixmaps.constFind(m_picture);
    if (it == m_pixmaps.cend())
        it = m_pixmaps.insert(m_picture, m_images.pixmap(m_picture, m_pictureSize));
    m_pictureLabel->setPixmap(*it);
}

QString StatusPanel::text() const
{
    return m_textLabel->text();
}

void StatusPanel::setText(const QString& text)
{
    // Compared before the label changes: setting "ALARM!" twice announces it once, and emptying
    // the text announces nothing.
    const bool lit = !text.isEmpty() && text != m_textLabel->text();
    m_textLabel->setText(text);
    setAccessibleName(text);
    // An indicator that lights up ("ALARM!", "TROUBLE!") is announced by
    // assistive technology as an alert, not only as a changed label.
    if (lit) {
        QAccessibleEvent alert(m_textLabel, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    applyLook();
}

void StatusPanel::setAlertColours(const QColor& background, const QColor& text)
{
    m_alert = true;
    m_background = background;
    m_text = text;
    QFont font = m_textLabel->font();
    font.setBold(true);
    font.setPointSizeF(std::max(14.0, 1.6 * font.pointSizeF()));
    m_textLabel->setFont(font);
    m_pictureSize = QFontMetrics(font).height();
    m_pixmaps.clear();
    m_pictureLabel->setFixedSize(m_pictureSize, m_pictureSize);
    setPicture(m_picture);
    reserveFor(m_reserved);
    QPalette p = parentWidget() ? parentWidget()->palette() : QPalette();
    p.setColor(QPalette::Window, m_background);
    p.setColor(QPalette::WindowText, m_text);
    setPalette(p);
    m_textLabel->setPalette(p);
    applyLook();
}

void StatusPanel::reserveFor(const QString& litText)
{
    m_reserved = litText;
    const QFontMetrics metrics(m_textLabel->font());
    m_textLabel->setMinimumSize(metrics.horizontalAdvance(litText) + 2, metrics.height());
    const QMargins margins = layout()->contentsMargins();
    setMinimumWidth(margins.left() + m_pictureSize + layout()->spacing() + m_textLabel->minimumWidth() + margins.right());
}

// The alert colours are set once (setAlertColours); lighting up and going
// dark only fills the background or not: a dark panel has no text, so its
// text colour shows nowhere. (Setting a palette per change cost a flood of
// alternating alarms a third of its time.)
void StatusPanel::applyLook()
{
    if (!m_alert)
        return;
    const bool lit = !m_textLabel->text().isEmpty();
    if (autoFillBackground() != lit)
        setAutoFillBackground(lit);
}

void StatusPanel::clear()
{
    setPicture(0);
    setText(QString());
}

} // namespace tarn
