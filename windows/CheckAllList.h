#pragma once
// A list with a check box per entry and the "Check All" / "Uncheck All"
// buttons below it, as the event masking window and the report wizard's
// zone and event pages show it. The list and the buttons keep the names
// the windows give them, so lookups by name find them inside this widget.
#include <QWidget>

class QListWidget;
class QPushButton;

namespace tarn {

class CheckAllList : public QWidget {
    Q_OBJECT
public:
    // What "Check All" does with the entry that was current: the report's
    // zone page leaves none current, the event lists keep it.
    enum class CurrentOnCheckAll { Keep,
                                   Clear };

    CheckAllList(const QString& listName, CurrentOnCheckAll current, QWidget* parent);

    QListWidget* list() const { return m_list; }

    // Checks every entry (each a change the list signals), treats the
    // current entry as set above and repaints.
    void checkAll();
    // Unchecks every entry; the current entry stays.
    void uncheckAll();

private:
    void setAll(Qt::CheckState state);

    CurrentOnCheckAll m_current;
    QListWidget* m_list = nullptr;
    QPushButton* btnCheckAll = nullptr;
    QPushButton* btnUncheckAll = nullptr;
};

} // namespace tarn
