// The profile dialog: its controls, the checks of ADD PROFILE in their
// order, DELETE, GET PATH, HELP, and what the main window and the current
// events window show after a profile was added or deleted.
#include "dialogs/tests/ProfilesFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "live/tests/EventListAccess.h"
#include "platform/NetworkProbe.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTimer>

using namespace tarn;
using namespace tarn::testing;

namespace {

const QString Title = QStringLiteral("Tarnwick Remote");
const QString Stem = QStringLiteral("Tarnwick Remote   ->  ");
const QString Added = QStringLiteral(
    "Profile was added successfully! \r\nTo connect using this profile use the 'Connections' Menu.");
const QString NoDatabase = QStringLiteral("I cannot connect to a database at that path!\r\nPlease check the path and try again.");
const QString NameBad = QStringLiteral(
    "A profile name may not contain any of the following\r\n\r\n     \\ / : * ? \" < > | &");
const QString PathBad = QStringLiteral("A path may not contain any of the following\r\n\r\n     * ? \" < > | &");

class ManageProfilesTest : public ProfilesFixture {
protected:
    // Stations of three installations, each with events of its own.
    void threeProfiles(int inUse)
    {
        a = station("a", customerOptions("Ashgrove Timber Mill+Portland, Oregon"));
        b = station("b", customerOptions("Birchfield Panels+Tacoma, Washington"));
        c = station("c", customerOptions("Cedar Ridge+Salem, Oregon"));
        addProfile("Mill A", a);
        addProfile("Mill B", b);
        addProfile("Mill C", c);
        append(a, "05", 1);
        append(a, "01", 5);
        append(b, "05", 2);
        append(b, "01", 3); // an alarm: never sounded by a reload
        append(c, "20", 4);
        useProfile(inUse);
    }
    QList<ShownBox> boxes() const { return prompt.shown; }
    int listedRows() const { return rowCount(*form->currentEvents()->list()); }
    QLabel* label1() const { return form->findChild<QLabel*>("Label1"); }

