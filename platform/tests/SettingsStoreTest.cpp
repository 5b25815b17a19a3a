#include "platform/Failure.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tarn::SettingsStore;

namespace {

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

    s.deleteKey("PROFILES", "MILL A");
    EXPECT_EQ(s.list("Profiles")->size(), 2);
    s.deleteKey("Profiles", "Mill B");
    s.deleteKey("Profiles", "Mill C");
    EXPECT_FALSE(s.list("Profiles").has_value()) << "an emptied section yields no list";
}

TEST_F(SettingsStoreTest, AnyNameAndValueRoundTripsThroughTheFile)
{
    const QStringList texts = {"a=b", "[x]", "back\\slash", " lead", "trail ", "line\nbreak\r", ";semi", "tab\there", "Zürich 苏州", ""};
    {
        SettingsStore s(file());
        for (const QString& t : texts)
            s.write("Odd [Section]=", t.isEmpty() ? QStringLiteral("empty") : t, t);
    }
    SettingsStore again(file());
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
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    const QStringList entries = QDir(info.absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(entries, QStringList({"settings.ini"}));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Settings]\nPrinterFont=Courier\n\n"));
}

TEST_F(SettingsStoreTest, DeleteApplicationRemovesEverything)
{
    SettingsStore s(file());
    s.write("Profiles", "Mill", "/mnt/mill");
    s.write("CurrentConnection", "CurrentIndex", "1");
    s.deleteApplication();
    EXPECT_FALSE(s.list("Profiles").has_value());
    EXPECT_EQ(s.read("CurrentConnection", "CurrentIndex", "7"), "7");
}

TEST_F(SettingsStoreTest, BooleansAsTheProgramStoresThem)
{
    SettingsStore s(file());
    EXPECT_FALSE(s.readBool("Sounds", "Enabled", false));
    s.writeBool("Sounds", "Enabled", true);
    EXPECT_EQ(s.read("Sounds", "Enabled"), "True");
    EXPECT_TRUE(s.readBool("Sounds", "Enabled", false));
    s.write("Sounds", "Enabled", "0");
    EXPECT_FALSE(s.readBool("Sounds", "Enabled", true));
    s.write("Sounds", "Enabled", "maybe");
    EXPECT_THROW(s.readBool("Sounds", "Enabled", true), tarn::Failure);
}

TEST_F(SettingsStoreTest, HandEditedFileIsReadLeniently)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; written by hand\r\n[settings]\r\nMainHeight=9100\r\n\r\n[Profiles]\r\nNorth=//mill/north\r\n[SETTINGS]\r\nMainWidth=10200\r\n");
    f.close();
    SettingsStore s(file());
    EXPECT_EQ(s.read("Settings", "MainHeight"), "9100");
    EXPECT_EQ(s.read("Settings", "MainWidth"), "10200");
    EXPECT_EQ(s.read("Profiles", "north"), "//mill/north");
}

} // namespace
