#include "platform/Failure.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>

using tarn::SettingsStore;

namespace {

// Each test gets its own fixture object and so an empty folder. The path lies in a subfolder that
// does not exist yet, so the first write has to create it.
class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("Tarnwick Remote/settings.ini")); }
};

TEST_F(SettingsStoreTest, ReadsDefaultsAndIgnoresCaseOfNames)
{
    SettingsStore s(file());
    EXPECT_EQ(s.read("Settings", "MainHeight", "8400"), "8400");
    s.write("Settings", "MainHeight", "9000");
    EXPECT_EQ(s.read("settings", "mainheight", "8400"), "9000");
    // A write under another spelling replaces the value, keeping the first spelling.
    s.write("SETTINGS", "MAINHEIGHT", "7000");
    const auto list = s.list("Settings");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->at(0).first, "MainHeight");
    EXPECT_EQ(list->at(0).second, "7000");
}

TEST_F(SettingsStoreTest, ListKeepsFirstWrittenOrderAndGivesNoListForAbsentSection)
{
    SettingsStore s(file());
    // An absent section gives no list at all, which callers can tell apart from a list.
    EXPECT_FALSE(s.list("Profiles").has_value());
    s.write("Profiles", "Mill B", "/mnt/b");
    s.write("Profiles", "Mill A", "/mnt/a");
    s.write("Profiles", "Mill C", "/mnt/c");
    s.write("Profiles", "mill b", "/mnt/b2"); // rewriting keeps its place
    const auto list = s.list("profiles");
    ASSERT_TRUE(list.has_value());
    QStringList names;
    for (const auto& p : *list)
        names << p.first;
    EXPECT_EQ(names, QStringList({"Mill B", "Mill A", "Mill C"}));
    EXPECT_EQ(list->at(0).second, "/mnt/b2");

    // Deleting ignores the case of both names, as reading does.
    s.deleteKey("PROFILES", "MILL A");
    EXPECT_EQ(s.list("Profiles")->size(), 2);
    s.deleteKey("Profiles", "Mill B");
    s.deleteKey("Profiles", "Mill C");
    EXPECT_FALSE(s.list("Profiles").has_value()) << "an emptied section yields no list";
}

TEST_F(SettingsStoreTest, AnyNameAndValueRoundTripsThroughTheFile)
{
    // Each text is used both as a name and as a value. They hold the characters the file format
    // itself uses (equals sign, brackets, semicolon, line ends) and spaces at the edges, which a
    // plain write and trim would lose.
    const QStringList texts = {"a=b", "[x]", "back\\slash", " lead", "trail ", "line\nbreak\r", ";semi", "tab\there", "Zürich 苏州", ""};
    {
        SettingsStore s(file());
        // The empty text is tested only as a value; its entry is named "empty" instead.
        for (const QString& t : texts)
            s.write("Odd [Section]=", t.isEmpty() ? QStringLiteral("empty") : t, t);
    }
    // A second store has to parse the file, so the texts are proved to survive on disk and not
    // just in the first store's memory.
    SettingsStore again(file());
    // The default "missing" differs from every text, so an entry that was lost cannot pass for the
    // empty value.
    for (const QString& t : texts)
        EXPECT_EQ(again.read("Odd [Section]=", t.isEmpty() ? QStringLiteral("empty") : t, "missing"), t) << t.toStdString();
    EXPECT_EQ(again.list("Odd [Section]=")->size(), texts.size());
}

TEST_F(SettingsStoreTest, FileIsPrivateAndWrittenWithoutLeftovers)
{
    SettingsStore s(file());
    s.write("Settings", "PrinterFont", "Courier");
    const QFileInfo info(file());
    EXPECT_TRUE(info.exists());
    // Neither the group nor others may read or write the file; the mask leaves the owner's bits
    // out of the comparison.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    const QStringList entries = QDir(info.absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(entries, QStringList({"settings.ini"}));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines end in a bare line feed, and a blank line closes each section, the last one too.
    EXPECT_EQ(f.readAll(), QByteArray("[Settings]\nPrinterFont=Courier\n\n"));
}

TEST_F(SettingsStoreTest, DeleteApplicationRemovesEverything)
{
    SettingsStore s(file());
    s.write("Profiles", "Mill", "/mnt/mill");
    s.write("CurrentConnection", "CurrentIndex", "1");
    s.deleteApplication();
    EXPECT_FALSE(s.list("Profiles").has_value());
    // The stored value was 1, so getting the default 7 shows that it is gone.
    EXPECT_EQ(s.read("CurrentConnection", "CurrentIndex", "7"), "7");
}

