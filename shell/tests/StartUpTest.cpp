// Start-up, window placement, size limits and closing of the main window.
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "live/frmCurrentEvents.h"
#include "windows/Twips.h"

#include <QAction>
#include <QApplication>
#include "live/tests/EventListAccess.h"

#include <QTreeView>
#include <QLabel>
#include <QTimer>

using namespace tarn;
using namespace tarn::testing;

namespace {

// Positions and sizes are stored in twips, 1/1440 inch, while a window stands on whole pixels. A
// value that has been through a window can therefore be off by a fraction of a pixel, which is why
// the tests compare with pixel() as the tolerance.
class StartUpTest : public ShellFixture {
protected:
    // Twips of the window's position and size, to the nearest whole number.
    QList<long> placement(const QWidget& w) const
    {
        // The order left, top, width, height is the one the expected list of the first test is
        // indexed by.
        return {std::lround(tw(w.x())), std::lround(tw(w.y())), std::lround(tw(w.width())), std::lround(tw(w.height()))};
    }
    // One pixel is at most this many twips.
    double pixel() const { return twips::perPixel(twips::dpiY(form.get())); }
};

TEST_F(StartUpTest, FirstStartOnAnEmptyStoreUsesTheDefaults)
{
    RecordingForm& f = start();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_FALSE(f.mustQuit());
    EXPECT_TRUE(f.isVisible());

    const QList<long> p = placement(f);
    // At 96 dpi a pixel is 15 twips. A left edge of 1000 twips is 66.67 pixels, so the window can
    // only stand at 990 or 1005.
    const QList<double> expected{1000, 705, 10110, 8400};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(p[i], expected[i], pixel()) << "placement value " << i;

    EXPECT_FALSE(f.state().LivePrintEnabled());
    EXPECT_FALSE(f.state().SoundsEnabled());
    EXPECT_FALSE(f.findChild<QAction*>("mnuChkEventSounds")->isChecked());
    EXPECT_FALSE(f.findChild<QAction*>("mnuChkLivePrint")->isChecked());
    EXPECT_EQ(f.database().CurrentIndex, 0);
    // The index is written to the store during start-up, although the store was empty before.
    EXPECT_EQ(setting("CurrentConnection", "CurrentIndex"), "0");

    EXPECT_EQ(f.windowTitle(), "Tarnwick Remote   ->    ");
    const QLabel* label = f.findChild<QLabel*>("Label1");
    EXPECT_EQ(label->text(), "No Profiles Selected");
    EXPECT_TRUE(label->font().bold());
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(f.panelText(i), "") << "panel " << i;
        EXPECT_EQ(f.panelPicture(i), 0) << "panel " << i;
    }
    // These fixed texts hold because the time comes from the fixture's clock, not from the
    // computer's.
    EXPECT_EQ(f.panelText(5), "10:08 AM");
    EXPECT_EQ(f.panelText(6), "6/14/2011");

    EXPECT_EQ(f.state().NewEventCount(), 0);
    EXPECT_EQ(f.state().PrinterFont(), "Courier");
    EXPECT_EQ(f.state().PrinterSize(), 8);
    EXPECT_EQ(f.state().AlarmPath(), programFolder() + "/sounds/alarm.wav");
    EXPECT_EQ(f.state().TroublePath(), programFolder() + "/sounds/trouble.wav");

    ASSERT_NE(f.currentEvents(), nullptr);
    EXPECT_EQ(f.currentEvents()->windowTitle(), "Current Events Window");
    EXPECT_EQ(rowCount(*f.currentEvents()->list()), 0);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The splash window is looked up by object name among all top-level windows. One that still
    // exists but is hidden passes as well.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return w->objectName() == "frmSplash" && w->isVisible(); }),
              0)
        << "the splash window is closed";

    // Both timers exist with their interval set but do not run while there is nothing to blink.
    ASSERT_TRUE(f.BlinkTimer() && f.BlinkTimer2());
    EXPECT_EQ(f.BlinkTimer()->interval(), 400);
    EXPECT_EQ(f.BlinkTimer2()->interval(), 400);
    EXPECT_FALSE(f.BlinkTimer()->isActive());
    EXPECT_FALSE(f.BlinkTimer2()->isActive());
}

