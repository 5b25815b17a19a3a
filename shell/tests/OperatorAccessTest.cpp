// What an operator needs to see every alarm and reach every control: the
// note of a first start and the reason a command does nothing without a
// profile, Escape closing child windows, the program's icon, accessible names
// of unnamed controls, and the accessibility events of a new alarm (the
// inserted rows and an alert for the indicator).
#include "dialogs/frmManageProfiles.h"
#include "live/frmCurrentEvents.h"
#include "shell/OperatorAccess.h"
#include "shell/SetupCommands.h"
#include "shell/tests/ShellFixture.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeView>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Most tests start the main window, act on its child widgets and compare what is shown with the
// profiles that exist. The first test follows the note from an empty profile list through adding a
// profile to deleting it, so its stages depend on one another. Naming of controls is tried on a
// plain widget without the main window. The alarm test replaces Qt's accessibility update handler
// with a recorder that writes through a global pointer, which must point to a living vector for as
// long as the recorder is installed.
class OperatorAccessTest : public ShellFixture {
protected:
    // Needs start() first. The frame exists even while a profile is in use, so its visibility, not
    // a null pointer, tells whether the note is shown.
    QFrame* note() const { return form->findChild<QFrame*>("NoProfilesNote"); }
};

TEST_F(OperatorAccessTest, FirstStartSaysWhatToDoAndGuardedCommandsSayWhy)
{
    start();
    // isVisible() is true only when the parents are shown too, so the main window has to be on
    // screen before the note is checked.
    form->show();
    QCoreApplication::processEvents();
    ASSERT_NE(note(), nullptr);
    EXPECT_TRUE(note()->isVisible());
    EXPECT_EQ(note()->findChild<QLabel*>("NoProfilesTitle")->text(), "No station profiles yet");
    const QRect area = form->mdiArea()->viewport()->rect();
    EXPECT_TRUE(area.contains(note()->geometry())) << "the note lies in the frame's visible area";

    // Each command that needs a profile says why it does nothing.
    for (const char* item : {"mnuReviewEvents", "mnuZoneConfig", "mnuZoneControl", "ConsoleControl", "mnuEventMasking",
                             "Backup", "mnutestcommunications"}) {
        SCOPED_TRACE(item);
        // Cleared for each command, so that the list compared below holds this command's messages
        // alone.
        prompt.clear();
        QAction* action = form->findChild<QAction*>(item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        // Comparing the whole list fails on a missing message as well as on a second one.
        ASSERT_EQ(prompt.texts(), QStringList{NoProfileInUse});
        EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Information);
    }
    // Also proves that none of the guarded commands opened its window in addition to giving the
    // message.
    EXPECT_EQ(form->mdiArea()->subWindowList().size(), 1) << "only the current events window";

    // The note's button opens Manage Profiles; once a profile is added there
    // the note goes, and it comes back when the last profile is deleted.
    note()->findChild<QPushButton*>("NoProfilesManage")->click();
    frmManageProfiles* manage = form->manageProfiles();
    ASSERT_NE(manage, nullptr);
    manage->findChild<QLineEdit*>("Text1")->setText("Mill A");
    // The folder choice is answered from this queue, so the answer must be there before findRemote
    // is clicked.
    folders.answers.push_back(station("a"));
    manage->findChild<QPushButton*>("findRemote")->click();
    prompt.clear();
    manage->findChild<QPushButton*>("addProfile")->click();
    settle();
    ASSERT_EQ(form->connectionEntryCount(), 1) << prompt.texts().join('\n').toStdString();
    EXPECT_FALSE(note()->isVisible());

    manage->findChild<QComboBox*>("toDelete")->setCurrentIndex(0);
    prompt.clear();
    // Queued before the click, because Delete asks for confirmation and takes its answer from
    // here.
    prompt.answers.push_back(MsgResult::Ok);
    manage->findChild<QPushButton*>("Delete")->click();
    settle();
    ASSERT_EQ(form->connectionEntryCount(), 0);
    EXPECT_TRUE(note()->isVisible());
}

TEST_F(OperatorAccessTest, WithAProfileThereIsNoNote)
{
    addProfile("Mill A", station("a"));
    useProfile(1);
    // The profile is stored before the start, so the window already finds it when it first decides
    // about the note.
    start();
    form->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(note()->isVisible());
}

TEST_F(OperatorAccessTest, EscapeClosesChildWindowsAndEveryWindowCarriesTheIcon)
{
    addProfile("Mill A", station("a"));
    useProfile(1);
    start();
    form->show();
    // setFocus() takes effect only in an active window, and a test run may have no window manager
    // to activate one.
    QApplication::setActiveWindow(form.get());
    auto* setup = form->findChild<SetupCommands*>("SetupCommands");
    setup->openZoneConfig();
    QCoreApplication::processEvents();
    QMdiSubWindow* sub = form->mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->widget()->objectName(), "frmZoneConfig");
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_FALSE(sub->windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull()) << "dialogs take the application's icon";

    auto* combo = sub->findChild<QComboBox*>("cmbZoneID");
    combo->setFocus();
    // The key goes to a control inside the child window, as it would in use, so Escape must work
    // from there and not just on the window itself.
    QTest::keyClick(combo, Qt::Key_Escape);
    // The closed window is deleted by a posted event, which has to be delivered before the windows
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->mdiArea()->subWindowList().size(), 1) << "only the current events window is left";
    ASSERT_NE(form->currentEvents(), nullptr);
}

