#pragma once
// What makes every alarm visible and every control reachable, beside the
// main window's own behaviour: the program's icon on its windows, the frame
// that scrolls to a child window reaching past it, a child window that
// never opens larger than the frame, Escape to close a child window, and,
// while no station profile exists, a note in the main window saying what to
// do with a button that opens Manage Profiles.
#include <QObject>

class QFrame;
class QMdiArea;
class QMdiSubWindow;

namespace tarn {

class BrandvaleForm;

class OperatorAccess : public QObject {
    Q_OBJECT
public:
    // Wires itself to `main`'s frame.
    OperatorAccess(BrandvaleForm& main, QMdiArea& area);

    // Makes a child window no larger than the frame's visible area and moves
    // it inside that area (the user may enlarge it afterwards).
    static void fitIntoArea(QMdiSubWindow& window, const QMdiArea& area);

    // Gives every text field, combo box, spin box and slider under `root`
    // that has no accessible name one: the text of the label it belongs to
    // (its buddy, else the label before it on its row or above it), else the
    // title of its frame, else its tool tip.
    static void nameUnnamedControls(QWidget& root);

    // Shows or hides the note as the Connections menu now lists profiles
    // (the main window calls it whenever it rebuilds that list).
    void updateNoProfilesNote();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adopt(QMdiSubWindow* window);
    void placeNote();

    BrandvaleForm& m_main;
    QMdiArea& m_area;
    // The area's viewport, compared by address only: the filter sees events
    // while the area itself is being taken down.
    QWidget* m_viewport = nullptr;
    QFrame* m_note = nullptr;
};

} // namespace tarn