    QString a, b, c;
};

// One box as the fake prompt recorded it.
struct Box {
    QString text;
    MsgIcon icon = MsgIcon::None;
    QString title = Title;
};
std::vector<Box> plain(std::initializer_list<QString> texts)
{
    std::vector<Box> out;
    for (const QString& t : texts)
        out.push_back({t});
    return out;
}
void expectBoxes(const QList<ShownBox>& shown, const std::vector<Box>& expected)
{
    ASSERT_EQ(size_t(shown.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[qsizetype(i)].text, expected[i].text);
        EXPECT_EQ(shown[qsizetype(i)].icon, expected[i].icon);
        EXPECT_EQ(shown[qsizetype(i)].buttons, MsgButtons::Ok);
        EXPECT_EQ(shown[qsizetype(i)].title, expected[i].title);
    }
}

TEST_F(ManageProfilesTest, ControlsCaptionsAndPlacement)
{
    threeProfiles(1);
    frmManageProfiles& d = open();
    EXPECT_EQ(d.windowTitle(), "Manage Profiles");
    struct Caption {
        const char* name;
        const char* text;
    };
    const Caption captions[] = {
        {"Label3", "Add a connection profile:"}, {"Label1", "Profile Name:"}, {"Label2", "Connection Path:"}, {"Label4", "Delete a connection profile:"}, {"Label5", "Delete Profile:"}, {"Label7", "Connection Path:"}, {"Label6", " NOTE: Deleting a profile will NOT remove information from the Remote Database, only the connection."}, {"Label8", "Available Profiles and their Paths:"}};
    for (const Caption& c : captions)
        EXPECT_EQ(control<QLabel>(c.name)->text(), QString::fromUtf8(c.text)) << c.name;
    EXPECT_TRUE(control<QLabel>("Label3")->font().bold());
    EXPECT_TRUE(control<QLabel>("Label4")->font().bold());

    struct Button {
        const char* name;
        const char* caption;
        const char* tip;
    };
    const Button buttons[] = {
        {"findRemote", "GET PATH", "GET PATH: Allows browsing to folder containing the Tarnwick software."},
        {"addProfile", "ADD PROFILE", "ADD: Verifies the profile you are attempting to enter has valid information."},
        {"Delete", "DELETE", ""},
        {"btnHelp", "HELP", ""}};
    for (const Button& b : buttons) {
        EXPECT_EQ(control<QPushButton>(b.name)->text(), b.caption);
        EXPECT_EQ(control<QPushButton>(b.name)->toolTip(), b.tip);
    }
    EXPECT_TRUE(text1()->text().isEmpty());
    EXPECT_TRUE(text2()->text().isEmpty());
    EXPECT_TRUE(text3()->text().isEmpty());

    // Centred on the main window.
    const QRect own = d.frameGeometry();
    const QRect main = form->frameGeometry();
    EXPECT_EQ(own.x(), main.x() + main.width() / 2 - own.width() / 2) << own.width() << " " << main.width();
    EXPECT_EQ(own.y(), main.y() + main.height() / 2 - own.height() / 2) << own.height() << " " << main.height();
}

TEST_F(ManageProfilesTest, ListsTheProfilesInStoreOrderAndShowsTheChosenPath)
{
    threeProfiles(1);
    open();
    ASSERT_EQ(toDelete()->count(), 3);
    EXPECT_EQ(toDelete()->itemText(0), "Mill A");
    EXPECT_EQ(toDelete()->itemText(2), "Mill C");
    EXPECT_EQ(toDelete()->currentIndex(), -1);

    ASSERT_EQ(tree()->topLevelItemCount(), 3);
    const QString paths[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem* item = tree()->topLevelItem(i);
        EXPECT_EQ(item->text(0), toDelete()->itemText(i));
        EXPECT_EQ(item->data(0, Qt::UserRole).toString(), QString::number(i) + "A");
        ASSERT_EQ(item->childCount(), 1);
        EXPECT_EQ(item->child(0)->text(0), paths[i]);
        EXPECT_TRUE(item->isExpanded());
    }

    toDelete()->setCurrentIndex(1);
    EXPECT_EQ(text3()->text(), b);
    toDelete()->setCurrentIndex(2);
    EXPECT_EQ(text3()->text(), c);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(ManageProfilesTest, ChoosingAfterTheProfilesVanishedSaysSo)
{
    threeProfiles(1);
    open();
    for (const char* name : {"Mill A", "Mill B", "Mill C"})
        settings->deleteKey("Profiles", name);
    toDelete()->setCurrentIndex(1);
    expectBoxes(prompt.shown, plain({"An Error has occured with Manage Profiles!"}));
    EXPECT_TRUE(text3()->text().isEmpty());
}

// Every check of ADD PROFILE with what it shows, in the order they run.
TEST_F(ManageProfilesTest, AddChecksInOrderWithTheirMessages)
{
    const QString inUse = station("inuse");
    addProfile("Mill A", inUse);
    useProfile(1);
    const QString good = station("good");
    const QString noDatabase = station("nodb");
    QFile::remove(station::databaseFile(noDatabase));
    const QString noConfig = station("noconfig");
    QFile::remove(station::configurationFile(noConfig));
    const QString missing = root.filePath("stations/none");

    struct Case {
        const char* what;
        QString name;
        QString path;
        std::vector<Box> boxes;
        bool nameCleared = false;
        bool pathCleared = false;
    };
    const Case cases[] = {
        {"bad name character", "Mill&Co", good, {{NameBad, MsgIcon::Critical, "Bad Characters"}, {"Please enter a valid name"}}},
        {"colon in a name", "Mill:1", good, {{NameBad, MsgIcon::Critical, "Bad Characters"}, {"Please enter a valid name"}}},
        {"slash in a name", "Mill/1", good, {{NameBad, MsgIcon::Critical, "Bad Characters"}, {"Please enter a valid name"}}},
        {"empty name", "", good, plain({"Please enter a valid name"})},
        {"21 characters", "Mill of the Northwest", good, plain({"The length of the name is too long (20 Max)."}), true},
        {"21 characters with a bad one: characters first", "Mill of the Northwes&", good, {{NameBad, MsgIcon::Critical, "Bad Characters"}, {"Please enter a valid name"}}},
        {"empty path", "Mill B", "", plain({"Please enter a valid UNC path"})},
        {"bad path character", "Mill B", good + "/a|b", {{PathBad, MsgIcon::Critical, "Bad Characters"}, {"Please enter a valid UNC path"}}},
        {"ampersand in a path", "Mill B", good + "&", {{PathBad, MsgIcon::Critical, "Bad Characters"}, {"Please enter a valid UNC path"}}},
        {"name in use", "Mill A", good, plain({"Profile name: Mill A is already in use"})},
        {"name in use in another case", "mill a", good, plain({"Profile name: mill a is already in use"})},
        {"no database", "Mill B", noDatabase, plain({NoDatabase})},
        {"no such folder", "Mill B", missing, plain({NoDatabase})},
        {"path of another profile", "Mill B", inUse, plain({"That path exists in another profile already!"}), false, true},
        {"no configuration", "Mill B", noConfig, plain({"I cannot locate the Remote Configuration File TarnConfig.xml in " + noConfig + "!\r\nPlease choose the station's shared folder, which holds Brandvale.mdb and TarnConfig.xml."})},
        {"the path is checked before the name in use", "Mill A", "", plain({"Please enter a valid UNC path"})},
    };
    open();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        control<QPushButton>("addProfile")->setFocus();
        add(tc.name, tc.path);
        expectBoxes(prompt.shown, tc.boxes);
        EXPECT_EQ(text1()->text(), tc.nameCleared ? QString() : tc.name);
        EXPECT_EQ(text2()->text(), tc.pathCleared ? QString() : tc.path);
        EXPECT_EQ(profileNames(), QStringList{"Mill A"});
    }
}

TEST_F(ManageProfilesTest, NameChecksGiveTheFocusToTheNameBox)
{
    addProfile("Mill A", station("a"));
    useProfile(1);
    const QString good = station("good");
    open();
    QApplication::setActiveWindow(dialog.get());
    for (const char* name : {"Mill&Co", "Mill of the Northwest", "Mill A"}) {
        SCOPED_TRACE(name);
        control<QPushButton>("addProfile")->setFocus();
        add(name, good);
        EXPECT_EQ(dialog->focusWidget(), text1());
    }
}

TEST_F(ManageProfilesTest, AcceptedNamesAndPaths)
{
    addProfile("Mill A", station("a"));
    useProfile(1);
    // A station whose files carry other letter cases.
    const QString shouting = station("shouting");
    ASSERT_TRUE(QFile::rename(station::databaseFile(shouting), shouting + "/BRANDVALE.MDB"));
    ASSERT_TRUE(QFile::rename(station::configurationFile(shouting), shouting + "/tarnconfig.XML"));
    // A folder name with a colon and a backslash, as a drive path has.
    const QString drive = root.filePath("stations/D:\\Tarnwick");
    station::createStation(drive, {});
    // The same letters as a stored path, in another case: another folder.
    const QString upper = station("A");

    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"Exactly twenty chars", shouting},
        {"Drive path", drive},
        {"Other case", upper},
    };
    open();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        add(tc.name, tc.path);
        expectBoxes(prompt.shown, plain({Added}));
        EXPECT_EQ(settings->read("Profiles", tc.name), tc.path);
    }
    EXPECT_EQ(profileNames(), (QStringList{"Mill A", "Exactly twenty chars", "Drive path", "Other case"}));
    // The profile in use stays in use; every profile is connected.
    EXPECT_EQ(setting("CurrentConnection", "CurrentIndex"), "1");
    EXPECT_EQ(form->database().CurrentIndex, 1);
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_NE(form->database().connected(slot), false) << slot;
    EXPECT_EQ(entryCaptions(), (QStringList{"Mill A", "Exactly twenty chars", "Drive path", "Other case"}));
    EXPECT_EQ(buttonsVisible(), (QList<bool>{true, true, true, true, false, false}));
    EXPECT_EQ(form->toolbarButton(9)->toolTip(), "Other case");
    EXPECT_TRUE(form->toolbarButton(6)->isChecked());
    // The lists follow.
    EXPECT_EQ(toDelete()->count(), 4);
    EXPECT_EQ(tree()->topLevelItem(3)->child(0)->text(0), upper);
}

