#pragma once
// The main window's right-click menu on an event list. A right click on the
// list, the Menu key or Shift+F10 sets PopupSource to the list's name and
// opens the menu: at the pointer for a click (the row under it is selected
// first unless it already is, so the menu acts on what was clicked), below
// the current row for a key (the first item ready for Enter).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractItemView;
class QEvent;
class QPoint;

namespace tarn {

class MainWindow;

class ListPopup final : public QObject {
    Q_OBJECT
public:
    // Watches `list` and its viewport; the list owns the watcher.
    static ListPopup* attach(QAbstractItemView& list, MainWindow& main, const QString& source);

    // Opens the menu below the list's current row (or at its middle).
    void popupAtCurrentRow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ListPopup(QAbstractItemView& list, MainWindow& main, const QString& source);
    void popupAt(const QPoint& global);
    void selectForPopup(const QPoint& viewportPos);

    QAbstractItemView& m_list;
    // The list's viewport as it was attached: compared with, never asked of
    // the list (whose events still arrive while it is destroyed, when it is
    // no scroll area any more).
    QPointer<QWidget> m_viewport;
    MainWindow& m_main;
    QString m_source;
};

} // namespace tarn
