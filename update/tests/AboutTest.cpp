// The about box: its texts, and the system-information program it starts.
#include "platform/PlatformServices.h"
#include "platform/testing/Fakes.h"
#include "update/UpdateSettings.h"
#include "update/frmAbout.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tarn;
using namespace tarn::update;

namespace {

// A launcher whose programs are installed but fail to start.
class BrokenLauncher final : public Launcher {
public:
    // Finds every name, so the search ends at the first entry of the table and the failure can
    // only come from start().
    QString findProgram(const QString& name) const override { return QStringLiteral("/usr/bin/") + name; }
    bool start(const QString& program, const QStringList&) override
    {
        tried << program;
        return false;
    }
    // The paths given to start(), in order, which shows how many programs were attempted.
    QStringList tried;
};

// Gives the window a fake prompt and a fake launcher, the two services it uses. PlatformServices
// holds pointers to them and the window holds a reference to `platform`, so all three are members
// that outlive a window made in a test body.
struct AboutBox : ::testing::Test {
    AboutBox()
    {
        platform.prompt = &prompt;
        platform.launcher = &launcher;
    }
    tarn::testing::FakePrompt prompt;
    tarn::testing::FakeLauncher launcher;
    PlatformServices platform;
};

// A label that does not exist yields a readable text, so a comparison fails with a message instead
// of a null access.
QString labelText(QWidget& w, const char* name)
{
    auto* label = w.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST_F(AboutBox, ShowsTheProgramAndClosesOnOkOrEscape)
{
    // Created with new because closing deletes it; the QPointer shows when that has happened.
    QPointer<frmAbout> about = new frmAbout(platform, nullptr);
    about->show();
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Tarnwick"));
    // The program's one version, as --version, the update window and the
    // package give it.
    EXPECT_EQ(labelText(*about, "lblVersion"), QStringLiteral("Version ") + programVersionText());
    // Ties the version shown to the one the build defines, so the two cannot drift apart.
    EXPECT_EQ(programVersionText(), QStringLiteral(TARN_TEST_PROJECT_VERSION));
    EXPECT_EQ(labelText(*about, "Label1"), QStringLiteral("Release Date: 6-14-2011"));
    EXPECT_EQ(labelText(*about, "lblDescription"),
              QStringLiteral("This program allows the user to obtain console data from Tarnwick\u00AE Server over a network."));
    EXPECT_FALSE(labelText(*about, "lblTitle").isEmpty());
    EXPECT_FALSE(labelText(*about, "lblProgrammers").isEmpty());
    EXPECT_EQ(about->findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->text(), QStringLiteral("&System Info..."));
    auto* ok = about->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    // The default button is the one that Enter presses.
    EXPECT_TRUE(ok->isDefault());
    ok->click();
    // The deletion is deferred, so the event loop has to run before the pointer turns null; one
    // second is the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.isNull(); }, 1000));

    // The first window is gone by now, so Escape needs a new one.
    about = new frmAbout(platform, nullptr);
    about->show();
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.isNull(); }, 1000));
}

TEST_F(AboutBox, StartsTheFirstSystemInformationProgramInstalled)
{
    // The installed names are deliberately not in the table's order. In the third case
    // gnome-system-monitor is listed before kinfocenter, yet kinfocenter must start, because the
    // order of systemInfoPrograms decides.
    const struct {
        QStringList installed;
        QString started; // empty: the unavailable message
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("gnome-system-monitor")}, QStringLiteral("gnome-system-monitor")},
        {{QStringLiteral("gnome-system-monitor"), QStringLiteral("kinfocenter")}, QStringLiteral("kinfocenter")},
        {{QStringLiteral("xfce4-taskmanager"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter")}, QStringLiteral("hardinfo")},
        {{QStringLiteral("xfce4-taskmanager")}, QStringLiteral("xfce4-taskmanager")},
    };
    for (const auto& c : cases) {
        // The fakes are shared by all cases, so what the previous one recorded is dropped first.
        launcher.installed.clear();
        launcher.started.clear();
        prompt.clear();
        // Each program gets a full path, which proves that the path found is started and not the
        // bare name.
        for (const QString& name : c.installed)
            launcher.installed.insert(name, QStringLiteral("/opt/bin/") + name);
        // Can live on the stack because this test never closes it; with delete-on-close a closed
        // one would be deleted wrongly.
        frmAbout about(platform, nullptr);
        about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->click();
        if (c.started.isEmpty()) {
            EXPECT_TRUE(launcher.started.isEmpty());
            // An assertion rather than an expectation, since the next lines read the first
            // element.
            ASSERT_EQ(prompt.shown.size(), 1);
            EXPECT_EQ(prompt.shown[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
            EXPECT_EQ(prompt.shown[0].icon, MsgIcon::None);
            EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::Ok);
            EXPECT_TRUE(prompt.shown[0].title.isEmpty()); // the application's title
        } else {
            ASSERT_EQ(launcher.started.size(), 1) << c.started.toStdString();
            EXPECT_EQ(launcher.started[0].program, QStringLiteral("/opt/bin/") + c.started);
            EXPECT_TRUE(prompt.shown.isEmpty());
        }
    }
}

TEST_F(AboutBox, AProgramThatDoesNotStartIsReportedAsUnavailable)
{
    BrokenLauncher broken;
    // The window reads the launcher through its reference to `platform`, so the exchange has to be
    // done before StartSysInfo runs.
    platform.launcher = &broken;
    frmAbout about(platform, nullptr);
    about.StartSysInfo();
    // A single entry shows that the search stops after a failed start, although this launcher
    // would have found the other programs too.
    EXPECT_EQ(broken.tried, QStringList{QStringLiteral("/usr/bin/hardinfo")});
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("System Information Is Unavailable At This Time")});
}
