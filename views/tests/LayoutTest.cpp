// Nothing of any caption is cut off when a window opens at its own size:
// every label, check box and button on every tab is at least as wide as its
// text needs, and every tab caption fits without scrolling.
#include "views/frmConsoleControl.h"
#include "views/frmZoneConfig.h"
#include "views/frmZoneControl.h"
#include "views/tests/WindowFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>

using namespace tarn;
using namespace tarn::testing;

namespace {

// checkVisible measures what is on show at the moment, and checkEveryTab brings up one tab after
// another and calls it for each.
class WindowLayout : public WindowFixture {
protected:
    // Checks the visible controls of `window` as it is now.
    void checkVisible(QWidget& window, const QString& where)
    {
        for (QLabel* l : window.findChildren<QLabel*>()) {
            // Controls on other tabs are not visible to the window and are skipped, so each tab
            // must be current when it is checked. Wrapped labels have their own check below.
            if (!l->isVisibleTo(&window) || l->wordWrap() || l->text().isEmpty())
                continue;
            // The contents rectangle leaves out frame and margins, so this is the room the text
            // really has.
            EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
                << where.toStdString() << ": " << l->objectName().toStdString() << " \"" << l->text().toStdString() << '"';
        }
        for (QLabel* l : window.findChildren<QLabel*>()) {
            if (l->isVisibleTo(&window) && l->wordWrap()) {
                // A wrapped text adapts to its width by growing taller, so its height at the
                // present width is what counts.
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << where.toStdString() << ": " << l->objectName().toStdString();
            }
        }
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
            if (b->isVisibleTo(&window) && !b->text().isEmpty()) {
                // The minimum size hint counts the indicator or border along with the text.
                EXPECT_GE(b->width(), b->minimumSizeHint().width()) << where.toStdString() << ": " << b->objectName().toStdString();
            }
        }
        for (QTimeEdit* t : window.findChildren<QTimeEdit*>()) {
            if (t->isVisibleTo(&window)) {
                EXPECT_GE(t->width(), t->minimumSizeHint().width()) << where.toStdString() << ": " << t->objectName().toStdString();
            }
        }
        for (QTabBar* bar : window.findChildren<QTabBar*>()) {
            // Tabs lie side by side, so if the last one ends inside the bar, the ones before it do
            // too.
            const QRect last = bar->tabRect(bar->count() - 1);
            EXPECT_LE(last.right(), bar->width()) << where.toStdString();
        }
    }

    void checkEveryTab(QWidget& window)
    {
        // The window is shown and sized, and the events are processed, before measuring; until
        // then the layouts may not have given the controls their final places.
        window.show();
        window.adjustSize();
        QApplication::processEvents();
        QTabWidget* tabs = window.findChild<QTabWidget*>();
        // This ends only the helper, not the calling test.
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            checkVisible(window, window.objectName() + QLatin1Char('/') + tabs->tabText(i));
        }
    }
};

TEST_F(WindowLayout, NothingIsClippedAtTheWindowsOwnSize)
{
    openStation();
    frmZoneConfig zoneConfig(*form);
    zoneConfig.Form_Load();
    zoneConfig.show();
    zoneConfig.adjustSize();
    QApplication::processEvents();
    checkVisible(zoneConfig, QStringLiteral("frmZoneConfig"));

    frmZoneControl zoneControl(*form);
    zoneControl.Form_Load();
    checkEveryTab(zoneControl);

    frmConsoleControl console(*form);
    console.Form_Load();
    checkEveryTab(console);
}

} // namespace