TEST_F(SettingsStoreTest, BooleansAsTheProgramStoresThem)
{
    SettingsStore s(file());
    EXPECT_FALSE(s.readBool("Sounds", "Enabled", false));
    s.writeBool("Sounds", "Enabled", true);
    // A boolean is stored as the word True, although 0 is understood as well when reading.
    EXPECT_EQ(s.read("Sounds", "Enabled"), "True");
    EXPECT_TRUE(s.readBool("Sounds", "Enabled", false));
    s.write("Sounds", "Enabled", "0");
    EXPECT_FALSE(s.readBool("Sounds", "Enabled", true));
    s.write("Sounds", "Enabled", "maybe");
    // A value that is present but is no boolean throws; the default is only for a missing key.
    EXPECT_THROW(s.readBool("Sounds", "Enabled", true), tarn::Failure);
}

TEST_F(SettingsStoreTest, HandEditedFileIsReadLeniently)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Holds a comment, CR LF line ends, lower-case and upper-case headers, and one section split
    // in two. Both [settings] and [SETTINGS] feed the same section, so MainHeight and MainWidth
    // are each found under "Settings".
    f.write("; written by hand\r\n[settings]\r\nMainHeight=9100\r\n\r\n[Profiles]\r\nNorth=//mill/north\r\n[SETTINGS]\r\nMainWidth=10200\r\n");
    f.close();
    SettingsStore s(file());
    EXPECT_EQ(s.read("Settings", "MainHeight"), "9100");
    EXPECT_EQ(s.read("Settings", "MainWidth"), "10200");
    EXPECT_EQ(s.read("Profiles", "north"), "//mill/north");
}

// A file that cannot be opened gives empty bytes, the same as an empty file, so tests that care
// whether a file exists ask for that separately.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folder too, so a test can place a file before any store has written one. The fatal
// assertion needs a void function and leaves only this helper, not the calling test.
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST_F(SettingsStoreTest, CommentLinesStayWhereTheyWere)
{
    put(file(), "; Tarnwick Remote settings\r\n[Settings]\r\n; measured on the big screen\r\nMainHeight=9100\r\nMainWidth=10200\r\n"
                "; end of window settings\r\n\r\n[Profiles]\r\nNorth=//mill/north\r\n");
    SettingsStore s(file());
    s.write("Settings", "MainHeight", "9200");
    s.write("Profiles", "South", "//mill/south");
    s.deleteKey("Settings", "MainWidth");
    // The deleted MainWidth takes only its own line with it, and the comment that followed it
    // stays in place. The new key South goes to the end of its section, and CR LF becomes a bare
    // line feed throughout.
    EXPECT_EQ(contents(file()), QByteArray("; Tarnwick Remote settings\n[Settings]\n; measured on the big screen\nMainHeight=9200\n"
                                           "; end of window settings\n\n[Profiles]\nNorth=//mill/north\nSouth=//mill/south\n\n"));
    EXPECT_FALSE(QFile::exists(file() + ".bak")) << "a file the store understands needs no copy";
}

// A repeated header moves its section to the end; the comments at the top
// of the file stay at the top, so a rewritten file is the same when
// rewritten again.
TEST_F(SettingsStoreTest, TopCommentsStayOnTopWhenTheFirstSectionIsRepeated)
{
    const QByteArray content("; written by an administrator\r\n[A]\r\nk=v\r\n[B]\r\nn=m\r\n[A]\r\nj=w\r\n");
    const QByteArray once = SettingsStore::serialise(SettingsStore::parse(content));
    // Both parts of [A] are joined in order, k before j, and land after [B]. The first comment
    // must not travel with [A], although it stands directly above it.
    EXPECT_EQ(once, QByteArray("; written by an administrator\n[B]\nn=m\n\n[A]\nk=v\nj=w\n\n"));
    // Parsing the rewritten text and writing it again must give the same bytes, or the file would
    // drift with each save.
    EXPECT_EQ(SettingsStore::serialise(SettingsStore::parse(once)), once);
}

// Comments under an empty nameless header are written without it, and so
// read back as the last lines of the section before.
TEST_F(SettingsStoreTest, CommentsUnderAnEmptyNamelessHeaderBelongToTheSectionBefore)
{
    const QByteArray once = SettingsStore::serialise(SettingsStore::parse("[A]\r\nk=v\r\n[]\r\n; note\r\n"));
    EXPECT_EQ(once, QByteArray("[A]\nk=v\n; note\n\n"));
    EXPECT_EQ(SettingsStore::serialise(SettingsStore::parse(once)), once);
}