TEST_F(ManageProfilesTest, SeventhProfileIsRefusedBeforeAnyOtherCheck)
{
    for (int i = 1; i <= 6; ++i)
        addProfile(QString("Mill %1").arg(i), station(QString::number(i)));
    for (int inUse : {1, 0}) {
        // With no profile in use the sixth button is hidden; six stored
        // profiles are the limit all the same.
        SCOPED_TRACE(inUse);
        dialog.reset();
        form.reset();
        useProfile(inUse);
        start();
        EXPECT_EQ(form->toolbarButton(11)->isVisible(), inUse != 0);
        open();
        for (const QString& name : {QString(), QString("Bad&Name"), QString("Mill 7")}) {
            add(name, "");
            expectBoxes(prompt.shown, plain({"You have the maximum profiles added."}));
        }
        EXPECT_EQ(profileNames().size(), 6);
    }
}

TEST_F(ManageProfilesTest, FirstProfileOfAnEmptyStoreBecomesTheOneInUse)
{
    setSetting("Sounds", "Enabled", "True");
    setSetting("LivePrint", "Enabled", "True");
    start();
    EXPECT_EQ(form->windowTitle(), Stem + "  ");
    EXPECT_EQ(buttonsVisible(), QList<bool>(6, false));
    const QString dir = station("a", customerOptions("Ashgrove Timber Mill+Portland, Oregon"));
    append(dir, "05", 1);
    append(dir, "01", 2);
    append(dir, "20", 3);

    open();
    add("Mill A", dir);
    expectBoxes(prompt.shown, plain({Added}));
    EXPECT_EQ(setting("CurrentConnection", "CurrentIndex"), "1");
    EXPECT_EQ(form->database().CurrentIndex, 1);
    EXPECT_EQ(form->database().ProfileName, "Mill A");
    EXPECT_NE(form->database().connected(1), false);
    EXPECT_EQ(form->windowTitle(), Stem + "Ashgrove Timber Mill  Portland, Oregon");
    EXPECT_EQ(label1()->text(), "Mill A");
    EXPECT_EQ(entryCaptions(), QStringList{"Mill A"});
    EXPECT_EQ(buttonsVisible(), (QList<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(form->toolbarButton(6)->toolTip(), "Mill A");
    EXPECT_TRUE(form->toolbarButton(6)->isChecked());
    // The station's events are loaded as a reload: neither sounded nor printed.
    EXPECT_EQ(rowCount(*form->currentEvents()->list()), 3);
    EXPECT_TRUE(sound.played.isEmpty());
    EXPECT_TRUE(form->printed.isEmpty());
    EXPECT_TRUE(form->eventPipeline().ZoneAlarm()[2]);
    EXPECT_FALSE(form->eventPipeline().reloading());
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree()->topLevelItem(0)->child(0)->text(0), dir);
}

TEST_F(ManageProfilesTest, DeletingTheProfileInUseOfThreeMakesTheFirstRemainingOneInUse)
{
    setSetting("Sounds", "Enabled", "True");
    setSetting("LivePrint", "Enabled", "True");
    threeProfiles(2);
    start();
    EXPECT_EQ(listedRows(), 2);
    EXPECT_EQ(buttonsVisible(), (QList<bool>{true, true, true, false, false, false}));
    sound.played.clear();
    open();
    toDelete()->setCurrentIndex(1);
    EXPECT_EQ(text3()->text(), b);
    remove(1);

    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "Please verify you wish to delete the profile \"Mill B\" (" + b + ").");
    EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick RemoteVERIFY");

    EXPECT_EQ(profileNames(), (QStringList{"Mill A", "Mill C"}));
    EXPECT_EQ(setting("CurrentConnection", "CurrentIndex"), "1");
    EXPECT_EQ(form->database().CurrentIndex, 1);
    EXPECT_EQ(form->database().ProfileName, "Mill A");
    EXPECT_EQ(form->windowTitle(), Stem + "Ashgrove Timber Mill  Portland, Oregon");
    EXPECT_EQ(label1()->text(), "Mill A");
    // The old buttons are hidden before the remaining ones are shown.
    EXPECT_EQ(entryCaptions(), (QStringList{"Mill A", "Mill C"}));
    EXPECT_EQ(buttonsVisible(), (QList<bool>{true, true, false, false, false, false}));
    EXPECT_EQ(form->toolbarButton(7)->toolTip(), "Mill C");
    EXPECT_TRUE(form->toolbarButton(6)->isChecked());
    EXPECT_FALSE(form->toolbarButton(7)->isChecked());
    // The remaining profiles are connected in their new slots.
    EXPECT_NE(form->database().connected(2), false);
    EXPECT_EQ(form->database().connected(3), false);
    // Current events of the first profile, reloaded quietly.
    EXPECT_EQ(listedRows(), 2);
    EXPECT_TRUE(form->eventPipeline().ZoneAlarm()[5]);
    EXPECT_FALSE(form->eventPipeline().ZoneAlarm()[3]);
    EXPECT_TRUE(sound.played.isEmpty());
    EXPECT_TRUE(form->printed.isEmpty());
    // The dialog's lists follow.
    EXPECT_TRUE(text3()->text().isEmpty());
    EXPECT_EQ(toDelete()->count(), 2);
    EXPECT_EQ(toDelete()->currentIndex(), -1);
    EXPECT_EQ(tree()->topLevelItemCount(), 2);
}

