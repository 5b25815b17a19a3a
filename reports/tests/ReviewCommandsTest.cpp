// What opens the review window: "Review &Events" and the toolbar's "Events"
// button with their guards, one window brought forward, and its reload
// when the profile in use switches.
#include "reports/tests/ReviewFixture.h"

#include "data/jet/JetStationStore.h"
#include "live/frmCurrentEvents.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QMdiArea>
#include <QPushButton>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Hashes the whole content, so comparing two results shows a change to the file even if its size
// stays the same.
QByteArray digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Looks the two commands up on the current form at every call and keeps no pointer, because a test
// may release its form and start another.
class ReviewCommandsTest : public ReviewFixture {
protected:
    QAction* menuItem() const { return form->findChild<QAction*>(QStringLiteral("mnuReviewEvents")); }
    QAction* eventsButton() const { return form->toolbarButton(BrandvaleForm::EventsButton); }
};

TEST_F(ReviewCommandsTest, WithoutAProfileInUseTheReasonAndTheLostShareBoxWithoutItsShare)
{
    addProfile(QStringLiteral("Mill A"), station(QStringLiteral("a"), withEvents(30)));
    // Profile 0 means none is in use. The station exists and has 30 events, so the refusal cannot
    // come from a missing or empty history.
    useProfile(0);
    start();
    prompt.clear();
    menuItem()->trigger();
    eventsButton()->trigger();
    // The same text twice, once from the menu and once from the toolbar: both commands go through
    // the same check.
    EXPECT_EQ(prompt.texts(), QStringList({NoProfileInUse, NoProfileInUse}));
    EXPECT_EQ(window(), nullptr);
    form.reset();

    startWith(30);
    form->bvs()->SetNetShareConnection(1, false);
    for (QAction* command : {menuItem(), eventsButton()}) {
        SCOPED_TRACE(command->objectName().toStdString());
        // Cleared inside the loop, so that the count of 1 holds for the menu item and the button
        // separately.
        prompt.clear();
        command->trigger();
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, "Lost Network Connection!");
        EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
        EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(prompt.shown[0].title, "Tarnwick Remote");
    }
    EXPECT_EQ(window(), nullptr);
}

TEST_F(ReviewCommandsTest, OneWindowBroughtForwardAndGoneWhenClosed)
{
    startWith(30);
    EXPECT_TRUE(eventsButton()->isEnabled());
    eventsButton()->trigger();
    // A QPointer turns null once the window is deleted, which the check after closing relies on.
    QPointer<frmReviewEvents> w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(form->mdiArea()->activeSubWindow(), w);
    EXPECT_EQ(w->total(), 30);

    // Puts another window in front first; otherwise the review window would already be active and
    // the second command would prove nothing.
    form->mdiArea()->setActiveSubWindow(form->currentEvents());
    menuItem()->trigger();
    EXPECT_EQ(window(), w);
    EXPECT_EQ(form->mdiArea()->activeSubWindow(), w);
    // window() gives back a single window, so a second one could go unnoticed. Counting the
    // subwindows by type rules that out.
    int reviews = 0;
    for (QMdiSubWindow* sub : form->mdiArea()->subWindowList())
        reviews += qobject_cast<frmReviewEvents*>(sub) != nullptr;
    EXPECT_EQ(reviews, 1);

    w->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    // The closed window may still be read here, since its deletion is deferred until the posted
    // event is delivered below.
    EXPECT_FALSE(w->Loaded);
    EXPECT_EQ(setting("Settings", "ReviewEventsOption"), "1");
    // No event loop runs in the test, so the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(window(), nullptr);
    eventsButton()->trigger();
    EXPECT_NE(window(), nullptr);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
}