// Carriage returns before a line end belong to the line end, however many
// there are, so a rewritten file is the same when rewritten again.
TEST_F(SettingsStoreTest, ExtraCarriageReturnsAtLineEndsDoNotChangeARewrite)
{
    // The third text ends in carriage returns with no line feed at all, so the end of the file has
    // to count as a line end too.
    for (const QByteArray& content : {QByteArray("; note\r\r\n[A]\r\nk=v\r\r\r\n"), QByteArray("[A]\nk=v\n;\x01\x7f\r\r\n"),
                                      QByteArray(";\r\r")}) {
        const QByteArray once = SettingsStore::serialise(SettingsStore::parse(content));
        EXPECT_EQ(SettingsStore::serialise(SettingsStore::parse(once)), once) << content.toStdString();
        EXPECT_FALSE(once.contains('\r')) << content.toStdString();
    }
}

TEST_F(SettingsStoreTest, WhatARewriteWouldLoseIsKeptInACopyAndSaidOnce)
{
    // The name labels a failing case, the content is what lies on disk before the store writes,
    // and the reason is a phrase the notice must contain.
    struct Case {
        const char* name;
        QByteArray content;
        const char* reason;
    };
    const Case cases[] = {
        {"random bytes", QByteArray("\x9c\x01\xfe\xff garbage\n\x13\x37\x00\x42", 12), "not UTF-8"},
        {"line without a key", "[Settings]\nMainHeight=9100\nthis line means nothing\n", "neither a section, a key nor a comment"},
        {"key before any section", "MainHeight=9100\n[Settings]\nMainWidth=10200\n", "a key outside any section"},
        {"key given twice", "[Profiles]\nNorth=//a/n\nNorth=//b/n\n", "key \"North\" given again"},
        {"Latin-1 name", "[Profiles]\nM\xfcller=//mill/m\n", "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        const QString path = d.filePath("settings.ini");
        put(path, c.content);
        SettingsStore s(path);
        QStringList notices;
        // Collects the notices by reference, so the list must outlive the store's use of the
        // handler; here both end with the loop pass.
        s.setNoticeHandler([&](const QString& text) { notices << text; });
        EXPECT_EQ(s.read("Settings", "MainLeft", "1000"), "1000");
        EXPECT_TRUE(notices.isEmpty()) << "reading changes nothing";
        s.write("Settings", "MainLeft", "1200");
        // The first write has already replaced the odd file with one the store understands, so
        // this second write finds nothing to keep and the notice count stays at one.
        s.write("Settings", "MainTop", "700");
        // The copy holds the original bytes exactly, not a decoded or tidied form of them.
        EXPECT_EQ(contents(path + ".bak"), c.content);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains(path + ".bak")) << notices[0].toStdString();
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8(c.reason))) << notices[0].toStdString();
        EXPECT_EQ(s.read("Settings", "MainTop"), "700");

        // A later copy never replaces an earlier one.
        put(path, c.content);
        // The file is back to bytes that .bak already holds, so the rewrite makes no second copy
        // and gives no second notice.
        s.write("Settings", "MainLeft", "1300");
        EXPECT_EQ(notices.size(), 1) << "the same file was kept already";
        put(path, c.content + "\nmore nonsense\n");
        s.write("Settings", "MainLeft", "1400");
        EXPECT_EQ(contents(path + ".bak"), c.content);
        // Different content gets the next free name, .bak.1, and a notice of its own, bringing the
        // total to two. The first copy is left as it was.
        EXPECT_EQ(contents(path + ".bak.1"), c.content + "\nmore nonsense\n");
        EXPECT_EQ(notices.size(), 2);
    }
}

TEST_F(SettingsStoreTest, BytesThatAreNotUtf8AreReadAsWindows1252)
{
    // Encoding is decided line by line. The byte FC alone is not valid UTF-8 and makes its line
    // Windows-1252, while C3 BC on the last line is a valid pair. The bytes 80 and 9C become the
    // euro sign and the oe ligature; Latin-1 would give control characters there.
    put(file(), "[Profiles]\nM\xfcller=//mill/m\x80\x9c\nZ\xc3\xbcrich=//mill/z\n");
    SettingsStore s(file());
    const auto list = s.list("Profiles");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0).first, QStringLiteral("M\u00fcller"));
    EXPECT_EQ(list->at(0).second, QStringLiteral("//mill/m\u20ac\u0153"));
    EXPECT_EQ(list->at(1).first, QStringLiteral("Z\u00fcrich")) << "a UTF-8 line stays UTF-8";
    s.write("Profiles", "North", "//mill/n");
    EXPECT_EQ(s.list("Profiles")->at(0).first, QStringLiteral("M\u00fcller")) << "the name survives the rewrite, now in UTF-8";
}

