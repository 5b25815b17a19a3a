// Profiles in the main window: title, Connections menu entries, connection
// buttons, switching the profile in use, and the database test.
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"

#include <QAction>
#include <QLabel>
#include "live/tests/EventListAccess.h"

#include <QTreeView>

using namespace tarn;
using namespace tarn::testing;

namespace {

// The title is this stem, the customer's name, two spaces and the location. With both parts empty
// the two spaces remain, which is why some tests expect Stem + "  ".
const QString Stem = QStringLiteral("Tarnwick Remote   ->  ");

class ConnectionsTest : public ShellFixture {
protected:
    // Three stations, the second on another computer ("millb").
    void threeProfiles(int inUse)
    {
        a = station("a", customerOptions("Ashgrove Timber Mill+Portland, Oregon"));
        b = station("b", customerOptions("Birchfield Panels+Tacoma, Washington"));
        c = station("c", customerOptions("Cedar Ridge+Salem, Oregon"));
        addProfile("Mill A", a);
        addProfile("Mill B", b);
        addProfile("Mill C", c);
        // Profiles count from 1 in the order they were added, so 2 means Mill B; 0 means that none
        // is in use.
        useProfile(inUse);
        ShareInfo share;
        share.network = true;
        share.host = "millb";
        share.uncName = "//millb/station";
        // The share is filed under the folder of station b, and its host leads to 10.9.9.9. A test
        // that adds this address to network.silent therefore cuts off Mill B while the other two
        // have no share to lose.
        network.shares[b] = share;
        network.hosts["millb"] = "10.9.9.9";
    }
    QLabel* label1() const { return form->findChild<QLabel*>("Label1"); }
    QStringList entryCaptions() const
    {
        QStringList captions;
        // Entry 0 is the separator and is not part of the count, so the profiles run from 1 up to
        // and including connectionEntryCount().
        for (int k = 1; k <= form->connectionEntryCount(); ++k)
            captions << form->connectionEntry(k)->text();
        return captions;
    }
    QList<bool> buttonsVisible() const
    {
        QList<bool> shown;
        // Buttons 6 to 11 belong to the connections: profile n sits on button n + 5, so Mill A is
        // on 6 and Mill C on 8. The list has six values in that order, whatever the number of
        // profiles.
        for (int b = 6; b <= 11; ++b)
            shown << form->toolbarButton(b)->isVisible();
        return shown;
    }