TEST_F(StartUpTest, StoredSettingsAreReadWhateverTheLetterCaseOfTheirSection)
{
    // Three spellings of the section, and a key in lower case on the next line, must all lead to
    // the same settings.
    setSetting("settings", "MainHeight", "9000");
    setSetting("SETTINGS", "mainwidth", "11000");
    setSetting("Settings", "PrinterFont", "Liberation Mono");
    setSetting("Settings", "PrinterSize", "9.5");
    setSetting("Settings", "PrinterBold", "True");
    setSetting("Sounds", "Enabled", "True");
    setSetting("Sounds", "AlarmPath", "/srv/sounds/siren.wav");
    setSetting("LivePrint", "Enabled", "True");
    setSetting("Printer", "DotMatrix", "True");
    setSetting("Printer", "Printer", "Zebra");
    RecordingForm& f = start();
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
    EXPECT_NEAR(tw(f.height()), 9000, pixel());
    EXPECT_NEAR(tw(f.width()), 11000, pixel());
    EXPECT_EQ(f.state().PrinterFont(), "Liberation Mono");
    EXPECT_EQ(f.state().PrinterSize(), 10) << "a half goes to the even neighbour";
    EXPECT_TRUE(f.state().PrinterBold());
    EXPECT_FALSE(f.state().PrinterItalic());
    EXPECT_TRUE(f.state().SoundsEnabled());
    EXPECT_TRUE(f.findChild<QAction*>("mnuChkEventSounds")->isChecked());
    EXPECT_TRUE(f.state().LivePrintEnabled());
    EXPECT_TRUE(f.findChild<QAction*>("mnuChkLivePrint")->isChecked());
    EXPECT_EQ(f.state().AlarmPath(), "/srv/sounds/siren.wav");
    EXPECT_TRUE(f.state().DotMatrix());
    EXPECT_EQ(f.state().PrinterName(), "Zebra");
}

TEST_F(StartUpTest, PrinterSizeRoundsHalvesToTheEvenNeighbour)
{
    // 8.5 lies halfway between 8 and 9 and goes to 8, while 9.5 in the test above goes to 10.
    // Rounding halves up would give 9 here, so only the two tests together pin the rule down.
    setSetting("Settings", "PrinterSize", "8.5");
    EXPECT_EQ(start().state().PrinterSize(), 8);
}

TEST_F(StartUpTest, WithoutCustomerIniTheProgramMustQuitAtOnce)
{
    // The file has to go before start(), because start-up is when it is looked for.
    QFile::remove(programFolder() + "/Customer.ini");
    RecordingForm& f = start();
    // This is an ASSERT because the next check indexes the list.
    ASSERT_EQ(prompt.texts().size(), 1);
    // The path it looked in, and what to do.
    EXPECT_TRUE(prompt.texts()[0].startsWith("Unable to locate the Customer.ini File!\r\nIt was looked for at " + programFolder()
                                             + "/Customer.ini\r\n"))
        << prompt.texts()[0].toStdString();
    EXPECT_TRUE(f.mustQuit());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.currentEvents(), nullptr);
    f.close();
    // The fixture's setting() gives "<missing>" for a key that is not in the store.
    EXPECT_EQ(setting("Settings", "MainLeft"), "<missing>") << "nothing is saved on the way out";
}

TEST_F(StartUpTest, ABadCustomerIniValueGetsOneMessageAndStartUpGoesOn)
{
    writeCustomerIni("[Tarnwick Remote]\r\nNetwork = often\r\nMaxPing = 200\r\n");
    RecordingForm& f = start();
    ASSERT_EQ(prompt.shown.size(), 1) << prompt.texts().join("|").toStdString();
    EXPECT_TRUE(prompt.shown[0].text.contains("Line 2 \"Network = often\"")) << prompt.shown[0].text.toStdString();
    ASSERT_TRUE(f.bvs()->CheckBufferTimer);
    EXPECT_EQ(f.bvs()->CheckBufferTimer->interval(), 1000);
    EXPECT_TRUE(f.currentEvents());
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.mustQuit());
}

