// Start-up (and a profile switch) never stops at a box: a configuration
// file or style sheet of the station in use that cannot be used, or a
// stored setting that is no number or out of range, is said in one box that
// does not wait, and the window, the connection buttons, the Connections
// menu, the poll and live printing all work.
#include "shell/tests/ShellFixture.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/InstallationViews.h"
#include "live/frmCurrentEvents.h"
#include "windows/StoredPlacement.h"
#include "windows/Twips.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QTreeView>

#include <cmath>

// A namespace of its own: the test files are compiled together.
namespace start_up_problems {

using namespace tarn;
using namespace tarn::testing;

// Texts compared as standard strings, so that a failure shows them.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

// The title goes on with the installation's name, two spaces and its place. When neither is known
// the two spaces remain, hence the tests that expect Stem plus two blanks.
const QString Stem = QStringLiteral("Tarnwick Remote   ->  ");
// The sentence that ends the box about an unusable configuration, after those that say what is
// missing.
const QString Watched = QStringLiteral("The station is watched all the same.");

// The check on opening is an EXPECT because an ASSERT can only stand in a function that returns
// void.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

// A failed ASSERT leaves this helper but not the test that called it. The file is closed when the
// QFile goes out of scope, so the content is on hand for a start() that follows.
void writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(content);
}

// One-based line of the first `what` at or after `from`.
int lineOf(const QByteArray& text, const QByteArray& what, qsizetype from = 0)
{
    const qsizetype at = text.indexOf(what, from);
    EXPECT_GE(at, 0) << what.constData();
    return int(text.left(at).count('\n')) + 1;
}

// A style sheet in place of the station's ZoneControl.xsl; its body is on line 4.
QByteArray zoneSheet(const QByteArray& body, const QByteArray& namespaces = QByteArray(), const QByteArray& version = "1.0")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xsl:stylesheet version=\""
        + version + "\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" " + namespaces + ">\n<xsl:output method=\"xml\"/>\n" + body
        + "\n</xsl:stylesheet>\n";
}

// Two stations are set up by twoProfiles(), a test then spoils a file or a setting, and start() or
// a switch of profile meets the damage. onlyBox() checks how it was reported, and expectWatched()
// proves that polling, the list and live printing still work. The damage has to be done after
// twoProfiles(), which makes the station folders, and before the start or switch that reads it.
class StartUpProblemsTest : public ShellFixture {
protected:
    // Mill A (in use) and Mill B, live printing on.
    void twoProfiles(int inUse = 1)
    {
        // The plus sign parts the installation's name from its place; the window title shows them
        // with two spaces between.
        a = station("a", customerOptions("Ashgrove Timber Mill+Portland, Oregon"));
        b = station("b", customerOptions("Birchfield Panels+Tacoma, Washington"));
        addProfile("Mill A", a);
        addProfile("Mill B", b);
        useProfile(inUse);
        setSetting("LivePrint", "Enabled", "True");
    }
    // The box shown, which did not wait for its answer.
    QString onlyBox() const
    {
        // This does not end the function when it fails, so the empty list is caught separately
        // before first() is called. A test then goes on with an empty text and fails its own
        // comparison.
        EXPECT_EQ(prompt.shown.size(), 1) << prompt.texts().join("|").toStdString();
        if (prompt.shown.isEmpty())
            return QString();
        const ShownBox& box = prompt.shown.first();
        EXPECT_FALSE(box.modal) << "a box at start does not wait";
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
        EXPECT_EQ(box.title, "Tarnwick Remote");
        return box.text;
    }
    QStringList entryCaptions() const
    {
        QStringList captions;
        // Connection entries are numbered from 1, so the last one has the number of the count.
        for (int k = 1; k <= form->connectionEntryCount(); ++k)
            captions << form->connectionEntry(k)->text();
        return captions;
    }
    // The newest row of the current events list.
    QStringList lastRow() const
    {
        const frmCurrentEvents* window = form->currentEvents();
        return window ? rowTexts(*form, window->list()->model()->rowCount() - 1) : QStringList();
    }
    // Events appended to `dir` reach the list and live printing at the next tick.
    void expectWatched(const QString& dir)
    {
        // Failed assertions here only leave the helper; the calling test runs on and is marked as
        // failed.
        ASSERT_TRUE(form->bvs() && form->bvs()->CheckBufferTimer) << "the poll exists";
        ASSERT_NE(form->currentEvents(), nullptr);
        // Counting from the present size lets a test call this more than once, since events
        // printed earlier do not matter.
        const qsizetype before = form->printed.size();
        append(dir, "01", 3);
        append(dir, "20", 5);
        tick();
        ASSERT_EQ(form->printed.size(), before + 2) << "live printing";
        EXPECT_TEXT(form->printed.last().description, form->bvs()->GetEventDescription("20"));
        // value(2) yields an empty string when there is no row, so an empty list fails the
        // comparison instead of reading past the end.
        EXPECT_TEXT(lastRow().value(2), form->bvs()->GetEventDescription("20")) << "the list";
    }

