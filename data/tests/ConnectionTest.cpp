/*
 * Checks how the server connects to its stations: which profile is in use, the mask each computer
 * gets in a station database, the polling values from Customer.ini, and finding and pinging a
 * station's host. A test writes profiles, settings and files into a DataFixture before start,
 * because the connections are made during that call. Afterwards it reads the state of the database
 * object, the poll timer and the messages the prompt recorded. Where the stored result matters,
 * the station file is opened again through a separate connection.
 */
#include "DataFixture.h"
#include "data/SqliteStationStore.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Counts the columns of Settings with this name, so the answer is 0 or 1. It reads through a
// read-only connection of its own and so sees what is in the file, not what the server remembers.
int settingsColumns(const QString& folder, const QString& column)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder + "/brandvale.mdb").toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from pragma_table_info('Settings') where name = ?1", -1, &st, nullptr);
    const QByteArray c = column.toUtf8();
    sqlite3_bind_text(st, 1, c.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    // The value has to be taken before the statement is finalized, and the statement finalized
    // before the close: sqlite3_close refuses while one is still open.
    const int n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

TEST(Connection, FreshStoreHasNoProfileInUse)
{
    DataFixture f;
    f.start();
    // The start itself writes the 0; with Customer.ini missing it stays unwritten, as a later test
    // checks.
    EXPECT_EQ(f.settings->read("CurrentConnection", "CurrentIndex"), "0");
    EXPECT_EQ(f.db().CurrentIndex, 0);
    EXPECT_EQ(f.db().ProfileName, "No Profiles Selected");
    // Without a profile the path falls back to the program's own folder.
    EXPECT_EQ(f.db().ProfilePath, f.programFolder());
    EXPECT_GE(f.shell.clears, 1);
    EXPECT_TRUE(f.prompt.shown.isEmpty());
    ASSERT_TRUE(f.server->CheckBufferTimer);
    EXPECT_EQ(f.server->CheckBufferTimer->interval(), 1000);
}

TEST(Connection, MaskTableNameFromTheEthernetAddress)
{
    struct Case {
        QByteArray mac;
        QString name;
    };
    // The address is written as upper-case hex digits and filled with zeros on the right up to
    // twelve: the two bytes 0a0b give 0A0B00000000. No address at all gives twelve zeros.
    const Case cases[] = {
        {QByteArray::fromHex("0010a4c3b2f1"), "EventMask0010A4C3B2F1"},
        {QByteArray(), "EventMask000000000000"},
        {QByteArray::fromHex("0a0b"), "EventMask0A0B00000000"},
    };
    for (const Case& c : cases) {
        DataFixture f;
        // Set before start, since the name is expected to be ready when start returns.
        f.network.mac = c.mac;
        f.start();
        EXPECT_EQ(f.db().MaskTableName, c.name);
    }
}

TEST(Connection, FirstMeetingCreatesTheMaskOnceWithTheStationDefault)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(50));
    f.addProfile("Mill A", a);
    f.useProfile(1);
    f.start();
    const QString mask = f.db().MaskTableName;
    ASSERT_TRUE(f.db().connected(1));
    // A second connection to the same file, so that the table is looked up in the database and not
    // in the server's own state.
    SqliteStationStore plain;
    plain.open(a + "/brandvale.mdb", QString(), 1);
    EXPECT_TRUE(plain.tableExists(mask));
    // The switch is a column of Settings that bears the name of the mask table.
    EXPECT_EQ(settingsColumns(a, mask), 1);
    // The copy has every template row and the switch the station's default.
    auto rs = plain.eventMask(mask);
    EXPECT_GT(rs.RecordCount(), 10);
    EXPECT_EQ(f.db().GetMaskingEnabled(), false);

    // Meeting it again creates nothing and keeps what this computer changed.
    f.db().SetMaskingEnabled(true);
    // The old server goes before a new one is started on the same settings and the same station
    // file.
    f.server.reset();
    f.start();
    EXPECT_EQ(settingsColumns(a, mask), 1);
    EXPECT_TRUE(f.db().GetMaskingEnabled());
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();

    // Another computer gets a mask of its own in the same database.
    DataFixture other;
    // A different address gives a different table name, though the profile points at the same
    // folder. The switch of this mask is off while the first computer's is on, so it comes from
    // the station's default.
    other.network.mac = QByteArray::fromHex("00aabbccddee");
    other.addProfile("Mill A", a);
    other.useProfile(1);
    other.start();
    EXPECT_EQ(settingsColumns(a, "EventMask00AABBCCDDEE"), 1);
    EXPECT_FALSE(other.db().GetMaskingEnabled());
}