TEST_F(OperatorAccessTest, UnnamedControlsTakeTheNameOfTheirLabel)
{
    QWidget window;
    auto* grid = new QGridLayout(&window);
    auto* buddyLabel = new QLabel("&Profile Name:", &window);
    auto* named = new QLineEdit(&window);
    // A buddy ties label and control together explicitly, whatever their places in the grid.
    buddyLabel->setBuddy(named);
    auto* besideLabel = new QLabel("Zone Number:", &window);
    auto* combo = new QComboBox(&window);
    auto* aboveLabel = new QLabel("View Percentage of Events", &window);
    auto* slider = new QSlider(Qt::Horizontal, &window);
    auto* tipped = new QLineEdit(&window);
    // In row 4 this field has no label to its left and a slider above it, which leaves the tool
    // tip as the source of its name.
    tipped->setToolTip("Folder of the station");
    auto* kept = new QLineEdit(&window);
    kept->setAccessibleName("Own name");
    grid->addWidget(buddyLabel, 0, 0);
    grid->addWidget(named, 0, 1);
    grid->addWidget(besideLabel, 1, 0);
    grid->addWidget(combo, 1, 1);
    // The label is in row 2 and the slider in row 3 of the same column, the case of a label above
    // its control.
    grid->addWidget(aboveLabel, 2, 1);
    grid->addWidget(slider, 3, 1);
    grid->addWidget(tipped, 4, 1);
    grid->addWidget(kept, 5, 1);
    // Shown and laid out first, so that labels and controls have their final places when the names
    // are worked out.
    window.show();
    QCoreApplication::processEvents();
    OperatorAccess::nameUnnamedControls(window);
    // The mnemonic ampersand and the closing colon are dropped: "&Profile Name:" becomes "Profile
    // Name".
    EXPECT_EQ(named->accessibleName(), "Profile Name");
    EXPECT_EQ(combo->accessibleName(), "Zone Number");
    EXPECT_EQ(slider->accessibleName(), "View Percentage of Events");
    EXPECT_EQ(tipped->accessibleName(), "Folder of the station");
    EXPECT_EQ(kept->accessibleName(), "Own name");
}

// What assistive technology is told, recorded while accessibility is on.
struct Announced {
    QAccessible::Event type;
    QObject* object;
    // Stays -1 for events that are not about a table and so carry no rows.
    int firstRow = -1, lastRow = -1;
    QAccessibleTableModelChangeEvent::ModelChangeType change = QAccessibleTableModelChangeEvent::ModelReset;
};
// The update handler is a plain function without captures, so the test passes its vector through
// this pointer.
std::vector<Announced>* g_announced = nullptr;
// Copies the values out, because the event object belongs to the caller and may be gone after the
// call.
void recordAnnouncement(QAccessibleEvent* event)
{
    Announced a{event->type(), event->object()};
    if (event->type() == QAccessible::TableModelChanged) {
        // The event type checked above is what makes this downcast valid.
        const auto* table = static_cast<QAccessibleTableModelChangeEvent*>(event);
        a.change = table->modelChangeType();
        a.firstRow = table->firstRow();
        a.lastRow = table->lastRow();
    }
    g_announced->push_back(a);
}

TEST_F(OperatorAccessTest, ANewAlarmIsAnnouncedAsInsertedRowsAndAnAlert)
{
    const QString a = station("a");
    addProfile("Mill A", a);
    useProfile(1);
    // Qt tells assistive technology anything only while a platform bridge
    // has switched accessibility on: under X with an accessibility bus (the
    // AlarmAnnouncement test runs this one so), not on the offscreen platform.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "no accessibility bridge offscreen; ctest runs this under Xvfb as AlarmAnnouncement";
    start();
    form->show();
    // The bridge reaches the bus a while after start.
    for (int waited = 0; waited < 600 && !QAccessible::isActive(); ++waited)
        QTest::qWait(100);
    // The loop before this waits at most 600 times 100 ms, about a minute. Without an active
    // bridge nothing would be recorded and the checks below would fail for the wrong reason.
    ASSERT_TRUE(QAccessible::isActive()) << "no accessibility bus: run through tests/a11y/with-a11y-bus.sh";
    // Takes in whatever start-up left to do, so that the recording holds only what the new alarm
    // causes.
    tick();
    std::vector<Announced> announced;
    g_announced = &announced;
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordAnnouncement);
    append(a, "01", 3);
    tick();
    // The handler goes back before the pointer is cleared; in the other order an event in between
    // would write through null.
    QAccessible::installUpdateHandler(previous);
    g_announced = nullptr;
    ASSERT_EQ(form->panelText(1), "ALARM!");

    QTreeView* list = form->currentEvents()->list();
    const int last = list->model()->rowCount() - 1;
    // An insertion of several rows counts too, if it ends at the newest row: with last = 4, both 4
    // to 4 and 3 to 4 pass.
    const bool rows = std::any_of(announced.begin(), announced.end(), [&](const Announced& e) {
        return e.type == QAccessible::TableModelChanged && e.object == list
            && e.change == QAccessibleTableModelChangeEvent::RowsInserted && e.firstRow <= last && e.lastRow == last;
    });
    EXPECT_TRUE(rows) << "the inserted row is announced";
    int alerts = 0;
    for (const Announced& e : announced) {
        if (e.type == QAccessible::Alert) {
            ++alerts;
            // The alert must come from a label. Its text is read after the tick, when the
            // indicator already shows the alarm.
            auto* label = qobject_cast<QLabel*>(e.object);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), "ALARM!");
        }
    }
    EXPECT_EQ(alerts, 1) << "one alert for the indicator that lit up";
}

} // namespace