    // The folders of the two stations, empty until twoProfiles() has run.
    QString a, b;
};

TEST_F(StartUpProblemsTest, AMalformedConfigurationOfTheStationInUseIsSaidOnceAndEverythingStarts)
{
    twoProfiles();
    const QString config = a + "/TarnConfig.xml";
    const QByteArray good = readAll(config);
    // An element left open: the parser meets four faults before the end.
    QByteArray bad = good;
    bad.replace(bad.indexOf("<MappedZones/>"), 14, "<MappedZones>");
    writeAll(config, bad);
    const int opened = lineOf(bad, "<MappedZones>");
    const int closed = lineOf(bad, "</PgmRelay>", bad.indexOf("<MappedZones>"));

    RecordingForm& f = start();
    EXPECT_TEXT(onlyBox(), "The configuration of the profile Mill A cannot be read:\r\n" + config + QStringLiteral(" line %1: Opening and ending tag mismatch: MappedZones line %2 and PgmRelay\r\n").arg(closed).arg(opened) + config + QStringLiteral(" line %1: Opening and ending tag mismatch: PgmRelay line 5 and Console\r\n").arg(lineOf(bad, "</Console>")) + config + QStringLiteral(" line %1: Opening and ending tag mismatch: Console line 4 and TarnConfig\r\n").arg(lineOf(bad, "</TarnConfig>")) + "\u2026 and 1 more\r\n"
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                   "The zones have no names. The title names no installation. "
                    + Watched);

    EXPECT_TRUE(f.isVisible());
    EXPECT_TEXT(f.windowTitle(), Stem + "  ");
    EXPECT_TEXT(f.findChild<QLabel*>("Label1")->text(), "Mill A");
    EXPECT_EQ(entryCaptions(), (QStringList{"Mill A", "Mill B"}));
    EXPECT_TRUE(f.toolbarButton(6)->isVisible() && f.toolbarButton(7)->isVisible());
    EXPECT_TRUE(f.toolbarButton(6)->isChecked());
    EXPECT_TRUE(f.state().LivePrintEnabled());
    EXPECT_TEXT(f.bvs()->GetZoneName(3), "");
    prompt.clear();
    expectWatched(a);
    expectWatched(a);
    EXPECT_TRUE(prompt.shown.isEmpty()) << "said once: " << prompt.texts().join("|").toStdString();

    // Mended (its station's worker reads it when it next looks at the files),
    // a switch to it and back shows it.
    writeAll(config, good);
    clock.current = clock.current.addMSecs(InstallationReader::LookEveryMs);
    tick();
    f.mnuConnections_Click(2);
    f.mnuConnections_Click(1);
    EXPECT_TEXT(f.windowTitle(), Stem + "Ashgrove Timber Mill  Portland, Oregon");
    EXPECT_NE(f.bvs()->GetZoneName(3), "");
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();
}