    QString a, b, c;
};

struct TitleCase {
    const char* customer;
    const char* title; // after the stem
    const char* name;
    const char* location;
    bool chinese;
};

// Only the first plus separates: "A+B+C" gives the name "A" and the location "B+C". Without a plus
// both parts stay empty and the text is not used as a name. The Chinese flag follows the
// location's spelling: "China" and "CHINA" set it, while "china" and "ChINA" do not.
TEST_F(ConnectionsTest, TitleSplitsTheCustomerTextAtItsFirstPlus)
{
    const TitleCase cases[] = {
        {"Ashgrove Timber Mill+Portland, Oregon", "Ashgrove Timber Mill  Portland, Oregon", "Ashgrove Timber Mill", "Portland, Oregon", false},
        {"Jade Board Works+Shenzhen, China", "Jade Board Works  Shenzhen, China", "Jade Board Works", "Shenzhen, China", true},
        {"Jade Board Works+SHENZHEN, CHINA", "Jade Board Works  SHENZHEN, CHINA", "Jade Board Works", "SHENZHEN, CHINA", true},
        {"Jade Board Works+Shenzhen, china", "Jade Board Works  Shenzhen, china", "Jade Board Works", "Shenzhen, china", false},
        {"Jade Board Works+Shenzhen, ChINA", "Jade Board Works  Shenzhen, ChINA", "Jade Board Works", "Shenzhen, ChINA", false},
        {"Just a mill without location", "  ", "", "", false},
        {"A+B+C", "A  B+C", "A", "B+C", false},
        {"+China", "  China", "", "China", true},
    };
    for (const TitleCase& tc : cases) {
        SCOPED_TRACE(tc.customer);
        // The form of the round before goes first, ahead of the station and settings it worked
        // with. Emptying the settings then removes the old Mill T, so that the profile added below
        // is number 1 again when start() builds the next form.
        form.reset();
        const QString dir = station("t", customerOptions(QString::fromUtf8(tc.customer)));
        settings->deleteApplication();
        addProfile("Mill T", dir);
        useProfile(1);
        RecordingForm& f = start();
        EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
        EXPECT_EQ(f.windowTitle(), Stem + QString::fromUtf8(tc.title));
        EXPECT_EQ(f.state().CustomerName(), QString::fromUtf8(tc.name));
        EXPECT_EQ(f.state().CustomerLocation(), QString::fromUtf8(tc.location));
        EXPECT_EQ(f.state().ChineseDescriptions(), tc.chinese);
        EXPECT_EQ(f.chineseDescriptions(), tc.chinese);
        // The label shows the name of the profile, whereas the title shows the customer's name
        // from the station's options.
        EXPECT_EQ(label1()->text(), "Mill T");
        EXPECT_TRUE(label1()->font().bold());
    }
}

TEST_F(ConnectionsTest, ThreeProfilesWithTheSecondInUse)
{
    threeProfiles(2);
    RecordingForm& f = start();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(entryCaptions(), (QStringList{"Mill A", "Mill B", "Mill C"}));
    EXPECT_EQ(f.connectionEntry(0)->isSeparator(), true);
    EXPECT_EQ(buttonsVisible(), (QList<bool>{true, true, true, false, false, false}));
    EXPECT_EQ(f.toolbarButton(6)->toolTip(), "Mill A");
    EXPECT_EQ(f.toolbarButton(7)->toolTip(), "Mill B");
    EXPECT_EQ(f.toolbarButton(8)->toolTip(), "Mill C");
    EXPECT_FALSE(f.toolbarButton(6)->isChecked());
    EXPECT_TRUE(f.toolbarButton(7)->isChecked());
    EXPECT_FALSE(f.toolbarButton(8)->isChecked());
    EXPECT_EQ(f.buttonPicture(7), 7);
    EXPECT_EQ(f.windowTitle(), Stem + "Birchfield Panels  Tacoma, Washington");
    EXPECT_EQ(label1()->text(), "Mill B");
}

TEST_F(ConnectionsTest, NoProfileInUseShowsNoEntriesAndNoButtons)
{
    // The three profiles are stored all the same; with index 0 the menu and the toolbar still show
    // none of them, and no message appears.
    threeProfiles(0);
    RecordingForm& f = start();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(f.connectionEntryCount(), 0);
    EXPECT_EQ(buttonsVisible(), (QList<bool>(6, false)));
    EXPECT_EQ(f.windowTitle(), Stem + "  ");
    EXPECT_EQ(label1()->text(), "No Profiles Selected");
}

TEST_F(ConnectionsTest, PopulateMenuHidesEveryButtonBeforeShowingTheRemainingOnes)
{
    threeProfiles(1);
    RecordingForm& f = start();
    // The profile is removed from the settings while the form is running, so only a fresh read by
    // PopulateMenu can notice it. Button 8 was visible since the start and would stay so if the
    // buttons were not hidden first.
    settings->deleteKey("Profiles", "Mill C");
    f.PopulateMenu();
    EXPECT_EQ(entryCaptions(), (QStringList{"Mill A", "Mill B"}));
    EXPECT_EQ(buttonsVisible(), (QList<bool>{true, true, false, false, false, false}));
    EXPECT_TRUE(f.toolbarButton(6)->isChecked());
}

TEST_F(ConnectionsTest, PopulateMenuWithoutProfilesButAProfileInUseSaysSo)
{
    threeProfiles(1);
    RecordingForm& f = start();
    // The index in use is still 1 when the last profile has gone. This is what brings the message;
    // with index 0, as in the test of no profile in use, there is none.
    for (const char* name : {"Mill A", "Mill B", "Mill C"})
        settings->deleteKey("Profiles", name);
    f.PopulateMenu();
    // ASSERT ends the test here if the count is wrong, so that shown[0] below is not read from an
    // empty list.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "Using Default Profile");
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick Remote");
    EXPECT_EQ(f.connectionEntryCount(), 0);
    EXPECT_EQ(buttonsVisible(), (QList<bool>(6, false)));
}

TEST_F(ConnectionsTest, ASwitchFromTheToolbarReloadsEverythingAndClearsTheStatusBar)
{
    threeProfiles(1);
    // A has an alarm, and B a trouble that its own "05" restores. After the switch panels 1 and 3
    // must both be empty: the first held A's alarm, and the second would show B's trouble if its
    // later event were not applied.
    append(a, "01", 3);
    append(b, "20", 7);
    append(b, "05");
    RecordingForm& f = start();
    ASSERT_EQ(f.panelText(1), "ALARM!");
    // A count other than zero makes the reset visible. The toolbar switch sets it back to 0, while
    // the switch from the menu in the next test leaves it at 4.
    f.state().setNewEventCount(4);

    f.toolbarButton(7)->trigger();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(f.database().CurrentIndex, 2);
    EXPECT_EQ(f.database().ProfileName, "Mill B");
    EXPECT_EQ(f.database().ProfilePath, b);
    // The switch is also written to the settings, not just held by the database object.
    EXPECT_EQ(setting("CurrentConnection", "CurrentIndex"), "2");
    EXPECT_FALSE(f.toolbarButton(6)->isChecked());
    EXPECT_TRUE(f.toolbarButton(7)->isChecked());
    EXPECT_EQ(f.buttonPicture(7), 7);
    EXPECT_EQ(f.windowTitle(), Stem + "Birchfield Panels  Tacoma, Washington");
    EXPECT_EQ(label1()->text(), "Mill B");
    EXPECT_EQ(f.state().NewEventCount(), 0);
    EXPECT_EQ(f.panelText(1), "") << "the toolbar switch clears the status bar";
    EXPECT_EQ(f.panelText(3), "") << "B's trouble was restored by its 05";

    const QTreeView* list = f.currentEvents()->list();
    // A has one event and B two. If the reload added to the list instead of replacing it, there
    // would be three rows.
    ASSERT_EQ(rowCount(*list), 2) << "B's events replace A's";
    EXPECT_EQ(cellText(*list, 0, 2), "Sensor Trouble");
    EXPECT_EQ(cellText(*list, 1, 2), "Restore");
    EXPECT_TRUE(f.printed.isEmpty()) << "reloaded rows are not printed";
}

TEST_F(ConnectionsTest, ASwitchFromTheMenuShowsTheNewProfilesIndicatorsAndLeavesTheHandOverCount)
{
    threeProfiles(1);
    append(a, "01", 3);
    append(c, "1C", 5);
    // Live printing is turned on so that the empty print list at the end has a meaning: the
    // reloaded row is held back although printing is enabled and the count is 4.
    setSetting("LivePrint", "Enabled", "True");
    RecordingForm& f = start();
    f.state().setNewEventCount(4);
    // Entry 3 is Mill C, the same profile as button 8, so the toolbar has to follow a choice made
    // in the menu.
    f.connectionEntry(3)->trigger();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_EQ(f.database().CurrentIndex, 3);
    EXPECT_TRUE(f.toolbarButton(8)->isChecked());
    EXPECT_EQ(f.panelText(1), "") << "C has no alarm";
    EXPECT_EQ(f.buttonPicture(6), 8) << "A's alarm stays pending on its button";
    EXPECT_TRUE(f.BlinkTimer()->isActive());
    EXPECT_EQ(f.panelText(2), "FLOW") << "C's events were loaded with their states";
    EXPECT_EQ(f.state().NewEventCount(), 4);
    EXPECT_EQ(rowCount(*f.currentEvents()->list()), 1);
    EXPECT_TRUE(f.printed.isEmpty()) << "a left-over count does not make reloaded rows new";
}

TEST_F(ConnectionsTest, SwitchingToTheProfileInUseRunsTheWholeSwitchAgain)
{
    threeProfiles(1);
    append(a, "10", 5);
    RecordingForm& f = start();
    // With the list emptied by hand, the one row expected below can only come from loading A
    // again. A shortcut that ignored a switch to the current index would leave no rows.
    f.currentEvents()->clearList();
    f.toolbarButton(6)->trigger();
    EXPECT_EQ(rowCount(*f.currentEvents()->list()), 1);
    EXPECT_EQ(f.panelText(4), "Zone Disabled");
}

TEST_F(ConnectionsTest, AProfileWhoseShareDidNotAnswerCannotBeSwitchedTo)
{
    threeProfiles(1);
    RecordingForm& f = start();
    // The host falls silent only after the start, and the form learns of it in the next tick. The
    // changed picture is asserted before the click, because the refusal rests on that finding.
    network.silent << "10.9.9.9";
    tick();
    ASSERT_EQ(f.buttonPicture(7), 10);
    f.toolbarButton(7)->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"No network connection to Mill B"});
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick Remote");
    EXPECT_EQ(f.database().CurrentIndex, 1);
    EXPECT_TRUE(f.toolbarButton(6)->isChecked());
    // Triggering a checkable action turns its tick before the handler runs. A refused switch
    // therefore has to set the tick back, or two buttons would look pressed.
    EXPECT_FALSE(f.toolbarButton(7)->isChecked()) << "the clicked button does not stay pressed";

    prompt.clear();
    f.connectionEntry(2)->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"No network connection to Mill B"});
    EXPECT_EQ(f.database().CurrentIndex, 1);
}