TEST(Connection, CustomerIniReading)
{
    struct Case {
        QByteArray content;
        int interval;
        int maxPing;
    };
    // None of these values brings a message. Zero and negative rates mean the default of 1000, and
    // an empty or absent MaxPing means 200. The last case shows that the second line counts by its
    // place: a bare 750 with spaces around it is taken as the rate, and the final line needs no
    // line end.
    const Case cases[] = {
        {"x\r\nNetwork = 0\r\nMaxPing = 200\r\n", 1000, 200},
        {"x\r\nNetwork = -5\r\n", 1000, 200},
        {"x\r\nNetwork = 250\r\nMaxPing = \r\n", 250, 200},
        {"x\r\nNetwork = 250\r\nMaxPing = 500\r\n", 250, 500},
        {"x\r\n  750  \r\nMaxPing=80", 750, 80},
    };
    for (const Case& c : cases) {
        DataFixture f;
        f.writeCustomerIni(c.content);
        f.start();
        ASSERT_TRUE(f.server->Database) << c.content.constData();
        EXPECT_EQ(f.server->CheckBufferTimer->interval(), c.interval) << c.content.constData();
        EXPECT_EQ(f.db().MaxPing, c.maxPing) << c.content.constData();
        EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
    }
}

TEST(Connection, CustomerIniMissingOrUnreadable)
{
    {
        DataFixture f;
        // The fixture's program folder has a Customer.ini of its own, so it has to be taken away
        // to get here.
        QFile::remove(f.programFolder() + "/Customer.ini");
        f.start();
        EXPECT_TRUE(f.server->mustQuit());
        // The start stops before the database object is made, so nothing below may touch f.db().
        EXPECT_FALSE(f.server->Database);
        ASSERT_EQ(f.prompt.shown.size(), 1);
        EXPECT_EQ(f.prompt.shown[0].text, "Unable to locate the Customer.ini File!\r\nIt was looked for at " + f.programFolder() + "/Customer.ini\r\nPut a Customer.ini there (a copy of the one installed with "
                                                                                                                                   "the program) and start the program again.");
        EXPECT_EQ(f.prompt.shown[0].icon, MsgIcon::None);
        EXPECT_FALSE(f.settings->read("CurrentConnection", "CurrentIndex").size()) << "nothing connected, nothing written";
    }
}

