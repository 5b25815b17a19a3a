#pragma once
// The right-click menu of the event lists: the selected rows of the list
// named by PopupSource copied to the clipboard, or printed through the
// printer choice window. A list registers itself by its PopupSource name;
// the main window owns one menu and wires its two items to its commands.
#include <QPointer>
#include <QHash>
#include <QString>
#include <functional>

class QAbstractItemView;
class QAction;
class QEvent;
class QMenu;
class QObject;
class QWidget;

namespace tarn {

class LivePrinter;
class MainWindow;
class frmSelectPrinter;

class RightClickMenu {
public:
    // The menu ("RightClick": "Copy", "Print") as a pop-up of `parent`.
    RightClickMenu(MainWindow& main, const LivePrinter& pageHead, QWidget* parent);

    QMenu* menu() const { return m_menu; }
    // Its two items, which the main window connects to its commands.
    QAction* copyItem() const { return m_copy; }
    QAction* printItem() const { return m_print; }

    using ListProvider = std::function<QAbstractItemView*()>;
    void registerPopupList(const QString& source, const ListProvider& provider);
    // The list named by PopupSource, null while its window is closed.
    QAbstractItemView* popupList() const;

    // The selection text of a list: its selected rows in list order.
    static QString SelectionText(const QAbstractItemView* list);
    // "Copy": the selection to the clipboard, or printed when PrintSelected
    // is set. Failures reach the caller; a failed printout is over.
    void copySelection();
    // "Print": PrintSelected set and the printer choice window shown.
    void Print_Click();
    // The printer choice window while it is open, else null.
    frmSelectPrinter* selectPrinter() const;

    // Ctrl+C in a registered list that has the focus copies its selected
    // rows to the clipboard as "Copy to Clipboard" does. True when the event
    // was that key (it is then used up). The lists open the menu themselves
    // (windows/ListPopup.h).
    bool listKey(QObject* watched, QEvent* event);

private:
    class Keys;
    void printSelection(const QString& text);

    MainWindow& m_main;
    const LivePrinter& m_pageHead;
    QMenu* m_menu;
    QAction* m_copy = nullptr;
    QAction* m_print = nullptr;
    QHash<QString, ListProvider> m_popupLists;
    QPointer<frmSelectPrinter> m_selectPrinter;
    Keys* m_keys = nullptr;
};

} // namespace tarn
