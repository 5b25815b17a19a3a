// "Event &Masking" and "&Event Data Backup": guarded like every data
// window's command, each window open once.
#include "data/CBrandvaleServer.h"
#include "dialogs/frmBackup.h"
#include "dialogs/frmEventMasking.h"
#include "shell/MaskingBackupCommands.h"
#include "shell/tests/ShellFixture.h"

#include <QAction>
#include <QApplication>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Triggers the two menu commands as a user would, by finding each QAction under its object name in
// the window that start() returns, and then checks which window exists and which message boxes
// were recorded. Profiles have to be added and chosen before start() runs, while a lost share or a
// profile switch is applied to the running program. The recorded boxes are cleared before a
// command is triggered, so that messages from starting up or from the previous round are not
// counted against it.
const char* const MaskingBackupMenus[] = {"mnuEventMasking", "Backup"};

class MaskingBackupCommandsTest : public ShellFixture {
protected:
    MaskingBackupCommands& commands() const
    {
        // The result of the lookup is dereferenced unchecked, so this may be called only after
        // form holds a main window with that child.
        return *form->findChild<MaskingBackupCommands*>(QStringLiteral("MaskingBackupCommands"));
    }
    QWidget* window(const char* command) const
    {
        // Any name other than "Backup" yields the masking dialog. The cast gives both branches the
        // common type QWidget*. The pointer is read anew on each call, so null means that no
        // window is open.
        return QString::fromLatin1(command) == QLatin1String("Backup") ? static_cast<QWidget*>(commands().backup())
                                                                       : commands().eventMasking();
    }
    int openWindows(const char* objectName) const
    {
        int n = 0;
        // The comparison adds 1 for each visible top-level widget with that name, so a hidden
        // window is not counted.
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == QLatin1String(objectName) && w->isVisible();
        return n;
    }
};

} // namespace

TEST_F(MaskingBackupCommandsTest, WithoutAProfileInUseEachSaysWhyAndOpensNothing)
{
    RecordingForm& f = start();
    for (const char* name : MaskingBackupMenus) {
        SCOPED_TRACE(name);
        prompt.clear();
        // The menu item stays enabled without a profile; the explanation comes only when it is
        // triggered.
        ASSERT_TRUE(f.findChild<QAction*>(name)->isEnabled());
        f.findChild<QAction*>(name)->trigger();
        EXPECT_EQ(window(name), nullptr);
        EXPECT_EQ(prompt.texts(), QStringList{NoProfileInUse});
    }
}

TEST_F(MaskingBackupCommandsTest, LostShareShowsThePlainBoxAndOpensNothing)
{
    addProfile(QStringLiteral("Ashgrove"), station(QStringLiteral("Mill"), withEvents(5)));
    useProfile(1);
    RecordingForm& f = start();
    // Cut only after start(), so profile 1 is in use and the command meets the lost share, not the
    // missing profile.
    f.bvs()->SetNetShareConnection(1, false);
    for (const char* name : MaskingBackupMenus) {
        SCOPED_TRACE(name);
        prompt.clear();
        f.findChild<QAction*>(name)->trigger();
        // ASSERT rather than EXPECT, because the lines below index shown[0].
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, QStringLiteral("Lost Network Connection!"));
        EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
        EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(prompt.shown[0].title, QStringLiteral("Tarnwick Remote"));
        EXPECT_EQ(window(name), nullptr);
    }
}

TEST_F(MaskingBackupCommandsTest, EachWindowOpensOnceWithoutBlockingTheMainWindow)
{
    addProfile(QStringLiteral("Ashgrove"), station(QStringLiteral("Mill"), withEvents(5)));
    useProfile(1);
    RecordingForm& f = start();
    prompt.clear();
    for (const char* name : MaskingBackupMenus) {
        SCOPED_TRACE(name);
        f.findChild<QAction*>(name)->trigger();
        QWidget* first = window(name);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_FALSE(first->isModal());
        f.findChild<QAction*>(name)->trigger();
        EXPECT_EQ(window(name), first) << "asked again, the open window comes forward";
        const char* objectName = QString::fromLatin1(name) == QLatin1String("Backup") ? "frmBackup" : "frmEventMasking";
        EXPECT_EQ(openWindows(objectName), 1);
        first->close();
        // No event loop runs inside the test, so the deletion that close() posts is delivered here
        // by hand; otherwise the pointer checked next would still be set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window(name), nullptr) << "closing releases it";
        f.findChild<QAction*>(name)->trigger();
        ASSERT_NE(window(name), nullptr) << "and it opens afresh";
        window(name)->close();
    }
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// The masking dialog stays open across a switch of the profile in use and
// then shows, and writes, the new profile's mask only.
TEST_F(MaskingBackupCommandsTest, AnOpenMaskingDialogFollowsAProfileSwitch)
{
    const QString first = station(QStringLiteral("Mill"), withEvents(5));
    const QString second = station(QStringLiteral("Yard"), withEvents(5));
    addProfile(QStringLiteral("Ashgrove"), first);
    addProfile(QStringLiteral("Birchley"), second);
    useProfile(1);
    RecordingForm& f = start();
    prompt.clear();
    f.findChild<QAction*>("mnuEventMasking")->trigger();
    frmEventMasking* dialog = commands().eventMasking();
    ASSERT_NE(dialog, nullptr);
    const auto before = f.server().GetEventMask();
    ASSERT_TRUE(before);

    // Entries count from 1 in the order the profiles were added, so 2 is Birchley. The dialog must
    // stay the same object and only change its title.
    f.connectionEntry(2)->trigger();
    ASSERT_EQ(commands().eventMasking(), dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Event Masking ->  Birchley"));
    dialog->btnUncheckAll_Click();
    dialog->btnOK_Click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("\n").toStdString();

    // Five events were set up and all were unchecked, so the masked list of Birchley has to be
    // empty.
    const auto masked = f.server().GetEventList(true);
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->RecordCount(), 0) << "the new profile's mask took the choices";
    // The same server object now reads Ashgrove again. A count above 0 shows that the OK click did
    // not write to the profile the dialog was opened on.
    f.connectionEntry(1)->trigger();
    const auto firstList = f.server().GetEventList(true);
    ASSERT_TRUE(firstList);
    EXPECT_GT(firstList->RecordCount(), 0) << "the first profile's mask was left alone";
}