// A value that cannot be used gets one message naming the file and the line,
// and the poll runs at the default or the nearest sane value.
TEST(Connection, CustomerIniFaultsGetOneMessageAndTheWatchGoesOn)
{
    struct Case {
        QByteArray content;
        int interval;
        int maxPing;
        QStringList said;
    };
    // Text that is no whole number gives the default; a number out of range gives the nearest
    // limit, so 1 becomes 100 and 3600000 becomes 60000. 2147483648 is one more than a 32-bit int
    // holds and is treated as no number, not wrapped round. An empty rate is a fault, while an
    // empty MaxPing in the test above is not.
    const Case cases[] = {
        {"x\r\nNetwork = fast\r\n", 1000, 200, {"Line 2 \"Network = fast\" does not give the polling rate as a whole number of milliseconds; the default of 1000 ms is used."}},
        {"x\r\nNetwork = 1000ms\r\nMaxPing = soon\r\n", 1000, 200, {"Line 2 \"Network = 1000ms\" does not give the polling rate as a whole number of milliseconds; the default of 1000 ms is used.", "Line 3 \"MaxPing = soon\" does not give the polling time-out as a whole number of milliseconds; the default of 200 ms is used."}},
        {"only one line\r\n", 1000, 200, {"Line 2 (the polling rate) is missing; the default of 1000 ms is used."}},
        {"", 1000, 200, {"Line 2 (the polling rate) is missing; the default of 1000 ms is used."}},
        {"x\r\nNetwork = \r\n", 1000, 200, {"Line 2 \"Network = \" does not give the polling rate as a whole number of milliseconds; the default of 1000 ms is used."}},
        {"x\r\nNetwork = 2147483648\r\n", 1000, 200, {"Line 2 \"Network = 2147483648\" does not give the polling rate as a whole number of milliseconds; the default of 1000 ms is used."}},
        {"x\r\nNetwork = 1\r\nMaxPing = 10\r\n", 100, 50, {"Line 2 \"Network = 1\": the polling rate is kept between 100 and 60000 ms; 100 ms is used.", "Line 3 \"MaxPing = 10\": the polling time-out is kept between 50 and 2000 ms; 50 ms is used."}},
        {"x\r\nNetwork = 3600000\r\nMaxPing = 90000\r\n", 60000, 2000, {"Line 2 \"Network = 3600000\": the polling rate is kept between 100 and 60000 ms; 60000 ms is used.", "Line 3 \"MaxPing = 90000\": the polling time-out is kept between 50 and 2000 ms; 2000 ms is used."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.constData());
        DataFixture f;
        f.writeCustomerIni(c.content);
        f.start();
        ASSERT_TRUE(f.server->Database);
        ASSERT_TRUE(f.server->CheckBufferTimer);
        EXPECT_EQ(f.server->CheckBufferTimer->interval(), c.interval);
        EXPECT_EQ(f.db().MaxPing, c.maxPing);
        // Two faults in one file still make a single box, with one line for each.
        ASSERT_EQ(f.prompt.shown.size(), 1);
        EXPECT_EQ(f.prompt.shown[0].text, "Some settings of " + f.programFolder() + "/Customer.ini cannot be used as they stand:\r\n" + c.said.join("\r\n"));
        EXPECT_EQ(f.prompt.shown[0].icon, MsgIcon::Exclamation);
        EXPECT_FALSE(f.prompt.shown[0].modal) << "the watch starts without waiting for an answer";
    }
}

TEST(Connection, ACurrentIndexThatNamesNoProfileMeansNoneInUse)
{
    // With two profiles the usable numbers are 1 and 2. The values tried are no number at all, two
    // that are too high, 3 being just past the end, and one below zero.
    for (const char* stored : {"abc", "8", "-1", "3"}) {
        SCOPED_TRACE(stored);
        DataFixture f;
        f.addProfile("A", f.station("a", withEvents(2)));
        f.addProfile("B", f.station("b", withEvents(2)));
        f.settings->write("CurrentConnection", "CurrentIndex", stored);
        f.start();
        ASSERT_TRUE(f.server->Database);
        EXPECT_EQ(f.db().CurrentIndex, 0);
        EXPECT_EQ(f.db().ProfileName, "No Profiles Selected");
        ASSERT_EQ(f.prompt.shown.size(), 1);
        EXPECT_EQ(f.prompt.shown[0].text, QStringLiteral("The setting CurrentConnection / CurrentIndex in %1 is \"%2\", which is not the number of a "
                                                         "profile. No profile is in use; choose one in the Connections menu.")
                                              .arg(f.settings->filePath(), QString::fromLatin1(stored)));
        // A poll tick with no profile in use has to run through without failing.
        f.tick();
    }
}

TEST(Connection, MissingDatabaseOfTheProfileInUse)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(10));
    const QString gone = f.root.filePath("stations/gone");
    // The folder exists but holds no database, so it is the file that is missing and not the path
    // to it.
    QDir().mkpath(gone);
    f.addProfile("Gone", gone);
    f.addProfile("Mill A", a);
    // Profiles are numbered in the order they are added: 1 is the one without a database, 2 the
    // one that has it.
    f.useProfile(1);
    f.start();
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(f.prompt.shown[0].text, "Unable to connect to Database at location: \r" + gone + "/brandvale.mdb");
    EXPECT_EQ(f.prompt.shown[0].icon, MsgIcon::None);
    EXPECT_FALSE(f.prompt.shown[0].modal) << "the start does not wait for an answer";
    EXPECT_TRUE(f.server->CheckBufferTimer) << "the poll exists";
    // It stays in use, so that the poll opens it when it appears.
    EXPECT_EQ(f.db().CurrentIndex, 1);
    EXPECT_EQ(f.db().ProfileName, "Gone");
    EXPECT_TRUE(f.db().connected(2)) << "databases that exist are still connected";
}

TEST(Connection, DatabaseFileFoundWhateverItsCase)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(10));
    // On a file system that tells case apart, the usual name no longer exists and the file must be
    // found by comparing names.
    ASSERT_TRUE(QFile::rename(a + "/brandvale.mdb", a + "/Brandvale.MDB"));
    f.addProfile("Mill A", a);
    f.useProfile(1);
    f.start();
    EXPECT_TRUE(f.prompt.shown.isEmpty());
    EXPECT_EQ(f.db().CurrentIndex, 1);
    EXPECT_TRUE(f.db().connected(1));
}

