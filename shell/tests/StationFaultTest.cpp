// How the main window shows a station whose watch is in fault or busy, and
// that a damaged station never keeps the program from closing.
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "windows/Pictures.h"

#include <QFile>
#include <QAbstractItemModel>
#include <QTreeView>
#include <sqlite3.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Changes a station's SQLite file behind the program's back, over a connection of its own. The
// station must exist, because sqlite3_open would create a missing file. The ASSERT leaves only
// this function, so the calling test goes on after a failure.
void runSql(const QString& folder, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/brandvale.mdb").toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class StationFaultTest : public ShellFixture {};

TEST_F(StationFaultTest, AStationInFaultShowsOnItsButtonAndInTheTitle)
{
    const QString a = station("a");
    const QString b = station("b");
    addProfile("Mill A", a);
    addProfile("Mill B", b);
    // Profile 1 is in use, so Mill B is watched in the background. Buttons count from 6, which
    // makes B's button number 7.
    useProfile(1);
    start();
    const QString title = form->windowTitle();
    ASSERT_TRUE(title.contains(station::DefaultCustomerName)) << title.toStdString();
    tick();
    // Renaming instead of dropping keeps the rows, so the table can be put back whole further
    // down.
    runSql(b, "ALTER TABLE BVEvent RENAME TO Elsewhere");
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(form->windowTitle(), title + "   [Mill B: fault]");
    EXPECT_EQ(form->buttonPicture(7), picture::Unreachable);
    // Three failing ticks give a single message, and it is not modal, so it does not hold up the
    // watch.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_FALSE(prompt.shown[0].modal);

    // The station in use is watched meanwhile: its alarm is listed.
    ASSERT_TRUE(form->currentEvents());
    // The rows are counted first, so the check does not depend on what the list already holds.
    const int rows = form->currentEvents()->list()->model()->rowCount();
    append(a, "01", 3);
    tick();
    EXPECT_EQ(form->currentEvents()->list()->model()->rowCount(), rows + 1);

    runSql(b, "ALTER TABLE Elsewhere RENAME TO BVEvent");
    tick();
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->buttonPicture(7), picture::Normal);
}

TEST_F(StationFaultTest, TheStationInUseComesBackWithItsTitle)
{
    // Only the path is made here. The station itself is created later by station("late"), while
    // the program is running.
    const QString a = root.filePath("stations/late");
    addProfile("Late", a);
    useProfile(1);
    start();
    ASSERT_EQ(prompt.texts(), QStringList{"Unable to connect to Database at location: \r" + a + "/brandvale.mdb"});
    EXPECT_EQ(form->database().CurrentIndex, 1);
    tick();
    EXPECT_TRUE(form->windowTitle().endsWith("[Late: fault]")) << form->windowTitle().toStdString();
    station("late");
    tick();
    EXPECT_TRUE(form->windowTitle().contains(station::DefaultCustomerName)) << form->windowTitle().toStdString();
    EXPECT_FALSE(form->windowTitle().contains("fault"));
    // Still the one message from start-up: neither the fault nor the recovery adds another.
    EXPECT_EQ(prompt.shown.size(), 1);
}

TEST_F(StationFaultTest, ExitWorksWithADamagedStationInUse)
{
    const QString a = station("a");
    // The table is gone before the start, yet start-up stays silent. The message only comes from
    // the ticks.
    runSql(a, "DROP TABLE BVEvent");
    addProfile("Mill A", a);
    useProfile(1);
    start();
    ASSERT_TRUE(form->currentEvents());
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ(prompt.shown.size(), 1) << prompt.texts().join("|").toStdString();
    EXPECT_FALSE(prompt.shown[0].modal);
    EXPECT_TRUE(prompt.shown[0].text.contains("no such table: BVEvent")) << prompt.shown[0].text.toStdString();
    // close() returns true only if the window accepted the closing.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

} // namespace