TEST_F(SettingsStoreTest, NamesDifferingOnlyInCaseKeepTheirOwnValues)
{
    put(file(), "[Profiles]\nMill=//a/mill\nMILL=//b/mill\n");
    SettingsStore s(file());
    // The two spellings are separate entries, not one key given twice, so no backup copy is made
    // for them, as the last check confirms.
    ASSERT_EQ(s.list("Profiles")->size(), 2);
    // An exact spelling is looked for first. Only when there is none, as with "mill" on the next
    // line, does the first entry that matches without regard to case answer.
    EXPECT_EQ(s.read("Profiles", "MILL"), "//b/mill");
    EXPECT_EQ(s.read("Profiles", "mill"), "//a/mill") << "another spelling finds the first";
    // Writing follows the same order as reading, so this changes the second entry and leaves
    // "Mill" alone.
    s.write("Profiles", "MILL", "//c/mill");
    s.write("Profiles", "Other", "//d/other");
    const auto list = s.list("Profiles");
    ASSERT_EQ(list->size(), 3);
    EXPECT_EQ(list->at(0), qMakePair(QStringLiteral("Mill"), QStringLiteral("//a/mill")));
    EXPECT_EQ(list->at(1), qMakePair(QStringLiteral("MILL"), QStringLiteral("//c/mill")));
    // Deleting takes the exact match only; the entry that differs in case survives.
    s.deleteKey("Profiles", "Mill");
    ASSERT_EQ(s.list("Profiles")->size(), 2);
    EXPECT_EQ(s.list("Profiles")->at(0).first, "MILL");
    EXPECT_FALSE(QFile::exists(file() + ".bak"));
}

TEST_F(SettingsStoreTest, AFolderThatCannotBeWrittenIsReportedAsSuch)
{
    // A folder that cannot be made: its parent is a file.
    put(dir.filePath("plain"), "x");
    // No user, not even the superuser, can make a folder beneath a plain file, so this part runs
    // before the check that skips for root.
    SettingsStore nowhere(dir.filePath("plain/Tarnwick Remote/settings.ini"));
    try {
        nowhere.write("Settings", "MainLeft", "1");
        FAIL() << "written";
    } catch (const tarn::Failure& f) {
        EXPECT_TRUE(f.description().contains("cannot be created")) << f.description().toStdString();
        EXPECT_FALSE(f.description().contains("locked"));
    }
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    SettingsStore s(file());
    s.write("Settings", "MainLeft", "1");
    // Only the folder loses its write permission; the file itself stays writable by its owner. The
    // write must still fail, because a new file cannot be put in place there.
    QFile::setPermissions(QFileInfo(file()).absolutePath(), QFile::ReadOwner | QFile::ExeOwner);
    try {
        s.write("Settings", "MainLeft", "2");
        // Not a fatal failure, so the test goes on to restore the permissions; a folder left
        // closed could keep the temporary folder from being removed.
        ADD_FAILURE() << "written";
    } catch (const tarn::Failure& f) {
        EXPECT_TRUE(f.description().contains("cannot be written")) << f.description().toStdString();
    }
    QFile::setPermissions(QFileInfo(file()).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A failed write leaves the old value in force, both on disk and in what the store answers.
    EXPECT_EQ(s.read("Settings", "MainLeft"), "1");
}

} // namespace

