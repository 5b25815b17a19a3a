// Every window whole and sharp on a high-DPI screen. This program runs at a
// scale factor of 1 and of 2 (QT_SCALE_FACTOR, see shell/CMakeLists.txt),
// offscreen or, through scripts/screenshots.sh, under a virtual X server:
// no control of any window is cut off (labels as wide as their text, buttons
// and boxes at least their minimum size, controls inside their parents), and
// every picture is drawn at the screen's pixel ratio. With
// TARN_SCREENSHOT_DIR set each window is also saved there as a PNG file.
#include "dialogs/frmManageProfiles.h"
#include "help/frmHelp.h"
#include "reports/frmSelectPrinter.h"
#include "reports/frmReviewEvents.h"
#include "shell/ReviewCommands.h"
#include "shell/SetupCommands.h"
#include "shell/StatusPanel.h"
#include "windows/Twips.h"
#include "shell/frmSplash.h"
#include "shell/tests/ShellFixture.h"
#include "update/frmAbout.h"
#include "update/frmCheckUpdate.h"
#include "update/frmUpdateInfo.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>

using namespace tarn;
using namespace tarn::testing;

namespace {

bool insideScrolledArea(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QMdiArea*>(p) || qobject_cast<const QToolBar*>(p))
            return true;
    return false;
}

// Every failure names the window, the control and what is wrong.
void checkWhole(QWidget& window, const QString& name)
{
    const std::string where = name.toStdString() + " at scale " + std::to_string(window.devicePixelRatioF());
    EXPECT_GE(window.width(), window.minimumSizeHint().width() - 1) << where;
    const qreal ratio = window.devicePixelRatioF();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // Qt's own parts of a control (a spin box's editor) follow the control.
        if (!w->isVisibleTo(&window) || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const std::string control = where + ": " + w->metaObject()->className() + " " + w->objectName().toStdString();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->wordWrap() && !l->text().isEmpty() && !Qt::mightBeRichText(l->text())) {
                EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text())) << control << " \"" << l->text().toStdString() << '"';
            }
            if (l->wordWrap() && !l->text().isEmpty()) {
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << control;
            }
            const QPixmap picture = l->pixmap();
            if (!picture.isNull()) {
                EXPECT_GE(picture.devicePixelRatio(), ratio - 0.01) << control << ": a blurred picture";
            }
        }
        const bool control_ = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
            || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        if (qobject_cast<QAbstractButton*>(w) && !static_cast<QAbstractButton*>(w)->text().isEmpty()
            && !qobject_cast<QToolBar*>(w->parentWidget())) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << control;
        }
        if (control_) {
            EXPECT_GE(w->height(), std::min(w->minimumSizeHint().height(), w->maximumHeight())) << control;
        }
        if ((control_ || qobject_cast<QLabel*>(w)) && !insideScrolledArea(w, &window) && w->parentWidget()) {
            const QRect inParent = w->geometry();
            const QRect parent = w->parentWidget()->rect();
            EXPECT_TRUE(parent.contains(inParent)) << control << " lies outside its parent";
        }
    }
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        if (bar->isVisibleTo(&window) && bar->count() > 0) {
            EXPECT_LE(bar->tabRect(bar->count() - 1).right(), bar->width()) << where << ": tab captions cut";
        }
    }
    const QString folder = qEnvironmentVariable("TARN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        window.grab().save(QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(ratio));
    }
}

void showAndSettle(QWidget& w)
{
    w.show();
    QApplication::processEvents();
}

class HighDpiTest : public ShellFixture {
protected:
    void SetUp() override
    {
        a = station("a");
        addProfile("Mill A", a);
        useProfile(1);
        start();
        showAndSettle(*form);
    }
    QString a;
};

TEST_F(HighDpiTest, MainWindowAndItsChildWindows)
{
    checkWhole(*form, "BrandvaleForm");
    auto* setup = form->findChild<SetupCommands*>("SetupCommands");
    ASSERT_NE(setup, nullptr);
    setup->openZoneConfig();
    setup->openZoneControl();
    setup->openConsoleControl();
    QApplication::processEvents();
    for (QMdiSubWindow* sub : form->mdiArea()->subWindowList()) {
        QWidget* window = sub->widget() ? sub->widget() : sub;
        // Each at its own size, as it opens.
        sub->showNormal();
        QApplication::processEvents();
        if (auto* tabs = window->findChild<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                checkWhole(*sub, sub->objectName().isEmpty() ? window->objectName() + QString::number(i) : sub->objectName() + QString::number(i));
            }
        } else {
            checkWhole(*sub, window->objectName());
        }
    }
}