TEST_F(StartUpProblemsTest, AHostileStyleSheetIsRefusedAndNamedAndTheWatchGoesOn)
{
    // A path outside the station folders. Its absence after the start shows that nothing was
    // written.
    const QString stolen = root.filePath("stolen.xml");
    // Each row tries another way out of the sheet: document() to read, xsl:document in a 1.1 sheet
    // to write, and an extension element to write. The relative path in the first is resolved
    // against the sheet's own folder, so "../b" from station a leads to station b, and the refusal
    // names the full path with spaces as %20.
    const struct {
        const char* name;
        QByteArray body, namespaces, version;
        QString refusal; // after "<sheet> line 4, "
    } cases[] = {
        {"reads another file", "<xsl:template match=\"/\"><ZoneControl><xsl:copy-of select=\"document('../b/TarnConfig.xml')\"/></ZoneControl></xsl:template>", "", "1.0",
         "element copy-of: Local file read for " + QString(root.filePath("stations/b/TarnConfig.xml")).replace(" ", "%20") + " refused"},
        {"writes a file", "<xsl:template match=\"/\"><xsl:document href=\"" + QFile::encodeName(stolen) + "\"><Stolen/></xsl:document><ZoneControl/></xsl:template>", "", "1.1",
         "element document: File write for " + stolen + " refused"},
        {"writes with an extension", "<xsl:template match=\"/\"><exsl:document href=\"" + QFile::encodeName(stolen) + "\"><Stolen/></exsl:document><ZoneControl/></xsl:template>",
         "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\"", "1.0",
         "element document: xsltApplySequenceConstructor: failed to find extension document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts afresh: the former window goes first, then its boxes and the stored
        // settings, and twoProfiles() registers the stations again.
        form.reset();
        prompt.clear();
        settings->deleteApplication();
        twoProfiles();
        const QString sheet = a + "/ZoneControl.xsl";
        writeAll(sheet, zoneSheet(c.body, c.namespaces, c.version));

        RecordingForm& f = start();
        const QString text = onlyBox();
        const QStringList lines = text.split("\r\n");
        // At least a heading, one refusal and the closing sentence. Just the first refusal is
        // compared, as one attempt may be reported in several lines.
        ASSERT_GE(lines.size(), 3) << text.toStdString();
        EXPECT_TEXT(lines.first(), "The configuration of the profile Mill A cannot be read:");
        EXPECT_TEXT(lines.at(1), sheet + " line 4, " + c.refusal);
        EXPECT_TEXT(lines.last(), "The zones have no names. " + Watched);
        // The message alone would not prove the refusal, so the disk is checked as well.
        EXPECT_FALSE(QFile::exists(stolen));

        // Only the zone names are missing: the installation is named.
        EXPECT_TEXT(f.windowTitle(), Stem + "Ashgrove Timber Mill  Portland, Oregon");
        EXPECT_EQ(entryCaptions(), (QStringList{"Mill A", "Mill B"}));
        EXPECT_TEXT(f.bvs()->GetZoneName(3), "");
        expectWatched(a);
    }
}

TEST_F(StartUpProblemsTest, ALongErrorListIsCutWithACount)
{
    twoProfiles();
    // A refused read of a file of its own for each zone.
    const QString sheet = a + "/ZoneControl.xsl";
    // concat() builds a separate path from each zone's ID, such as /nowhere/Rack0Card1Zone1, so
    // the number of refusals grows with the number of zones and each can be told apart.
    writeAll(sheet, zoneSheet("<xsl:template match=\"/\"><ZoneControl><xsl:for-each select=\"TarnConfig/Rack/Card/Zone\">"
                              "<xsl:copy-of select=\"document(concat('/nowhere/', @zoneID))\"/></xsl:for-each></ZoneControl></xsl:template>"));
    start();
    const QStringList lines = onlyBox().split("\r\n");
    // The heading, three reports, the count of the rest and the closing sentence make six lines,
    // whatever the number of zones.
    ASSERT_EQ(lines.size(), 6) << lines.join("|").toStdString();
    EXPECT_TEXT(lines[1], sheet + " line 4, element copy-of: Local file read for /nowhere/Rack0Card1Zone1 refused");
    EXPECT_TEXT(lines[2], sheet + " line 4, element copy-of: xsltLoadDocument: read rights for /nowhere/Rack0Card1Zone1 denied");
    EXPECT_TEXT(lines[3], sheet + " line 4, element copy-of: Local file read for /nowhere/Rack0Card1Zone2 refused");
    // Two reports for each zone of the station's racks, three of them shown.
    const QByteArray config = readAll(a + "/TarnConfig.xml");
    // The count is kept to the text between the first Rack tag and the last Rack end tag, because
    // the sheet selects zones under racks only. Zones named elsewhere in the file would make it
    // too high.
    const qsizetype racks = config.indexOf("<Rack");
    const int zones = int(config.mid(racks, config.lastIndexOf("</Rack>") - racks).count("<Zone zoneID="));
    // With 16 zones, for example, there would be 32 reports, and after the three shown the line
    // would say 29 more.
    EXPECT_TEXT(lines[4], QStringLiteral("\u2026 and %1 more").arg(zones * 2 - 3));
    EXPECT_TEXT(lines[5], "The zones have no names. " + Watched);
    expectWatched(a);
}

TEST_F(StartUpProblemsTest, StoredValuesThatCannotBeUsedGiveTheirDefaultsAndOneMessage)
{
    twoProfiles();
    setSetting("Settings", "MainWidth", "abc");
    // The values cover different kinds of fault: text, a number too high, one just below its
    // lowest value, words that are not True or False, a number far too low, and an empty text,
    // which counts as no number and not as a missing setting.
    setSetting("Settings", "MainHeight", "99999999");
    setSetting("Settings", "PrinterSize", "0");
    setSetting("Settings", "PrinterBold", "maybe");
    setSetting("Sounds", "Enabled", "on");
    setSetting("Settings", "CurrentEventsLeft", "-1e300");
    setSetting("Settings", "CurrentEventsHeight", "");
    RecordingForm& f = start();
    // The limits depend on the screen's resolution, so they are worked out here from MostPixels.
    // The upper one is rounded down and the lower one up, which keeps the whole numbers in the
    // message inside the range.
    const double highestY = std::floor(twips::fromPixels(MostPixels, twips::dpiY(&f)));
    const double lowestX = std::ceil(twips::fromPixels(-MostPixels - 1, twips::dpiX(&f)));
    // The text is compared whole, so the order of the seven entries counts as much as their
    // wording. QString::number() writes a double with six significant digits by default, and the
    // message must write its limits alike.
    EXPECT_TEXT(onlyBox(), "Some settings in " + settings->filePath() + " cannot be used as they stand:\r\n"
                                                                        "Settings / MainWidth = \"abc\" is not a number; 10110 is used.\r\n"
                                                                        "Settings / MainHeight = \"99999999\" is outside 0 to "
                    + QString::number(highestY) + "; 8400 is used.\r\n"
                                                  "Settings / PrinterSize = \"0\" is outside 1 to 32767; 8 is used.\r\n"
                                                  "Settings / PrinterBold = \"maybe\" is neither True nor False; False is used.\r\n"
                                                  "Sounds / Enabled = \"on\" is neither True nor False; False is used.\r\n"
                                                  "Settings / CurrentEventsLeft = \"-1e300\" is outside "
                    + QString::number(lowestX) + " to " + QString::number(std::floor(twips::fromPixels(MostPixels, twips::dpiX(&f)))) + "; 0 is used.\r\n"
                                                                                                                                        "Settings / CurrentEventsHeight = \"\" is not a number; 3000 is used.");

    // A window has whole pixels, so a size in twips may not come back exactly. At 96 dpi a pixel
    // is 15 twips and 10110 is just 674 pixels, but at 120 dpi it is 12 twips and 842.5 pixels
    // would be needed.
    const double pixel = twips::perPixel(twips::dpiY(&f));
    EXPECT_NEAR(twips::xFromPixels(f.width(), &f), 10110, pixel);
    EXPECT_NEAR(twips::yFromPixels(f.height(), &f), 8400, pixel);
    EXPECT_EQ(f.state().PrinterSize(), 8);
    EXPECT_FALSE(f.state().SoundsEnabled());
    EXPECT_TRUE(f.state().LivePrintEnabled()) << "the values after a bad one are read";
    EXPECT_TEXT(f.windowTitle(), Stem + "Ashgrove Timber Mill  Portland, Oregon");
    EXPECT_EQ(entryCaptions(), (QStringList{"Mill A", "Mill B"}));
    prompt.clear();
    expectWatched(a);
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();

    // Closing stores the size in use, so the next start is quiet.
    f.close();
    // The reference f is dead from here on; the next start() makes another window.
    form.reset();
    start();
    // The prompt was emptied before the window closed, so this one box comes from the second
    // start. Other settings are still reported in it, but MainWidth now holds a usable number.
    EXPECT_TRUE(prompt.shown.size() == 1 && !prompt.shown[0].text.contains("MainWidth")) << prompt.texts().join("|").toStdString();
}

TEST_F(StartUpProblemsTest, ManyBadSettingsAreCountedAfterTheFirstEight)
{
    // Eleven keys are spoiled, three more than the box lists. Their order here is the order in
    // which the box is expected to name them, which makes CurrentEventsLeft the eighth and last
    // one shown.
    for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight", "PrinterSize", "PrinterBold", "PrinterItalic",
                            "CurrentEventsLeft", "CurrentEventsTop", "CurrentEventsWidth", "CurrentEventsHeight"})
        setSetting("Settings", key, "x");
    start();
    const QStringList lines = onlyBox().split("\r\n");
    // A heading, eight entries and the count make ten lines.
    ASSERT_EQ(lines.size(), 10) << lines.join("|").toStdString();
    EXPECT_TEXT(lines[1], "Settings / MainLeft = \"x\" is not a number; 1000 is used.");
    EXPECT_TEXT(lines[8], "Settings / CurrentEventsLeft = \"x\" is not a number; 0 is used.");
    EXPECT_TEXT(lines[9], "\u2026 and 3 more");
}