TEST(Connection, LockedDatabaseLeavesItsSlotUnusableWithoutAMessage)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(5));
    const QString b = f.station("b", withEvents(5));
    const QString c = f.station("c", withEvents(5));
    f.addProfile("A", a);
    f.addProfile("B", b);
    f.addProfile("C", c);
    f.useProfile(1);
    // Taken before the start, so that the second profile is locked when its turn comes, and held
    // until the test ends. The slot after it must still connect: one locked database does not stop
    // the others.
    station::DatabaseLock lock(b);
    f.start();
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
    EXPECT_TRUE(f.db().connected(1));
    EXPECT_FALSE(f.db().connected(2));
    EXPECT_TRUE(f.db().connected(3));
    EXPECT_EQ(f.db().ProfileName, "A");
}

TEST(Connection, CheckConnectionAndTheCommunicationTest)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(5));
    f.addProfile("A", a);
    f.useProfile(1);
    f.start();
    // A mark to tell whether the test touches the label: a good test leaves it as it was, while
    // the failed check further down empties it.
    f.shell.label = "busy";
    EXPECT_TRUE(f.server->TestCommunications());
    EXPECT_EQ(f.prompt.texts(), QStringList{"Communication with the Master database is good"});
    EXPECT_EQ(f.shell.label, "busy");

    f.prompt.clear();
    const QString empty = f.root.filePath("empty");
    QDir().mkpath(empty);
    // The folder has no database file. The result is 0 and the box ends after its first line, with
    // no reason given.
    EXPECT_EQ(f.db().checkConnection(empty), 0);
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(f.prompt.shown[0].text, "There was an Error connecting to the database!\r\n");
    EXPECT_EQ(f.prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(f.shell.label, "");
    EXPECT_FALSE(f.shell.bold);

    // A file that is not a database: two boxes, the second the failed test.
    f.prompt.clear();
    // TestCommunications takes its folder from ProfilePath, so that is pointed at the file written
    // below.
    f.db().ProfilePath = empty;
    QFile junk(empty + "/brandvale.mdb");
    junk.open(QIODevice::WriteOnly);
    junk.write("not a database at all, just text");
    junk.close();
    EXPECT_FALSE(f.server->TestCommunications());
    ASSERT_EQ(f.prompt.shown.size(), 2);
    EXPECT_TRUE(f.prompt.shown[0].text.startsWith("There was an Error connecting to the database!\r\nUnrecognized database format"));
    EXPECT_EQ(f.prompt.shown[1].text, "Communication test with Master database has failed");
}

TEST(Connection, HostOfAProfileFolder)
{
    DataFixture f;
    f.network.ownAddress = "192.0.2.2";
    f.network.hosts["millserver"] = "10.1.1.7";
    ShareInfo share;
    share.network = true;
    share.host = "millserver";
    share.uncName = "//millserver/station/main";
    f.network.shares["/mnt/mill"] = share;
    f.start();
    struct Case {
        QString path;
        QString address;
        QString after;
    };
    // DetermineRootPC gives the address and may also rewrite the path. A path on a mounted share
    // comes back as the share's network name; a local path gives this computer's own address and
    // stays as it is. Names with a double slash or double backslash are looked up by host, and an
    // unknown host gives an empty address without a failure.
    const Case cases[] = {
        {"/mnt/mill/main", "10.1.1.7", "//millserver/station/main"},
        {"/home/op/station", "192.0.2.2", "/home/op/station"},
        {"//millserver/share/x", "10.1.1.7", "//millserver/share/x"},
        {"\\\\millserver\\share\\x", "10.1.1.7", "\\\\millserver\\share\\x"},
        {"//unknown/share/x", "", "//unknown/share/x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // A copy, because the call changes the string it is given and the result is compared with
        // the expected path.
        QString p = c.path;
        EXPECT_EQ(f.db().DetermineRootPC(p), c.address) << c.path.toStdString();
        EXPECT_EQ(p, c.after);
    }
    // A host with no share behind it cannot be taken apart, and that throws, unlike a host that is
    // merely unknown.
    QString unsplittable = "//millserver";
    EXPECT_THROW(f.db().DetermineRootPC(unsplittable), Failure);
}

TEST(Connection, PingCarriesHelloWithTheTimeOut)
{
    DataFixture f;
    // 321 differs from the default of 200, so finding it in the ping proves that the value came
    // from the file.
    f.writeCustomerIni("x\r\nNetwork = 1000\r\nMaxPing = 321\r\n");
    f.start();
    // 0 means the host answered; an empty address has to give something else.
    EXPECT_EQ(f.db().Ping("10.0.0.9"), 0);
    EXPECT_EQ(f.network.lastTimeout, 321);
    EXPECT_EQ(f.network.lastPayload, QByteArray("Hello"));
    EXPECT_NE(f.db().Ping(""), 0);
}

} // namespace
