#include "windows/ListPopup.h"

#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace tarn {

ListPopup::ListPopup(QAbstractItemView& list, MainWindow& main, const QString& source)
    : QObject(&list), m_list(list), m_viewport(list.viewport()), m_main(main), m_source(source)
{
    setObjectName(QStringLiteral("ListPopup"));
    list.installEventFilter(this);
    m_viewport->installEventFilter(this);
}

ListPopup* ListPopup::attach(QAbstractItemView& list, MainWindow& main, const QString& source)
{
    return new ListPopup(list, main, source);
}

bool ListPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton)
                return false;
            selectForPopup(mouse->position().toPoint());
            popupAt(mouse->globalPosition().toPoint());
            return true;
        }
        // The press has opened the menu already; the platform's own
        // request that follows it is used up.
        if (event->type() == QEvent::ContextMenu)
            return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
        return false;
    }
    if (watched != &m_list)
        return false;
    if (event->type() == QEvent::ContextMenu) {
        if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard)
            return false;
        popupAtCurrentRow();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            popupAtCurrentRow();
            return true;
        }
    }
    return false;
}

void ListPopup::selectForPopup(const QPoint& viewportPos)
{
    const QModelIndex index = m_list.indexAt(viewportPos);
    QItemSelectionModel* selection = m_list.selectionModel();
    if (!index.isValid() || selection == nullptr)
        return;
    if (selection->isRowSelected(index.row(), index.parent()))
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListPopup::popupAt(const QPoint& global)
{
    m_main.state().setPopupSource(m_source);
    if (QMenu* menu = m_main.rightClickMenu())
        menu->popup(global);
}

void ListPopup::popupAtCurrentRow()
{
    const QRect row = m_list.visualRect(m_list.currentIndex());
    const QRect area = m_list.viewport()->rect();
    const QPoint at = row.isValid() && area.intersects(row) ? QPoint(area.left() + 8, row.bottom()) : area.center();
    popupAt(m_list.viewport()->mapToGlobal(at));
    // The first item is chosen with the arrows and Enter at once.
    if (QMenu* menu = m_main.rightClickMenu(); menu && !menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().constFirst());
}

} // namespace tarn
