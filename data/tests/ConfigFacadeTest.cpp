#include "DataFixture.h"
#include "config/TextScrambler.h"
#include "data/InstallationViews.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::testing;

namespace {

TEST(ConfigFacade, ZoneNamesFromTheStationsConfiguration)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(5, 24));
    f.addProfile("A", a);
    f.useProfile(1);
    f.start();
    f.server->InitializeZoneName();
    // -1 has a fixed answer of its own and is not an error. 96 is still accepted and gives an
    // empty name; 97 is past the end and throws.
    EXPECT_EQ(f.server->GetZoneName(-1), "N/A");
    // The names are given out scrambled, so this one is unscrambled before it is checked.
    EXPECT_FALSE(f.server->DecryptText(f.server->GetZoneName(1)).isEmpty());
    EXPECT_EQ(f.server->GetZoneName(96), "");
    EXPECT_THROW(f.server->GetZoneName(97), Failure);
    EXPECT_EQ(f.server->GetCustomerInfo(a), "Ashgrove Timber Mill+Portland, Oregon");
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();

    // With the share out of reach every view is empty and nothing is said.
    f.server->SetNetShareConnection(1, false);
    EXPECT_EQ(f.server->GetZoneConfig(), "");
    // Loading again must also drop what was loaded before: zone 1 had a name a moment ago and has
    // none afterwards.
    f.server->InitializeZoneName();
    EXPECT_EQ(f.server->GetZoneName(1), "");
    EXPECT_EQ(f.server->GetCustomerInfo(a), "");
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

// The worker looks at the configuration files every few seconds of its
// clock, not at every tick: a change is read at the first look after it, and
// a clock set back looks at once.
TEST(ConfigFacade, ConfigurationFilesAreLookedAtEveryFewSeconds)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(5, 24));
    const QStringList sheets = QDir(a).entryList({QStringLiteral("*.xsl")}, QDir::Files);
    ASSERT_FALSE(sheets.isEmpty());
    const auto change = [&] {
        QFile sheet(QDir(a).filePath(sheets.first()));
        ASSERT_TRUE(sheet.open(QIODevice::Append));
        sheet.write("\n");
    };
    const qint64 every = InstallationReader::LookEveryMs;
    const QDateTime start(QDate(2011, 6, 14), QTime(10, 8, 3), Qt::UTC);
    InstallationReader reader;
    ASSERT_TRUE(reader.read(a, true, start));
    change();
    EXPECT_FALSE(reader.read(a, false, start.addMSecs(1000)));
    EXPECT_FALSE(reader.read(a, false, start.addMSecs(every - 1)));
    EXPECT_TRUE(reader.read(a, false, start.addMSecs(every))) << "the change at the next look";
    EXPECT_FALSE(reader.read(a, false, start.addMSecs(2 * every))) << "nothing changed since";
    change();
    EXPECT_TRUE(reader.read(a, false, start)) << "a clock set back looks at once";
    EXPECT_TRUE(reader.read(a, true, start.addMSecs(1))) << "a forced read reads";
}

TEST(ConfigFacade, ScramblerThroughTheFacade)
{
    DataFixture f;
    f.start();
    EXPECT_EQ(f.server->DecryptText(f.server->EncryptText("Dust collector 3")), "Dust collector 3");
    EXPECT_EQ(f.server->EncryptText(""), "");
    // A stored character that unscrambles below zero.
    EXPECT_EQ(f.server->DecryptText("ab/cd"), "");
    ASSERT_EQ(f.prompt.shown.size(), 1);
    // The text is compared letter for letter, the capital O within the word included.
    EXPECT_EQ(f.prompt.shown[0].text, "There is a DecryptiOn Error with Configuration File!\r\nPlease Contact Ashdown's for Technical Assistance.");
    EXPECT_EQ(f.prompt.shown[0].icon, MsgIcon::None);
    // With the Chinese setting on, text passes through both directions unchanged, and DecryptText
    // shows no box for it.
    f.shell.chinese = true;
    EXPECT_EQ(f.server->DecryptText("除尘器"), "除尘器");
    EXPECT_EQ(f.server->EncryptText("除尘器"), "除尘器");
}