TEST_F(ConnectionsTest, TestDatabaseChecksTheProfileAndItsShare)
{
    // Mill B is in use here because it is the profile with the network share; silencing its host
    // below then reaches the profile that the command checks.
    threeProfiles(2);
    RecordingForm& f = start();
    f.toolbarButton(4)->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"Communication with the Master database is good"});
    prompt.clear();
    f.findChild<QAction*>("mnutestcommunications")->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"Communication with the Master database is good"});

    network.silent << "10.9.9.9";
    tick();
    prompt.clear();
    f.toolbarButton(4)->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"Lost Network Connection!"});
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick Remote");
    prompt.clear();
    f.findChild<QAction*>("mnutestcommunications")->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"Lost Network Connection!"});
}

TEST_F(ConnectionsTest, TestDatabaseWithoutProfileSaysWhy)
{
    threeProfiles(0);
    RecordingForm& f = start();
    // Cleared so that the two texts compared below come from the two commands alone, one from the
    // button and one from the menu.
    prompt.clear();
    f.toolbarButton(4)->trigger();
    f.findChild<QAction*>("mnutestcommunications")->trigger();
    EXPECT_EQ(prompt.texts(), QStringList({NoProfileInUse, NoProfileInUse}));
}

TEST_F(ConnectionsTest, CommandsWithoutDatabaseObjectEndInError91)
{
    RecordingForm& f = start();
    f.bvs()->Database.reset(); // as a facade whose creation failed
    prompt.clear();
    f.toolbarButton(4)->trigger();
    // The error number is the same for both ways in; the procedure number tells them apart, 5 for
    // the button and 1 for the menu entry.
    EXPECT_EQ(prompt.texts(), QStringList{"There is an error with Console Communciations!\nError #91 Procedure# 5"});
    prompt.clear();
    f.findChild<QAction*>("mnutestcommunications")->trigger();
    EXPECT_EQ(prompt.texts(), QStringList{"There is an error with Console Communciations!\nError #91 Procedure# 1"});
}

} // namespace