TEST_F(ManageProfilesTest, AfterADeletionTheFirstListedProfileIsInUseWhicheverWasBefore)
{
    struct Case {
        int inUse;
        int deleted;
        QStringList left;
        const char* name;
    };
    const Case cases[] = {
        {1, 0, {"Mill B", "Mill C"}, "Mill B"},
        {3, 1, {"Mill A", "Mill C"}, "Mill A"},
        {3, 2, {"Mill A", "Mill B"}, "Mill A"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.deleted);
        dialog.reset();
        form.reset();
        settings->deleteApplication();
        threeProfiles(tc.inUse);
        open();
        remove(tc.deleted);
        EXPECT_EQ(profileNames(), tc.left);
        EXPECT_EQ(form->database().ProfileName, tc.name);
        EXPECT_EQ(setting("CurrentConnection", "CurrentIndex"), "1");
        EXPECT_EQ(buttonsVisible(), (QList<bool>{true, true, false, false, false, false}));
    }
}

TEST_F(ManageProfilesTest, DeletingTheLastProfileLeavesNoneInUse)
{
    const QString dir = station("a", customerOptions("Ashgrove Timber Mill+Portland, Oregon"));
    append(dir, "01", 2);
    addProfile("Mill A", dir);
    useProfile(1);
    start();
    EXPECT_EQ(rowCount(*form->currentEvents()->list()), 1);
    open();
    remove(0);
    ASSERT_EQ(prompt.shown.size(), 1); // only the VERIFY box
    EXPECT_TRUE(profileNames().isEmpty());
    EXPECT_EQ(setting("CurrentConnection", "CurrentIndex"), "0");
    EXPECT_EQ(form->database().CurrentIndex, 0);
    EXPECT_EQ(form->windowTitle(), Stem + "  ");
    EXPECT_EQ(label1()->text(), "No Profiles Selected");
    EXPECT_EQ(form->connectionEntryCount(), 0);
    EXPECT_EQ(buttonsVisible(), QList<bool>(6, false));
    EXPECT_EQ(rowCount(*form->currentEvents()->list()), 0);
    EXPECT_FALSE(form->eventPipeline().ZoneAlarm()[2]);
    EXPECT_EQ(toDelete()->count(), 0);
    EXPECT_EQ(tree()->topLevelItemCount(), 0);

    // A new first profile is then the one in use again, and the emptied
    // list holds no stale path to compare with.
    add("Mill A", dir);
    expectBoxes(prompt.shown, plain({Added}));
    EXPECT_EQ(form->database().CurrentIndex, 1);
    EXPECT_EQ(form->windowTitle(), Stem + "Ashgrove Timber Mill  Portland, Oregon");
}

