// The maker's web site: a setting with a default, opened only as a web
// address.
#include "platform/SettingsStore.h"
#include "platform/WebBrowser.h"
#include "update/UpdateSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarn;

TEST(MakerWebSite, IsASettingWithADefault)
{
    // The settings file lies in a fresh temporary directory, so nothing is stored yet and the
    // first check must get the default.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    EXPECT_EQ(update::makerWebSite(&store), QUrl(update::DefaultWebSite));
    EXPECT_EQ(update::makerWebSite(nullptr), QUrl(update::DefaultWebSite));
    // Blanks surround the stored address on purpose: the check below expects them to be trimmed.
    store.write(QStringLiteral("update"), QStringLiteral("website"), QStringLiteral(" https://service.example.org/tarnwick "));
    EXPECT_EQ(update::makerWebSite(&store), QUrl(QStringLiteral("https://service.example.org/tarnwick")));
}

TEST(MakerWebSite, TheBrowserOpensWebAddressesOnly)
{
    QtWebBrowser browser;
    // Only the return value of open is checked; the address goes into the message, so a failure
    // names the one that was accepted.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "mailto:x@example.org", "", "ftp://example.org/x"})
        EXPECT_FALSE(browser.open(QUrl(QString::fromLatin1(address)))) << address;
}
