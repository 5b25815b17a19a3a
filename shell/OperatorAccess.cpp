#include "shell/OperatorAccess.h"
#include "resources/Resources.h"
#include "shell/BrandvaleForm.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace tarn {

namespace {
// Marks a child window already adopted (its Escape key, its first fit).
const char* const AdoptedProperty = "tarnAdopted";
const char* const FittedProperty = "tarnFitted";

bool needsName(const QWidget* w)
{
    if (!w->accessibleName().isEmpty())
        return false;
    // A combo box's own line edit is named through the combo box.
    if (qobject_cast<const QLineEdit*>(w) && qobject_cast<const QComboBox*>(w->parentWidget()))
        return false;
    if (qobject_cast<const QLineEdit*>(w) && qobject_cast<const QAbstractSpinBox*>(w->parentWidget()))
        return false;
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QAbstractSlider*>(w);
}

QString captionOf(const QLabel* label)
{
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    return text.simplified().remove(QRegularExpression(QStringLiteral(":+$"))).trimmed();
}

// The label nearest before `w` on its row, else the nearest above it, among
// the labels of the same parent.
QString neighbourCaption(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return {};
    const QRect box = w->geometry();
    const QLabel* left = nullptr;
    const QLabel* above = nullptr;
    for (const QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!l->isVisibleTo(parent) || captionOf(l).isEmpty() || !l->pixmap().isNull())
            continue;
        const QRect r = l->geometry();
        const bool sameRow = r.center().y() >= box.top() && r.center().y() <= box.bottom();
        if (sameRow && r.right() <= box.left()) {
            if (!left || r.right() > left->geometry().right())
                left = l;
        } else if (r.bottom() <= box.top() && r.left() < box.right() && r.right() > box.left()) {
            if (!above || r.bottom() > above->geometry().bottom())
                above = l;
        }
    }
    // A label belongs to the control right after it: another control
    // between the label and `w` (a slider under a label, a field under that)
    // holds the label for itself.
    const auto between = [&](const QLabel* label, bool onRow) {
        const QRect r = label->geometry();
        for (const QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == w || qobject_cast<const QLabel*>(other) || other->isWindow() || !other->isVisibleTo(parent))
                continue;
            const QRect o = other->geometry();
            if (onRow) {
                if (o.left() >= r.right() && o.right() <= box.left() && o.center().y() >= box.top()
                    && o.center().y() <= box.bottom())
                    return true;
            } else if (o.top() >= r.bottom() && o.bottom() <= box.top() && o.left() < box.right() && o.right() > box.left()) {
                return true;
            }
        }
        return false;
    };
    if (left && !between(left, true))
        return captionOf(left);
    return above && !between(above, false) ? captionOf(above) : QString();
}
} // namespace

