// The Options and File menu commands of live printing and event sounds,
// the printer chosen at start-up, and the default sounds.
#include "shell/tests/PrintFixture.h"

#include <QAction>
#include <QFile>
#include <QtEndian>

using namespace tarn;
using namespace tarn::testing;

namespace {

class LivePrintMenuTest : public PrintFixture {
protected:
    QAction* item(const char* name) const { return form->findChild<QAction*>(name); }
    const QString noDriversOnToggle = QStringLiteral(
        "You do not have any printer drivers installed!\r\nPlease assign a printer in Live Print Setup.");
    const QString dotMatrixQuestion = QStringLiteral(
        "You do not have any printer drivers installed!\r\nDo you have a Dot Matrix Printer connected to LPT1 Port?");
    const QString addPrinterQuestion = QStringLiteral("Would you like to Add a Windows Printer driver?");
};

TEST_F(LivePrintMenuTest, StartUpChoosesTheLivePrintPrinterByNameOneInchFromTheLeft)
{
    const struct {
        const char* what;
        bool livePrint, dotMatrix;
        const char* printer;
        const char* current;
        double left;
        bool printBuffer;
    } cases[] = {
        {"live printing on", true, false, "Back Office", "Back Office", 1.0, true},
        {"a removed printer leaves the default", true, false, "Gone", "Office Laser", 1.0, true},
        {"dot matrix: no page buffer to print", true, true, "Back Office", "Back Office", 1.0, false},
        {"live printing off: nothing chosen", false, false, "Back Office", "Office Laser", 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        printers.leftInches = 0;
        setSetting("LivePrint", "Enabled", c.livePrint ? "True" : "False");
        setSetting("Printer", "DotMatrix", c.dotMatrix ? "True" : "False");
        setSetting("Printer", "Printer", c.printer);
        printers.choose("Office Laser");
        RecordingForm& f = start();
        EXPECT_EQ(printers.current(), c.current);
        EXPECT_EQ(printers.leftInches, c.left);
        EXPECT_EQ(item("mnuPrintBuffer")->isEnabled(), c.printBuffer);
        EXPECT_EQ(f.state().LivePrintEnabled(), c.livePrint);
        EXPECT_TRUE(prompt.shown.isEmpty());
    }
}

TEST_F(LivePrintMenuTest, LivePrintEnabledTogglesAndStoresItsTick)
{
    RecordingForm& f = start();
    QAction* toggle = item("mnuChkLivePrint");
    toggle->trigger();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(f.state().LivePrintEnabled());
    EXPECT_TRUE(item("mnuPrintBuffer")->isEnabled());
    EXPECT_EQ(setting("LivePrint", "Enabled"), "True");
    toggle->trigger();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(f.state().LivePrintEnabled());
    EXPECT_FALSE(item("mnuPrintBuffer")->isEnabled());
    EXPECT_EQ(setting("LivePrint", "Enabled"), "False");
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(LivePrintMenuTest, LivePrintEnabledRefusesWithoutAPrinterUnlessDotMatrix)
{
    printers.installed = {QString()}; // a printer without a name does not count
    RecordingForm& f = start();
    QAction* toggle = item("mnuChkLivePrint");
    toggle->trigger();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, noDriversOnToggle);
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick Remote");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(f.state().LivePrintEnabled());
    EXPECT_EQ(setting("LivePrint", "Enabled"), "<missing>");

    f.state().setDotMatrix(true);
    toggle->trigger();
    EXPECT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(f.state().LivePrintEnabled());
    EXPECT_FALSE(item("mnuPrintBuffer")->isEnabled()) << "the port has no page buffer";
    EXPECT_EQ(setting("LivePrint", "Enabled"), "True");
}

TEST_F(LivePrintMenuTest, LivePrintSetupWithAPrinterShowsNoQuestion)
{
    RecordingForm& f = start();
    item("LinePrinting")->trigger();
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_FALSE(f.state().DotMatrix());
    EXPECT_EQ(setting("Printer", "DotMatrix"), "<missing>");
}

TEST_F(LivePrintMenuTest, LivePrintSetupWithoutPrintersOffersTheParallelPort)
{
    printers.installed.clear();
    setSetting("LivePrint", "Enabled", "True");
    RecordingForm& f = start();
    ASSERT_TRUE(item("mnuPrintBuffer")->isEnabled());
    prompt.answers = {MsgResult::Yes};
    item("LinePrinting")->trigger();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, dotMatrixQuestion);
    EXPECT_EQ(prompt.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompt.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompt.shown[0].title, "Tarnwick Live Print Setup");
    EXPECT_TRUE(f.state().DotMatrix());
    EXPECT_EQ(setting("Printer", "DotMatrix"), "True");
    EXPECT_TRUE(f.state().LivePrintEnabled());
    EXPECT_FALSE(item("mnuPrintBuffer")->isEnabled());
}

TEST_F(LivePrintMenuTest, AnsweringNoTurnsLivePrintingOffAndOffersThePrinterProgramWhereThereIsOne)
{
    const struct {
        const char* what;
        bool programInstalled;
        MsgResult addAnswer;
        int boxes;
        int started;
    } cases[] = {
        {"no printer program: one question", false, MsgResult::Yes, 1, 0},
        {"printer program, Yes starts it", true, MsgResult::Yes, 2, 1},
        {"printer program, No", true, MsgResult::No, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        prompt.clear();
        launcher.started.clear();
        launcher.installed.clear();
        if (c.programInstalled)
            launcher.installed.insert("system-config-printer", "/usr/bin/system-config-printer");
        printers.installed.clear();
        setSetting("LivePrint", "Enabled", "True");
        setSetting("Printer", "DotMatrix", "True");
        RecordingForm& f = start();
        ASSERT_TRUE(item("mnuChkLivePrint")->isChecked());
        prompt.answers = {MsgResult::No, c.addAnswer};
        item("LinePrinting")->trigger();
        ASSERT_EQ(prompt.shown.size(), c.boxes);
        EXPECT_EQ(prompt.shown[0].text, dotMatrixQuestion);
        if (c.boxes == 2) {
            EXPECT_EQ(prompt.shown[1].text, addPrinterQuestion);
            EXPECT_EQ(prompt.shown[1].icon, MsgIcon::Exclamation);
            EXPECT_EQ(prompt.shown[1].buttons, MsgButtons::YesNo);
            EXPECT_EQ(prompt.shown[1].title, "Tarnwick Live Print Setup");
        }
        EXPECT_FALSE(f.state().DotMatrix());
        EXPECT_FALSE(f.state().LivePrintEnabled());
        EXPECT_FALSE(item("mnuChkLivePrint")->isChecked());
        EXPECT_EQ(setting("Printer", "DotMatrix"), "False");
        EXPECT_EQ(setting("LivePrint", "Enabled"), "False");
        ASSERT_EQ(launcher.started.size(), c.started);
        if (c.started) {
            EXPECT_EQ(launcher.started[0].program, "/usr/bin/system-config-printer");
            EXPECT_TRUE(launcher.started[0].arguments.isEmpty());
        }
    }
}

TEST_F(LivePrintMenuTest, EventSoundsPlayTheStoredFilesOnlyWhileTicked)
{
    dir = station("a");
    addProfile("Mill A", dir);
    useProfile(1);
    RecordingForm& f = start();
    EXPECT_EQ(f.state().AlarmPath(), programFolder() + "/sounds/alarm.wav");
    EXPECT_EQ(f.state().TroublePath(), programFolder() + "/sounds/trouble.wav");
    append(dir, "01", 3);
    tick();
    EXPECT_TRUE(sound.played.isEmpty()) << "sounds are off by default";

    item("mnuChkEventSounds")->trigger();
    EXPECT_EQ(setting("Sounds", "Enabled"), "True");
    append(dir, "01", 4);
    tick();
    EXPECT_EQ(sound.played, QStringList{programFolder() + "/sounds/alarm.wav"});
}

TEST(DefaultSoundsTest, TheProgramFolderShipsPlayableWaveFiles)
{
    const QString bin = qEnvironmentVariable("TARN_BIN_DIR");
    for (const char* name : {"alarm.wav", "trouble.wav"}) {
        SCOPED_TRACE(name);
        QFile f(bin + "/sounds/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(44);
        ASSERT_EQ(head.size(), 44);
        EXPECT_EQ(head.left(4), "RIFF");
        EXPECT_EQ(head.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(qFromLittleEndian<quint16>(head.constData() + 20), 1) << "PCM";
        EXPECT_GT(f.size(), 8000) << "a sound, not an empty file";
    }
}

} // namespace