TEST_F(ManageProfilesTest, DeleteDoesNothingWithoutAChoiceOrWhenCancelled)
{
    threeProfiles(2);
    open();
    prompt.clear();
    click("Delete");
    EXPECT_TRUE(prompt.shown.isEmpty());

    remove(0, MsgResult::Cancel);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick RemoteVERIFY");
    EXPECT_EQ(profileNames(), (QStringList{"Mill A", "Mill B", "Mill C"}));
    EXPECT_EQ(setting("CurrentConnection", "CurrentIndex"), "2");
    EXPECT_EQ(form->database().CurrentIndex, 2);
    EXPECT_EQ(text3()->text(), a);
    EXPECT_EQ(buttonsVisible(), (QList<bool>{true, true, true, false, false, false}));
}

TEST_F(ManageProfilesTest, DeleteStopsWhereTheStoreFails)
{
    threeProfiles(2);
    open();
    // The settings file can no longer be replaced.
    ASSERT_TRUE(QFile::remove(settings->filePath()));
    ASSERT_TRUE(QDir().mkpath(settings->filePath()));
    remove(0);
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[1].text, "An error as has occured in Manage Profiles");
    EXPECT_EQ(prompt.shown[1].icon, MsgIcon::None);
    EXPECT_EQ(prompt.shown[1].title, Title);
    EXPECT_EQ(form->database().CurrentIndex, 2);
}