OperatorAccess::OperatorAccess(BrandvaleForm& main, QMdiArea& area) : QObject(&main), m_main(main), m_area(area)
{
    setObjectName(QStringLiteral("OperatorAccess"));
    // One filter over the whole program: controls get their accessible names
    // when their window is first shown, child windows are adopted as the
    // frame gets them and fitted when first shown.
    QCoreApplication::instance()->installEventFilter(this);

    // Every window of the program carries its icon: the main window, its
    // child windows and dialogs take it from the application.
    const QIcon icon(resources::programIconPath());
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(icon);
    m_main.setWindowIcon(icon);

    // A child window reaching past the frame can be scrolled to.
    m_area.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_viewport = m_area.viewport();
    for (QMdiSubWindow* window : m_area.subWindowList())
        adopt(window);

    // The note for a first start, over the frame's empty area.
    m_note = new QFrame(m_area.viewport());
    m_note->setObjectName(QStringLiteral("NoProfilesNote"));
    m_note->setFrameShape(QFrame::StyledPanel);
    m_note->setAutoFillBackground(true);
    m_note->setAccessibleName(tr("No station profiles yet"));
    auto* layout = new QVBoxLayout(m_note);
    auto* title = new QLabel(tr("No station profiles yet"), m_note);
    title->setObjectName(QStringLiteral("NoProfilesTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    title->setFont(bold);
    auto* text = new QLabel(tr("Tarnwick Remote watches the stations named in its profiles. Add a profile "
                               "with the shared folder of a station (it holds Brandvale.mdb and "
                               "TarnConfig.xml); its events then show here."),
                            m_note);
    text->setObjectName(QStringLiteral("NoProfilesText"));
    text->setWordWrap(true);
    auto* button = new QPushButton(tr("&Manage Profiles..."), m_note);
    button->setObjectName(QStringLiteral("NoProfilesManage"));
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(button, 0, Qt::AlignLeft);
    connect(button, &QPushButton::clicked, &m_main, &BrandvaleForm::mnuManageProfiles_Click);
    // A child window brought forward does not hide the note.
    connect(&m_area, &QMdiArea::subWindowActivated, this, [this] {
        if (m_note->isVisible())
            m_note->raise();
    });
    updateNoProfilesNote();
}

void OperatorAccess::nameUnnamedControls(QWidget& root)
{
    QHash<const QWidget*, const QLabel*> buddies;
    for (const QLabel* l : root.findChildren<QLabel*>())
        if (l->buddy())
            buddies.insert(l->buddy(), l);
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!needsName(w))
            continue;
        QString name;
        if (const QLabel* buddy = buddies.value(w))
            name = captionOf(buddy);
        if (name.isEmpty())
            name = neighbourCaption(w);
        for (const QWidget* p = w->parentWidget(); name.isEmpty() && p && p != &root; p = p->parentWidget())
            if (const auto* frame = qobject_cast<const QGroupBox*>(p))
                name = frame->title().remove(QLatin1Char('&')).simplified().remove(QRegularExpression(QStringLiteral(":+$"))).trimmed();
        if (name.isEmpty())
            name = w->toolTip();
        if (!name.isEmpty())
            w->setAccessibleName(name);
    }
}

void OperatorAccess::adopt(QMdiSubWindow* window)
{
    if (!window || window->property(AdoptedProperty).toBool())
        return;
    window->setProperty(AdoptedProperty, true);
    // Escape closes the child window, as it closes a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("EscapeKey"));
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, window, [window] { window->close(); });
}

void OperatorAccess::fitIntoArea(QMdiSubWindow& window, const QMdiArea& area)
{
    if (window.isMinimized() || window.isMaximized())
        return;
    const QRect visible = area.viewport()->rect();
    if (visible.isEmpty())
        return;
    const QSize size = window.size().boundedTo(visible.size()).expandedTo(window.minimumSize());
    if (size != window.size())
        window.resize(size);
    const int x = std::clamp(window.x(), 0, std::max(0, visible.width() - window.width()));
    const int y = std::clamp(window.y(), 0, std::max(0, visible.height() - window.height()));
    if (QPoint(x, y) != window.pos())
        window.move(x, y);
}

bool OperatorAccess::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program passes here: the type is looked at first.
    switch (event->type()) {
    case QEvent::Show:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            auto* window = qobject_cast<QMdiSubWindow*>(widget);
            if (widget->isWindow() || window)
                nameUnnamedControls(*widget);
            // A child window opens no larger than the frame shows: the first
            // time it is shown, once it has its size and place.
            if (window && window->property(AdoptedProperty).toBool() && !window->property(FittedProperty).toBool()) {
                window->setProperty(FittedProperty, true);
                fitIntoArea(*window, m_area);
            }
        }
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        if (watched == m_viewport)
            if (auto* window = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child()))
                adopt(window);
        break;
    case QEvent::Resize:
        if (watched == m_viewport)
            placeNote();
        break;
    default:
        break;
    }
    return false;
}

void OperatorAccess::updateNoProfilesNote()
{
    const bool none = m_main.connectionEntryCount() == 0;
    m_note->setVisible(none);
    if (none) {
        placeNote();
        m_note->raise();
    }
}

void OperatorAccess::placeNote()
{
    if (!m_note)
        return;
    const QRect visible = m_area.viewport()->rect();
    const int margin = m_note->fontMetrics().averageCharWidth() * 2;
    const int width = std::min(visible.width() - 2 * margin, m_note->fontMetrics().averageCharWidth() * 60);
    const int height = m_note->layout()->hasHeightForWidth() ? m_note->layout()->totalHeightForWidth(width)
                                                             : m_note->sizeHint().height();
    m_note->setGeometry(margin, margin, std::max(width, m_note->minimumSizeHint().width()), height);
}

} // namespace tarn