TEST_F(ReviewCommandsTest, AProfileSwitchReloadsAnOpenWindow)
{
    const QString a = station(QStringLiteral("a"), withEvents(30));
    station::CreateOptions bOptions = withEvents(70);
    // Another seed and another count make B's history differ from A's, so rows left over from A
    // cannot pass for B's.
    bOptions.seed = 7;
    const QString b = station(QStringLiteral("b"), bOptions);
    addProfile(QStringLiteral("Mill A"), a);
    addProfile(QStringLiteral("Mill B"), b);
    useProfile(1);
    start();
    prompt.clear();
    frmReviewEvents* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->total(), 30);
    // Leaves the newest page on purpose: after the switch the window has to go to B's newest page,
    // not stay on the first one.
    w->findChild<QPushButton*>(QStringLiteral("btnFirst"))->click();

    // From the menu: B's history, newest page.
    form->connectionEntry(2)->trigger();
    EXPECT_EQ(window(), w);
    EXPECT_EQ(w->windowTitle(), "Review Events   ->  Mill B");
    EXPECT_EQ(w->total(), 70);
    // A page holds 25 rows, so the newest page of 70 runs from 46 to 70, and that of A's 30 from 6
    // to 30.
    EXPECT_EQ(page(), std::make_pair(46, 70));
    // The expected rows come from the station in dir, so dir has to follow the switch before they
    // are worked out.
    dir = b;
    EXPECT_EQ(shownRows(), expectedRows(46, 70));
    EXPECT_EQ(range(), "46 to 70 of 70");

    // From the toolbar: back to A.
    form->toolbarButton(6)->trigger();
    EXPECT_EQ(w->windowTitle(), "Review Events   ->  Mill A");
    EXPECT_EQ(w->total(), 30);
    dir = a;
    EXPECT_EQ(shownRows(), expectedRows(6, 30));
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();

    // Closed, the window is not opened again by a switch.
    w->close();
    // The window must really be gone before the next switch, or window() could still find the
    // closed one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form->connectionEntry(2)->trigger();
    EXPECT_EQ(window(), nullptr);
}

} // namespace

// A Jet database is read, never written: the history that cannot be read
// gives the boxes and the window goes on; the masking switch this computer
// sets is kept in its local mask file and the database stays as it was.
TEST_F(ReviewCommandsTest, AJetDatabaseWithoutAHistoryGivesTheBoxesAndKeepsTheSwitchLocally)
{
    QTemporaryDir masks;
    setJetLocalMaskFolder(masks.path());
    const QString a = station(QStringLiteral("a"), withEvents(30));
    const QString file = a + QStringLiteral("/brandvale.mdb");
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARN_SOURCE_DIR "/tests/data/jet/nwind.mdb"), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // Taken after the copy is in place and before the form opens it, so a write at any later point
    // would change the digest.
    const QByteArray before = digest(file);
    addProfile(QStringLiteral("Mill A"), a);
    useProfile(1);
    start();
    prompt.clear();

    frmReviewEvents* w = open();
    ASSERT_NE(w, nullptr);
    const QStringList texts = prompt.texts();
    // The boxes come in the order of the failures: the stored masking switch, then the event
    // table, then the review window's own error. The window opens all the same, with no rows.
    ASSERT_EQ(texts.size(), 3) << texts.join("|").toStdString();
    EXPECT_TRUE(texts[0].contains("Procedure# 10")) << "no switch stored yet";
    EXPECT_EQ(texts[1], "There was an Error with Tarnwick DataBase!\r\nError# -2147217865 Procedure# 5  "
                        "Cannot find the input table or query 'BVEvent'.");
    EXPECT_EQ(texts[2], "There was an Error with Review Events!\r\nError# 91  Object variable or With block variable not set");
    EXPECT_EQ(rows(), 0);

    prompt.clear();
    w->findChild<QCheckBox*>(QStringLiteral("chkUseMask"))->click();
    EXPECT_TRUE(form->bvs()->GetMaskingEnabled());
    // One box fewer than on opening, where the first was about the switch that had not been stored
    // yet.
    EXPECT_EQ(prompt.shown.size(), 2) << "the reload meets the missing history again";
    EXPECT_EQ(digest(file), before);
    // The switch reads as enabled while the database kept its digest, so the file found here is
    // where it went.
    EXPECT_FALSE(QDir(masks.path()).entryList(QDir::Files).isEmpty());
    // The form goes before the mask folder is reset, and the temporary folder itself is removed
    // last, when the test returns.
    form.reset();
    setJetLocalMaskFolder(QString());
}