TEST_F(StartUpTest, ClosingSavesThePositionStopsTheTimersAndClosesTheChildWindows)
{
    RecordingForm& f = start();
    // All four values differ from the start-up defaults, and the size stays above the minimum of
    // 9650 by 7700, so what is saved can only come from this move and resize.
    f.move(px(1500), px(900));
    f.resize(px(10500), px(8100));
    // The timers are started by hand so that closing has running timers to deal with.
    f.BlinkTimer()->start();
    f.BlinkTimer2()->start();
    f.close();
    // The first check allows only the rounding to a whole twip against the real position, the
    // second a whole pixel against the position asked for.
    EXPECT_NEAR(setting("Settings", "MainLeft").toDouble(), tw(f.x()), 0.5);
    EXPECT_NEAR(setting("Settings", "MainLeft").toDouble(), 1500, pixel());
    EXPECT_NEAR(setting("Settings", "MainTop").toDouble(), 900, pixel());
    EXPECT_NEAR(setting("Settings", "MainWidth").toDouble(), 10500, pixel());
    EXPECT_NEAR(setting("Settings", "MainHeight").toDouble(), 8100, pixel());
    // The form object outlives close(), so it can still be asked. Its timers and the facade are
    // gone by then and read as null.
    EXPECT_EQ(f.BlinkTimer(), nullptr);
    EXPECT_EQ(f.BlinkTimer2(), nullptr);
    EXPECT_EQ(f.bvs(), nullptr);
    EXPECT_NE(setting("Settings", "CurrentEventsWidth"), "<missing>") << "the current events window was closed";
}

TEST_F(StartUpTest, ClosingWhileMinimisedKeepsTheStoredPosition)
{
    // At 96 dpi 1234 twips is 82.27 pixels, which would be saved back as 1230. The exact match at
    // the end therefore shows that nothing was written.
    setSetting("Settings", "MainLeft", "1234");
    setSetting("Settings", "MainTop", "777");
    setSetting("Settings", "MainWidth", "10000");
    setSetting("Settings", "MainHeight", "8000");
    RecordingForm& f = start();
    f.showMinimized();
    ASSERT_TRUE(f.isMinimized());
    f.close();
    EXPECT_EQ(setting("Settings", "MainLeft"), "1234");
    EXPECT_EQ(setting("Settings", "MainTop"), "777");
    EXPECT_EQ(setting("Settings", "MainWidth"), "10000");
    EXPECT_EQ(setting("Settings", "MainHeight"), "8000");
    EXPECT_EQ(f.bvs(), nullptr) << "the facade is released all the same";
}

TEST_F(StartUpTest, TheWindowCannotBeMadeSmallerThan9650By7700Twips)
{
    RecordingForm& f = start();
    f.resize(px(5000), px(5000));
    // At 96 dpi 9650 twips is 643.33 pixels. 643 pixels would be only 9645 twips, so the limit has
    // to round up to 644, and the checks below allow at most one pixel above it.
    EXPECT_GE(tw(f.width()), 9650);
    EXPECT_GE(tw(f.height()), 7700);
    EXPECT_NEAR(tw(f.width()), 9650, pixel());
    EXPECT_NEAR(tw(f.height()), 7700, pixel());

    // The first form is closed before the small sizes are stored, since closing saves its own size
    // over them. After the reset f must not be used any more.
    f.close();
    form.reset();
    setSetting("Settings", "MainWidth", "5000");
    setSetting("Settings", "MainHeight", "5000");
    RecordingForm& g = start();
    EXPECT_NEAR(tw(g.width()), 9650, pixel()) << "a stored size below the limit snaps back too";
    EXPECT_NEAR(tw(g.height()), 7700, pixel());
}

} // namespace
