#include "windows/CheckAllList.h"
#include "windows/Buttons.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace tarn {

CheckAllList::CheckAllList(const QString& listName, CurrentOnCheckAll current, QWidget* parent)
    : QWidget(parent), m_current(current)
{
    m_list = new QListWidget(this);
    m_list->setObjectName(listName);
    btnCheckAll = makeButton(this, "btnCheckAll", tr("Check All"));
    btnUncheckAll = makeButton(this, "btnUncheckAll", tr("Uncheck All"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCheckAll);
    buttons->addWidget(btnUncheckAll);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    setFocusProxy(m_list);

    connect(btnCheckAll, &QPushButton::clicked, this, &CheckAllList::checkAll);
    connect(btnUncheckAll, &QPushButton::clicked, this, &CheckAllList::uncheckAll);
}

void CheckAllList::setAll(Qt::CheckState state)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(state);
}

void CheckAllList::checkAll()
{
    // Held by row: a handler of the changes may not keep the item alive.
    const int current = m_list->currentRow();
    setAll(Qt::Checked);
    if (m_current == CurrentOnCheckAll::Clear)
        m_list->setCurrentItem(nullptr);
    else if (current >= 0 && current < m_list->count())
        m_list->setCurrentRow(current);
    m_list->viewport()->update();
}

void CheckAllList::uncheckAll()
{
    setAll(Qt::Unchecked);
}

} // namespace tarn