TEST_F(StartUpProblemsTest, ASwitchToAStationWithABadConfigurationCompletesAndTheWatchGoesOn)
{
    twoProfiles(1);
    // Stored before the start, so that station b already has an event to show when the switch to
    // it is made.
    append(b, "05", 7);
    QByteArray bad = readAll(b + "/TarnConfig.xml");
    // Cuts the file off at the Console element, so the end tags of the elements still open are
    // lost as well.
    bad.truncate(bad.indexOf("<Console>"));
    writeAll(b + "/TarnConfig.xml", bad);
    RecordingForm& f = start();
    // Station b is already damaged, but a start on Mill A raises no box about a profile that is
    // not in use.
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join("|").toStdString();

    f.mnuConnections_Click(2);
    const QString text = onlyBox();
    // Only the start and the end are compared, which leaves the parser's own wording and line
    // numbers open.
    EXPECT_TRUE(text.startsWith("The configuration of the profile Mill B cannot be read:\r\n" + b + "/TarnConfig.xml line ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\nThe zones have no names. The title names no installation. " + Watched)) << text.toStdString();
    EXPECT_EQ(f.database().CurrentIndex, 2);
    // The switch must be stored as well as held in memory, even though the configuration could not
    // be read.
    EXPECT_TEXT(setting("CurrentConnection", "CurrentIndex"), "2");
    EXPECT_TEXT(f.windowTitle(), Stem + "  ");
    EXPECT_TEXT(f.findChild<QLabel*>("Label1")->text(), "Mill B");
    EXPECT_TRUE(f.toolbarButton(7)->isChecked());
    EXPECT_TEXT(lastRow().value(2), f.bvs()->GetEventDescription("05")) << "the list shows the new station";
    prompt.clear();
    expectWatched(b);
}

TEST_F(StartUpProblemsTest, AProfileIndexThatIsNoNumberDoesNotWait)
{
    twoProfiles();
    // Set after twoProfiles(), whose call of useProfile() chooses a profile of its own.
    setSetting("CurrentConnection", "CurrentIndex", "first");
    RecordingForm& f = start();
    ASSERT_EQ(prompt.shown.size(), 1) << prompt.texts().join("|").toStdString();
    EXPECT_FALSE(prompt.shown[0].modal);
    EXPECT_TRUE(prompt.shown[0].text.contains("is \"first\", which is not the number of a profile"));
    // An index of 0 stands for no profile in use, as profiles are numbered from 1.
    EXPECT_EQ(f.database().CurrentIndex, 0);
    EXPECT_EQ(entryCaptions(), QStringList{}) << "no profile in use lists none";
    // The events window is still created, although there is no station to fill it.
    EXPECT_NE(f.currentEvents(), nullptr);
}

} // namespace start_up_problems
