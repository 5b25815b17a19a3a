#pragma once
// The review events window as the main window opens it: one window, brought
// forward when it is open, and reloaded when the profile in use switches.
// "Review &Events" and the toolbar's "Events" button guard the command (a
// profile in use, its share answering) before calling openReviewEvents.
#include <QObject>
#include <QPointer>

namespace tarn {

class BrandvaleForm;
class frmReviewEvents;

class ReviewCommands : public QObject {
    Q_OBJECT
public:
    explicit ReviewCommands(BrandvaleForm& main);

    // Opens the window, or brings it forward.
    frmReviewEvents* openReviewEvents();
    // After a profile switch: a loaded window shows the new profile's history.
    void profileSwitched();

    // The window while it is open, else null.
    frmReviewEvents* reviewEvents() const;

private:
    BrandvaleForm& m_main;
    QPointer<frmReviewEvents> m_window;
};

// The main window's review commands (made with its menus).
ReviewCommands* reviewCommandsOf(const BrandvaleForm& main);

} // namespace tarn
