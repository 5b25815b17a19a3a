#include "DataFixture.h"
#include "config/TextScrambler.h"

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
    EXPECT_EQ(f.server->GetZoneName(-1), "N/A");
    EXPECT_FALSE(f.server->DecryptText(f.server->GetZoneName(1)).isEmpty());
    EXPECT_EQ(f.server->GetZoneName(96), "");
    EXPECT_THROW(f.server->GetZoneName(97), Failure);
    EXPECT_EQ(f.server->GetCustomerInfo(a), "Ashgrove Timber Mill+Portland, Oregon");
    EXPECT_TRUE(f.prompt.shown.isEmpty()) << f.prompt.texts().join("|").toStdString();

    // With the share out of reach every view is empty and nothing is said.
    f.server->SetNetShareConnection(1, false);
    EXPECT_EQ(f.server->GetZoneConfig(), "");
    f.server->InitializeZoneName();
    EXPECT_EQ(f.server->GetZoneName(1), "");
    EXPECT_EQ(f.server->GetCustomerInfo(a), "");
    EXPECT_TRUE(f.prompt.shown.isEmpty());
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
    EXPECT_EQ(f.prompt.shown[0].text, "There is a DecryptiOn Error with Configuration File!\r\nPlease Contact Ashdown's for Technical Assistance.");
    EXPECT_EQ(f.prompt.shown[0].icon, MsgIcon::None);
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
    sheet.close();
    f.addProfile("A", a);
    f.useProfile(1);
    f.start();
    EXPECT_EQ(f.server->GetZoneControl(), "");
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_TRUE(f.prompt.shown[0].text.startsWith("There was an Error with Tarnwick Remote Server!\r\nError# ")) << f.prompt.shown[0].text.toStdString();
    EXPECT_TRUE(f.prompt.shown[0].text.contains(" Procedure# 10  "));
}

} // namespace