TEST_F(ManageProfilesTest, GetPathOffersTheMountedSharesAndCancelKeepsThePath)
{
    addProfile("Mill A", station("a"));
    useProfile(1);
    open();
    folders.answers.push_back(QStringLiteral("/mnt/mill/station"));
    click("findRemote");
    ASSERT_EQ(folders.requests.size(), 1);
    EXPECT_EQ(folders.requests[0].title, "Select Network location of Tarnwick Main");
    EXPECT_EQ(folders.requests[0].startPlaces, mountedNetworkShares());
    EXPECT_EQ(text2()->text(), "/mnt/mill/station");

    click("findRemote"); // nothing scripted: the user cancels
    EXPECT_EQ(folders.requests.size(), 2);
    EXPECT_EQ(text2()->text(), "/mnt/mill/station");
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// The topic a Help press shows is checked with every window's in the menu
// commands' table; a dialog made without a handler ignores the press.
TEST_F(ManageProfilesTest, HelpWithoutAHandlerDoesNothing)
{
    open();
    click("btnHelp");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(ManageProfilesTest, ConnectionsMenuOpensTheDialogBesideTheMainWindowOnce)
{
    threeProfiles(1);
    start();
    QAction* item = form->findChild<QAction*>("mnuManageProfiles");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), "&Manage Profiles");

    item->trigger(); // returns at once: the main window goes on working
    frmManageProfiles* opened = form->manageProfiles();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_FALSE(opened->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(opened->findChild<QComboBox*>("toDelete")->count(), 3);

    form->mnuManageProfiles_Click(); // a second request opens no second dialog
    EXPECT_EQ(form->manageProfiles(), opened);
    EXPECT_EQ(form->findChildren<frmManageProfiles*>().size(), 1);

    opened->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->manageProfiles(), nullptr);
    EXPECT_EQ(form->findChildren<frmManageProfiles*>().size(), 0);
}

} // namespace