namespace {

// Another program (Linkmender, a second instance, an administrator) writing
// the file in place, without the store.
void writeBehindItsBack(const QString& path, const QByteArray& content)
{
    // Truncating keeps the same file on disk, unlike a replacement by renaming, so the store
    // cannot rely on a change of the file's identity.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

TEST_F(SettingsStoreTest, ReadsAreAnsweredFromMemoryUntilTheFileChanges)
{
    SettingsStore s(file());
    s.write("Profiles", "Mill A", "/mnt/a");
    s.write("Printer", "ParallelPort", "/dev/lp0");
    EXPECT_EQ(s.read("Profiles", "Mill A"), "/mnt/a");
    // Taken after a read, so any parse caused by the store's own writes is already counted. The
    // 200 rounds of read and list below must add none.
    const int parsed = s.parseCount();
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(s.read("Printer", "ParallelPort"), "/dev/lp0");
        ASSERT_TRUE(s.list("Profiles").has_value());
    }
    EXPECT_EQ(s.parseCount(), parsed) << "nothing changed: nothing parsed";

    // Changed at once, in place and to the same size: still noticed.
    writeBehindItsBack(file(), "[Profiles]\nMill B=/mnt/b\n[Printer]\nParallelPort=/dev/lp1\n");
    EXPECT_EQ(s.read("Printer", "ParallelPort"), "/dev/lp1");
    ASSERT_TRUE(s.list("Profiles").has_value());
    EXPECT_EQ(s.list("Profiles")->at(0).first, "Mill B");
    // Differs from the content just read in three characters, with the same length and in the same
    // file, so neither size nor identity gives the change away.
    writeBehindItsBack(file(), "[Profiles]\nMill C=/mnt/c\n[Printer]\nParallelPort=/dev/lp2\n");
    EXPECT_EQ(s.read("Printer", "ParallelPort"), "/dev/lp2");

    // Replaced by another file, and removed.
    const QString other = file() + QStringLiteral(".new");
    writeBehindItsBack(other, "[Profiles]\nMill D=/mnt/d\n");
    // The C function replaces an existing target, which QFile::rename refuses to do. The path now
    // names a different file.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file()).constData()), 0);
    EXPECT_EQ(s.list("Profiles")->at(0).first, "Mill D");
    // The new file has no [Printer] section. Getting the default shows that values from the
    // earlier parse are dropped, not merged with the new ones.
    EXPECT_EQ(s.read("Printer", "ParallelPort", "none"), "none");
    QFile::remove(file());
    // A removed file counts as an empty one: the remembered sections go and nothing is thrown.
    EXPECT_FALSE(s.list("Profiles").has_value());

    // The store's own writes are read back, and a second store sees them.
    s.write("Profiles", "Mill E", "/mnt/e");
    SettingsStore second(file());
    EXPECT_EQ(second.read("Profiles", "Mill E"), "/mnt/e");
    second.write("Profiles", "Mill E", "/mnt/e2");
    // The first store already knew this key from its own write, yet it must notice the second
    // store's change without being told.
    EXPECT_EQ(s.read("Profiles", "Mill E"), "/mnt/e2");
}

TEST_F(SettingsStoreTest, OneLookPerTickAndTheStoresOwnWritesStillSeen)
{
    SettingsStore s(file());
    s.write("Printer", "ParallelPort", "/dev/lp0");
    {
        const SettingsStore::OneLook tick(s);
        const int looks = s.lookCount();
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(s.read("Printer", "ParallelPort"), "/dev/lp0");
        EXPECT_EQ(s.lookCount(), looks + 1) << "one look for a tick's reads";
        // Written behind its back meanwhile: seen at the next tick, not in this one.
        writeBehindItsBack(file(), "[Printer]\nParallelPort=/dev/lp1\n");
        EXPECT_EQ(s.read("Printer", "ParallelPort"), "/dev/lp0");
        // Its own write is read back at once.
        s.write("Printer", "Device", "Port");
        EXPECT_EQ(s.read("Printer", "Device"), "Port");
        EXPECT_EQ(s.read("Printer", "ParallelPort"), "/dev/lp1");
    }
    writeBehindItsBack(file(), "[Printer]\nParallelPort=/dev/lp2\n");
    {
        const SettingsStore::OneLook tick(s);
        EXPECT_EQ(s.read("Printer", "ParallelPort"), "/dev/lp2") << "the next tick looks again";
        writeBehindItsBack(file(), "[Printer]\nParallelPort=/dev/lp3\n");
        {
            const SettingsStore::OneLook nested(s); // a tick while a box of this one waits
            EXPECT_EQ(s.read("Printer", "ParallelPort"), "/dev/lp3");
        }
    }
}

TEST_F(SettingsStoreTest, AListAsSeenDoesNotLookAgainButFollowsTheLastLookAndOwnWrites)
{
    SettingsStore s(file());
    EXPECT_EQ(s.listAsSeen("Profiles"), std::nullopt) << "nothing read yet: it looks";
    s.write("Profiles", "Mill A", "/mnt/a");
    EXPECT_EQ(s.listAsSeen("Profiles")->size(), 1) << "its own write";
    const int looks = s.lookCount();
    writeBehindItsBack(file(), "[Profiles]\nMill A=/mnt/a\nMill B=/mnt/b\n");
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(s.listAsSeen("Profiles")->size(), 1);
    EXPECT_EQ(s.lookCount(), looks) << "no look at the file";
    ASSERT_EQ(s.list("Profiles")->size(), 2) << "the next look finds the change";
    EXPECT_EQ(s.listAsSeen("Profiles")->at(1).first, "Mill B");
}

} // namespace