// At the main window's first-start size every child window opens inside
// the frame, and its buttons and the review window's paging buttons and
// range text can be reached: in view, or scrolled into view by the
// window's own scroll bars. A child moved past the frame's edge gives the
// frame scroll bars. (Run offscreen and, on real screen sizes, under Xvfb.)
TEST_F(HighDpiTest, ChildWindowsFitTheFrameAtFirstStartSize)
{
    form->showNormal();
    form->resize(twips::toPixelsAtLeast(10110, twips::dpiX(form.get())), twips::toPixelsAtLeast(8400, twips::dpiY(form.get())));
    QApplication::processEvents();
    QMdiArea* area = form->mdiArea();
    auto* setup = form->findChild<SetupCommands*>("SetupCommands");
    setup->openZoneConfig();
    setup->openZoneControl();
    setup->openConsoleControl();
    reviewCommandsOf(*form)->openReviewEvents();
    QApplication::processEvents();
    const QRect visible = area->viewport()->rect();
    const std::string scale = " at scale " + std::to_string(form->devicePixelRatioF());
    int checked = 0;
    for (QMdiSubWindow* sub : area->subWindowList()) {
        QWidget* window = sub->widget() ? sub->widget() : sub;
        const QString name = window->objectName() == "ScrollBody" ? sub->objectName() : window->objectName();
        const std::string where = name.toStdString() + scale;
        EXPECT_TRUE(visible.contains(sub->geometry())) << where << " opens larger than the frame";
        QList<QWidget*> controls;
        for (QPushButton* b : sub->findChildren<QPushButton*>())
            controls << b;
        if (QLabel* range = sub->findChild<QLabel*>("txtEventCount"))
            controls << range;
        for (QWidget* w : controls) {
            if (!w->isVisibleTo(sub))
                continue;
            ++checked;
            QScrollArea* scroller = nullptr;
            for (QWidget* p = w->parentWidget(); p && p != sub; p = p->parentWidget())
                if ((scroller = qobject_cast<QScrollArea*>(p)))
                    break;
            if (scroller) {
                scroller->ensureWidgetVisible(w, 0, 0);
                QApplication::processEvents();
            }
            const QRect inFrame(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(visible.contains(inFrame)) << where << ": " << w->objectName().toStdString() << " cannot be reached";
            if (scroller) {
                const QRect inView(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
                EXPECT_TRUE(scroller->viewport()->rect().contains(inView)) << where << ": " << w->objectName().toStdString();
            }
        }
    }
    EXPECT_GE(checked, 12) << "the buttons of four windows";

    // A child reaching past the frame: the frame scrolls to it.
    QMdiSubWindow* sub = area->subWindowList().constFirst();
    sub->move(visible.width() - 40, visible.height() - 40);
    QApplication::processEvents();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
}

// Six profiles, an alarm, the main window at its smallest: every connection
// button, the profile name and the lit indicators in view.
class SixProfilesTest : public ShellFixture {
protected:
    void SetUp() override
    {
        const char* const names[] = {"Ashgrove Timber Mill", "Birchfield Panels", "Cedar Ridge Sawmill", "Dunmore", "Elm Works", "Fernhill Board Plant"};
        for (int i = 0; i < 6; ++i) {
            const QString dir = station(QStringLiteral("s%1").arg(i));
            addProfile(QString::fromLatin1(names[i]), dir);
            if (i == 0)
                first = dir;
        }
        useProfile(1);
        append(first, "01", 3);
        append(first, "20", 4);
        append(first, "1C", 5);
        start();
        form->resize(form->minimumSize());
        showAndSettle(*form);
    }
    QString first;
};

TEST_F(SixProfilesTest, MainWindowAtItsSmallestSize)
{
    tick();
    append(first, "01", 3);
    append(first, "20", 4);
    tick();
    QApplication::processEvents();
    checkWhole(*form, "BrandvaleFormSixProfiles");
    auto* bar = form->findChild<QToolBar*>("Toolbar1");
    for (int b = 6; b <= 11; ++b)
        EXPECT_TRUE(bar->widgetForAction(form->toolbarButton(b))->isVisible()) << "button " << b << " in the overflow";
    EXPECT_TRUE(form->findChild<QLabel*>("Label1")->isVisible());
}

TEST_F(HighDpiTest, DialogsAndTheirOwnWindows)
{
    {
        frmManageProfiles w(*form);
        showAndSettle(w);
        checkWhole(w, "frmManageProfiles");
    }
    {
        update::frmAbout w(platform, form.get());
        showAndSettle(w);
        checkWhole(w, "frmAbout");
    }
    {
        update::frmCheckUpdate w(platform, form.get());
        showAndSettle(w);
        checkWhole(w, "frmCheckUpdate");
    }
    {
        frmSelectPrinter w(*form);
        w.Form_Load();
        showAndSettle(w);
        checkWhole(w, "frmSelectPrinter");
    }
    {
        // The book the build stages into its program folder (build/bin).
        help::frmHelp w(QCoreApplication::applicationDirPath() + "/../bin");
        w.showContents();
        showAndSettle(w);
        checkWhole(w, "frmHelp");
    }
    {
        frmSplash w;
        showAndSettle(w);
        checkWhole(w, "frmSplash");
    }
}

} // namespace