TEST(ConfigFacade, BrokenStyleSheetGivesTheServerErrorBox)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(1));
    QFile sheet(a + "/ZoneControl.xsl");
    sheet.open(QIODevice::WriteOnly);
    sheet.write("<not a style sheet");
    // Closing flushes the text to disk; the server reads the file by its path.
    sheet.close();
    f.addProfile("A", a);
    f.useProfile(1);
    f.start();
    // GetZoneControl keeps the failure to itself: the caller gets an empty view and the user one
    // box.
    EXPECT_EQ(f.server->GetZoneControl(), "");
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_TRUE(f.prompt.shown[0].text.startsWith("There was an Error with Tarnwick Remote Server!\r\nError# ")) << f.prompt.shown[0].text.toStdString();
    EXPECT_TRUE(f.prompt.shown[0].text.contains(" Procedure# 10  "));
    EXPECT_TRUE(f.prompt.shown[0].text.contains(a + "/ZoneControl.xsl line 1: ")) << "the file and line are named";

    // The zone names: no box, the failure reaches the caller, no names.
    f.prompt.clear();
    try {
        f.server->InitializeZoneName();
        // ADD_FAILURE does not leave the test, so the checks after the catch still run.
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_TRUE(e.description().startsWith(a + "/ZoneControl.xsl line 1: ")) << e.description().toStdString();
    }
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
    EXPECT_EQ(f.server->GetZoneName(1), "");
}

TEST(ConfigFacade, ZoneIdsThatNameNoZoneKeepTheOtherNames)
{
    DataFixture f;
    const QString a = f.station("a", withEvents(1));
    // Every zone of the view under an ID of its own; three of them name no zone.
    QFile sheet(a + "/ZoneControl.xsl");
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    // The only template matches the document root and writes fixed text, so the view holds exactly
    // these six IDs whatever the station's own data says. Good and bad ones are mixed: Two comes
    // after two bad IDs and must still be read.
    sheet.write("<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                "<xsl:template match=\"/\"><ZoneControl><Cards><Card><Zones>"
                "<Zone zoneID=\"Rack0Card1Zone1\"><Description>One</Description></Zone>"
                "<Zone zoneID=\"RackXCard1Zone1\"><Description>Bad</Description></Zone>"
                "<Zone zoneID=\"Rack9Card9Zone9\"><Description>Far</Description></Zone>"
                "<Zone zoneID=\"Rack0Card1Zone2\"><Description>Two</Description></Zone>"
                "<Zone zoneID=\"Rack-Card1Zone1\"><Description>Odd</Description></Zone>"
                "<Zone zoneID=\"Rack9Card6Zone2\"><Description>Beyond</Description></Zone>"
                "</Zones></Card></Cards></ZoneControl></xsl:template></xsl:stylesheet>");
    sheet.close();
    f.addProfile("A", a);
    f.useProfile(1);
    f.start();
    try {
        f.server->InitializeZoneName();
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        // The message quotes the first three bad IDs in document order and counts the rest: 3
        // quoted and 1 more make 4. It is thrown only after the whole view is read, since the
        // names checked below are already in place.
        EXPECT_EQ(e.description(), a + "/ZoneControl.xsl gives 4 zone IDs that name no zone of an installation: "
                                       "\"RackXCard1Zone1\", \"Rack9Card9Zone9\", \"Rack-Card1Zone1\" \u2026 and 1 more; those zones have no names.");
    }
    EXPECT_EQ(f.server->GetZoneName(1), "One");
    EXPECT_EQ(f.server->GetZoneName(2), "Two");
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();
}

} // namespace
