/*
 * Exercises transformFiles(), topLevelNodeText() and the XmlDocument/XmlNode pair against real
 * files and literal XML. The file-based tests write a configuration and a style sheet into a
 * temporary directory, run them, and either parse the returned text as an XmlDocument or examine
 * the Failure that is thrown. Expected messages contain line numbers, so the exact line breaks in
 * the fixture's helper texts are part of what is tested. The XmlDocument tests need no files: they
 * parse a string, pick nodes by XPath, and check reading, changing and the use of absent nodes.
 */
#include "config/ConfigDocument.h"
#include "config/TextScrambler.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace tarn;
using namespace tarn::config;

namespace {

constexpr const char* Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Runs `call` with the process's standard error sent to a file and returns
// what was written there.
QByteArray stderrOf(const std::function<void()>& call)
{
    // Flushes first so that text still buffered goes to the real standard error and is not taken
    // for output of `call`.
    std::fflush(stderr);
    // Must be a writable array: mkstemp replaces the X's in place, and the resulting name is
    // needed again to read and unlink the file.
    char name[] = "/tmp/tarn-stderr-XXXXXX";
    const int file = mkstemp(name);
    // Keeps a second descriptor on the original standard error; without it there would be nothing
    // to restore after descriptor 2 is pointed at the file.
    const int saved = dup(2);
    dup2(file, 2);
    // Exceptions end here so that descriptor 2 is restored in any case. A caller that cares about
    // a Failure has to catch it inside `call`.
    try {
        call();
    } catch (...) {
    }
    // Pushes out what `call` left in the buffer while descriptor 2 still leads to the file; after
    // the dup2 below it would reach the real standard error instead.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Opens the file anew by name, because the offset of `file` stands at the end of what was
    // written, while a new descriptor reads from the start.
    QFile captured(QString::fromLatin1(name));
    captured.open(QIODevice::ReadOnly);
    const QByteArray text = captured.readAll();
    close(file);
    unlink(name);
    return text;
}

// googletest builds a new fixture object for each test, so each one gets its own directory, which
// QTemporaryDir removes with its contents when the fixture is destroyed.
class ConfigFiles : public ::testing::Test {
protected:
    // Writes `content` under `name` and returns the full path. WriteOnly truncates, so a second
    // call with the same name replaces the file, and the QFile destructor closes it before the
    // caller uses the path. EXPECT_TRUE is used since the ASSERT macros cannot stand in a function
    // that returns a value.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Gives a file with three top-level nodes: the declaration, a comment and TarnConfig. Names
    // are stored scrambled and inserted without escaping, which works because the scrambled form
    // of these texts has no markup characters: '&' 0x26 + 0x21 = 0x47, xor 0x0F = 0x48 'H'.
    QString writeConfig()
    {
        return write(QStringLiteral("TarnConfig.xml"),
                     QByteArray(Declaration) + "<!--Ashgrove Timber Mill+Portland, Oregon-->\n"
                                               "<TarnConfig>\n  <Zone zoneID=\"Rack0Card1Zone1\"><Name>"
                         + scramble(QStringLiteral("Sander System")).toUtf8()
                         + "</Name></Zone>\n  <Zone zoneID=\"Rack0Card1Zone2\"><Name>" + scramble(QStringLiteral("Chipper & Hog")).toUtf8()
                         + "</Name></Zone>\n</TarnConfig>\n");
    }
    static QByteArray sheet(const QByteArray& body, const QByteArray& extraNamespaces = QByteArray())
    {
        return QByteArray(Declaration)
            + "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" " + extraNamespaces + ">\n"
            + "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>\n" + body + "\n</xsl:stylesheet>\n";
    }
    // Passes when transforming a valid configuration with `xsl` throws a Failure that has a number
    // and a text; which number and text is left open. A returned result counts as a test failure
    // and is printed.
    void expectRefused(const QString& xsl)
    {
        const QString xml = writeConfig();
        try {
            const QString out = transformFiles(xml, xsl);
            ADD_FAILURE() << "transformed: " << qPrintable(out);
        } catch (const Failure& f) {
            EXPECT_NE(f.number(), 0);
            EXPECT_FALSE(f.description().isEmpty());
        }
    }

    // A path without blanks, so that document() could name the file if it
    // were allowed to.
    QTemporaryDir tmp{QDir::tempPath() + QStringLiteral("/tarn-config-XXXXXX")};
    // Has to be declared after `tmp`, since members are initialised in order of declaration and
    // this one takes its path from it.
    QDir dir{tmp.path()};
};

} // namespace

// Scrambled names must go through the transformation as plain character data: they are unscrambled
// only after the resulting view has been parsed again.
TEST_F(ConfigFiles, TransformProducesTheViewAndKeepsScrambledText)
{
    const QString xml = writeConfig();
    const QString xsl = write(QStringLiteral("ZoneList.xsl"), sheet("<xsl:template match=\"/\"><ZoneList><xsl:for-each select=\"TarnConfig/Zone\">"
                                                                    "<Zone zoneID=\"{@zoneID}\"><Description><xsl:value-of select=\"Name\"/></Description></Zone>"
                                                                    "</xsl:for-each></ZoneList></xsl:template>"));
    const QString view = transformFiles(xml, xsl);
    const XmlDocument doc(view);
    // ASSERT stops the test here and at the size check, because the indexing further down would
    // run past the end of an empty list.
    ASSERT_FALSE(doc.isEmpty()) << qPrintable(view);
    const auto zones = doc.selectNodes(QStringLiteral("ZoneList/Zone"));
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].attributes().at(0).text(), QStringLiteral("Rack0Card1Zone1"));
    // The name is read once through its text node and once, for the second zone, through the
    // element; both ways must give the same kind of text.
    EXPECT_EQ(unscramble(zones[0].selectSingleNode(QStringLiteral("Description/text()")).text()), QStringLiteral("Sander System"));
    EXPECT_EQ(unscramble(zones[1].selectSingleNode(QStringLiteral("Description")).text()), QStringLiteral("Chipper & Hog"));
}

// Uses the same two paths for both runs and changes only the sheet's content, so a compiled sheet
// remembered by path would still give A the second time.
TEST_F(ConfigFiles, NothingIsCachedBetweenTransformations)
{
    const QString xml = writeConfig();
    const QString xsl = write(QStringLiteral("a.xsl"), sheet("<xsl:template match=\"/\"><A/></xsl:template>"));
    EXPECT_TRUE(transformFiles(xml, xsl).contains(QStringLiteral("<A/>")));
    write(QStringLiteral("a.xsl"), sheet("<xsl:template match=\"/\"><B/></xsl:template>"));
    EXPECT_TRUE(transformFiles(xml, xsl).contains(QStringLiteral("<B/>")));
}

TEST_F(ConfigFiles, StyleSheetCannotReadOtherFiles)
{
    write(QStringLiteral("secret.xml"), "<secret>s3cr3t</secret>");
    // Three ways to name a file: an absolute path outside the directory, a name relative to the
    // style sheet, and an absolute path beside it. The last two point at a file that exists, so
    // the failure cannot come from its absence.
    for (const QByteArray& target : {QByteArray("/etc/passwd"), QByteArray("secret.xml"),
                                     QFile::encodeName(dir.filePath(QStringLiteral("secret.xml")))}) {
        const QString xsl = write(QStringLiteral("read.xsl"), sheet("<xsl:template match=\"/\"><Out><xsl:copy-of select=\"document('" + target + "')\"/></Out></xsl:template>"));
        const QString xml = writeConfig();
        QString out;
        try {
            // libxslt itself goes on after a refused document() call, so the refusal has to be
            // turned into a Failure instead of a view with a gap in it.
            out = transformFiles(xml, xsl);
            ADD_FAILURE() << "document(" << target.constData() << ") was allowed";
        } catch (const Failure& f) {
            EXPECT_TRUE(f.description().contains(QStringLiteral("denied"))) << qPrintable(f.description());
        }
        // `out` stays empty when the call throws; these checks matter when it returned, and then
        // tell whether file content reached the result.
        EXPECT_FALSE(out.contains(QStringLiteral("s3cr3t")));
        EXPECT_FALSE(out.contains(QStringLiteral("root:")));
    }
}

TEST_F(ConfigFiles, StyleSheetCannotIncludeOtherSheets)
{
    // The target is present and valid, so that inclusion has no missing or malformed sheet to fail
    // on.
    write(QStringLiteral("other.xsl"), sheet("<xsl:template match=\"/\"><Other/></xsl:template>"));
    expectRefused(write(QStringLiteral("inc.xsl"), sheet("<xsl:include href=\"other.xsl\"/>")));
    expectRefused(write(QStringLiteral("imp.xsl"), sheet("<xsl:import href=\"other.xsl\"/>")));
}

TEST_F(ConfigFiles, StyleSheetCannotWriteFiles)
{
    const QString target = dir.filePath(QStringLiteral("written.xml"));
    const QByteArray href = QFile::encodeName(target);
    // exsl:document is an extension element in a 1.0 sheet, while xsl:document below needs version
    // 1.1. They fail in different ways, the first as an unknown extension and the second at the
    // write check, so both are tried.
    expectRefused(write(QStringLiteral("exsl.xsl"), sheet("<xsl:template match=\"/\"><exsl:document href=\"" + href + "\"><Stolen/></exsl:document><Out/></xsl:template>", "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\"")));
    EXPECT_FALSE(QFile::exists(target));
    const QByteArray v11 = QByteArray(Declaration)
        + "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:template match=\"/\"><xsl:document href=\""
        + href + "\"><Stolen/></xsl:document><Out/></xsl:template>"
                 "</xsl:stylesheet>";
    expectRefused(write(QStringLiteral("doc11.xsl"), v11));
    EXPECT_FALSE(QFile::exists(target));
    // The directory `sub` does not exist. The check is on the directory and not just the file,
    // because a refused write must not leave a newly made directory behind either.
    const QByteArray newDir = QFile::encodeName(dir.filePath(QStringLiteral("sub/written.xml")));
    expectRefused(write(QStringLiteral("mkdir.xsl"), sheet("<xsl:template match=\"/\"><exsl:document href=\"" + newDir + "\"><Stolen/></exsl:document></xsl:template>", "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\"")));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("sub"))).exists());
}

TEST_F(ConfigFiles, BrokenFilesFailWithTheLibraryNumberAndNothingOnStderr)
{
    const QString good = writeConfig();
    const QString goodSheet = write(QStringLiteral("ok.xsl"), sheet("<xsl:template match=\"/\"><A/></xsl:template>"));
    // The first two cases spoil the configuration (malformed, then never written), the next three
    // the style sheet (not XML, bad XPath, wrong root element), and the last stops a valid sheet
    // while it runs.
    const struct {
        QString xml;
        QString xsl;
    } cases[] = {
        {write(QStringLiteral("broken.xml"), "<TarnConfig><Zone></TarnConfig>"), goodSheet},
        {dir.filePath(QStringLiteral("missing.xml")), goodSheet},
        {good, write(QStringLiteral("notxml.xsl"), "this is no style sheet")},
        {good, write(QStringLiteral("badxsl.xsl"), sheet("<xsl:template match=\"/\"><xsl:value-of select=\"((\"/></xsl:template>"))},
        {good, write(QStringLiteral("notsheet.xsl"), "<Root/>")},
        {good, write(QStringLiteral("halt.xsl"), sheet("<xsl:template match=\"/\"><xsl:message terminate=\"yes\">stop</xsl:message></xsl:template>"))},
    };
    for (const auto& c : cases) {
        // The Failure is caught inside the lambda because stderrOf() swallows whatever leaves it,
        // and the number and text could not be checked afterwards.
        const QByteArray printed = stderrOf([&] {
            try {
                transformFiles(c.xml, c.xsl);
                ADD_FAILURE() << qPrintable(c.xml) << " + " << qPrintable(c.xsl) << " transformed";
            } catch (const Failure& f) {
                EXPECT_GT(f.number(), 0) << qPrintable(c.xsl);
                EXPECT_FALSE(f.description().isEmpty());
            }
        });
        // The libraries print errors to standard error by default, so any text here means a report
        // went past the capture.
        EXPECT_TRUE(printed.isEmpty()) << printed.constData();
    }
}

TEST_F(ConfigFiles, AFailureNamesTheFileAndLine)
{
    const QString broken = write(QStringLiteral("broken.xml"), "<?xml version=\"1.0\"?>\n<TarnConfig>\n<Zone>\n</TarnConfig>\n");
    const QString goodSheet = write(QStringLiteral("ok.xsl"), sheet("<xsl:template match=\"/\"><A/></xsl:template>"));
    const QString target = dir.filePath(QStringLiteral("written.xml"));
    const struct {
        QString xml, xsl;
        QString expected; // the description's first line
    } cases[] = {
        {broken, goodSheet, broken + " line 4: Opening and ending tag mismatch: Zone line 3 and TarnConfig"},
        {writeConfig(), write(QStringLiteral("notxml.xsl"), "this is no style sheet"),
         dir.filePath(QStringLiteral("notxml.xsl")) + " line 1: Start tag expected, '<' not found"},
        {writeConfig(), write(QStringLiteral("write.xsl"), QByteArray(Declaration) + "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                                                                                     "<xsl:template match=\"/\">\n<xsl:document href=\""
                                  + QFile::encodeName(target) + "\"><Stolen/></xsl:document></xsl:template></xsl:stylesheet>"),
         dir.filePath(QStringLiteral("write.xsl")) + " line 4, element document: File write for " + target + " refused"},
        {writeConfig(), write(QStringLiteral("exsl.xsl"), sheet("<xsl:template match=\"/\"><exsl:document href=\"" + QFile::encodeName(target) + "\"><Stolen/></exsl:document></xsl:template>", "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\"")),
         dir.filePath(QStringLiteral("exsl.xsl")) + " line 4, element document: xsltApplySequenceConstructor: failed to find extension document"},
        {writeConfig(), dir.filePath(QStringLiteral("gone.xsl")), "The file " + dir.filePath(QStringLiteral("gone.xsl")) + " cannot be read"},
    };
    for (const auto& c : cases) {
        try {
            transformFiles(c.xml, c.xsl);
            ADD_FAILURE() << qPrintable(c.xsl) << " transformed";
        } catch (const Failure& f) {
            // Compares only the first line, as further reports may follow it. The conversion to
            // std::string makes googletest print readable text on a mismatch.
            EXPECT_EQ(f.description().section(QLatin1Char('\n'), 0, 0).toStdString(), c.expected.toStdString());
        }
    }
    EXPECT_FALSE(QFile::exists(target));
    try {
        topLevelNodeText(broken, 1);
        ADD_FAILURE() << "parsed";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), 76);
        EXPECT_EQ(f.description(), broken + " line 4: Opening and ending tag mismatch: Zone line 3 and TarnConfig\n" + broken + " line 5: Premature end of data in tag TarnConfig line 2");
    }
}

TEST_F(ConfigFiles, ManyErrorsAreCountedNotListed)
{
    // One refused read per zone, and a few different faults after them.
    QByteArray zones;
    // Each zone gets a different ID, so each document() call below asks for a different path and
    // no two reports have the same text.
    for (int i = 1; i <= 96; ++i)
        zones += "<Zone zoneID=\"Rack0Card1Zone" + QByteArray::number(i) + "\"/>";
    const QString xml = write(QStringLiteral("many.xml"), QByteArray(Declaration) + "<TarnConfig>" + zones + "</TarnConfig>");
    const QString xsl = write(QStringLiteral("each.xsl"), sheet("<xsl:template match=\"/\"><Out><xsl:for-each select=\"TarnConfig/Zone\">"
                                                                "<xsl:copy-of select=\"document(concat('/etc/z', @zoneID))\"/>"
                                                                "</xsl:for-each></Out></xsl:template>"));
    try {
        transformFiles(xml, xsl);
        ADD_FAILURE() << "transformed";
    } catch (const Failure& f) {
        const QStringList lines = f.description().split(QLatin1Char('\n'));
        // Three reports are written out and one line counts the rest.
        ASSERT_EQ(lines.size(), 4) << qPrintable(f.description());
        EXPECT_EQ(lines[0], xsl + " line 4, element copy-of: Local file read for /etc/zRack0Card1Zone1 refused");
        EXPECT_EQ(lines[1], xsl + " line 4, element copy-of: xsltLoadDocument: read rights for /etc/zRack0Card1Zone1 denied");
        EXPECT_EQ(lines[2], xsl + " line 4, element copy-of: Local file read for /etc/zRack0Card1Zone2 refused");
        // Each refused read makes two reports, "refused" and "denied", so 96 zones give 192; less
        // the three shown, 189 remain.
        EXPECT_EQ(lines[3], QStringLiteral("\u2026 and %1 more").arg(96 * 2 - 3));
    }
    // The same fault again and again is named once, with its count.
    const QString same = write(QStringLiteral("same.xsl"), sheet("<xsl:template match=\"/\"><Out><xsl:for-each select=\"TarnConfig/Zone\">"
                                                                 "<xsl:copy-of select=\"document('/etc/passwd')\"/>"
                                                                 "</xsl:for-each></Out></xsl:template>"));
    try {
        transformFiles(xml, same);
        ADD_FAILURE() << "transformed";
    } catch (const Failure& f) {
        // The two texts arrive in turn, not in a row, yet each is merged into one entry with a
        // count of 96. Two entries stay below the limit of three, so no line with a remainder
        // follows.
        EXPECT_EQ(f.description(), same + " line 4, element copy-of: Local file read for /etc/passwd refused (96 times)\n" + same + " line 4, element copy-of: xsltLoadDocument: read rights for /etc/passwd denied (96 times)");
    }
}

TEST_F(ConfigFiles, TopLevelNodesCountTheDeclaration)
{
    const QString withDeclaration = writeConfig();
    EXPECT_EQ(topLevelNodeText(withDeclaration, 1), QStringLiteral("Ashgrove Timber Mill+Portland, Oregon"));
    // The declaration counts as node 0, and its text is what stands between "<?xml" and "?>". This
    // moves the comment to index 1 and TarnConfig to index 2.
    EXPECT_EQ(topLevelNodeText(withDeclaration, 0), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\""));
    EXPECT_TRUE(topLevelNodeText(withDeclaration, 2).contains(scramble(QStringLiteral("Sander System"))));

    // Without a declaration the comment is the first node; text is as stored.
    const QString plain = write(QStringLiteral("plain.xml"),
                                QStringLiteral("<!-- Jinhai Board Works+Shenzhen, China -->\n<TarnConfig/>").toUtf8());
    EXPECT_EQ(topLevelNodeText(plain, 0), QStringLiteral(" Jinhai Board Works+Shenzhen, China "));
    // An existing node without content gives an empty text, in contrast to an index outside the
    // range, which fails.
    EXPECT_EQ(topLevelNodeText(plain, 1), QString());

    // The file has nodes 0 to 2, so 3 is the first index past the end; -1 covers the lower side.
    for (const int outside : {3, 99, -1}) {
        try {
            topLevelNodeText(withDeclaration, outside);
            ADD_FAILURE() << outside;
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), 91);
        }
    }
    // A file that cannot be read is a Failure as well, not an empty text.
    EXPECT_THROW(topLevelNodeText(dir.filePath(QStringLiteral("none.xml")), 1), Failure);
}

TEST(XmlDocument, EmptyAndUnparsableTextsGiveAnEmptyDocument)
{
    // Null, blank, wrongly nested and plain text: the constructor throws for none of them, so
    // callers have to ask isEmpty().
    for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral("<a><b></a>"), QStringLiteral("not xml")}) {
        const XmlDocument doc(text);
        EXPECT_TRUE(doc.isEmpty());
        EXPECT_TRUE(doc.selectNodes(QStringLiteral("ZoneControl/Cards/Card/Zones/Zone")).empty());
        EXPECT_TRUE(doc.selectSingleNode(QStringLiteral("//Relay1")).isNull());
        // A malformed path is an error even when there is nothing to search, so it is not hidden
        // by an empty document.
        EXPECT_THROW(doc.selectNodes(QStringLiteral("ZoneControl[")), Failure);
    }
}

TEST(XmlDocument, UsingAnAbsentNodeIsObjectNotSet)
{
    const XmlDocument doc(QStringLiteral("<a/>"));
    // Finding nothing is not a failure in itself: the result is a null node, and only using it
    // throws.
    const XmlNode absent = doc.selectSingleNode(QStringLiteral("a/b"));
    ASSERT_TRUE(absent.isNull());
    // Each use stands in its own lambda so that the loop can check them separately; in one block
    // the first throw would skip the others.
    const std::vector<std::function<void()>> uses = {
        [&] { absent.text(); },
        [&] { absent.name(); },
        [&] { absent.childNodes(); },
        [&] { absent.firstChild(); },
        [&] { absent.attributes(); },
        [&] { absent.attribute(QStringLiteral("x")); },
        [&] { absent.selectNodes(QStringLiteral("x")); },
        [&] { absent.selectSingleNode(QStringLiteral("x")); },
    };
    for (const auto& use : uses) {
        try {
            use();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), 91);
            EXPECT_EQ(f.description(), QStringLiteral("Object variable or With block variable not set"));
        }
    }
}

TEST(XmlDocument, NavigationAndPathsOnAView)
{
    // Declared UTF-16 as a transformation's text says; the text is decoded already.
    const XmlDocument doc(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
        "<ConsoleControl>\n  <RelaySection>\n"
        "    <Relay1>\n      <RelayAutoTestingSchedule><Sun>T</Sun><Mon>F</Mon></RelayAutoTestingSchedule>\n"
        "      <MappedZones><Zone zoneID=\"Rack0Card1Zone2\" other=\"x\"/></MappedZones>\n    </Relay1>\n"
        "    <Relay2><OnTime>06:00<!--c--></OnTime><Name>\u4E2D\u6587 &amp; more</Name><Blank> </Blank></Relay2>\n"
        "  </RelaySection>\n</ConsoleControl>"));
    ASSERT_FALSE(doc.isEmpty());
    const XmlNode schedule = doc.selectSingleNode(QStringLiteral("//Relay1/RelayAutoTestingSchedule"));
    const auto days = schedule.childNodes();
    // Exactly the two elements Sun and Mon, which the view writes without blanks between them.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[1].name(), QStringLiteral("Mon"));
    EXPECT_EQ(days[1].firstChild().name(), QStringLiteral("#text"));
    EXPECT_EQ(days[1].firstChild().text(), QStringLiteral("F"));

    // Blank text between elements is not a node.
    const XmlNode relay1 = doc.selectSingleNode(QStringLiteral("ConsoleControl/RelaySection/Relay1"));
    // The line breaks and indentation around the two child elements would otherwise appear as
    // further children and make firstChild() a text node.
    EXPECT_EQ(relay1.childNodes().size(), 2u);
    EXPECT_EQ(relay1.firstChild().name(), QStringLiteral("RelayAutoTestingSchedule"));

    const auto mapped = relay1.selectNodes(QStringLiteral("MappedZones/Zone"));
    ASSERT_EQ(mapped.size(), 1u);
    const auto attrs = mapped[0].attributes();
    // Attributes come in the order they are written, which the access by index relies on.
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].name(), QStringLiteral("zoneID"));
    EXPECT_EQ(attrs[0].text(), QStringLiteral("Rack0Card1Zone2"));
    EXPECT_EQ(mapped[0].attribute(QStringLiteral("other")).text(), QStringLiteral("x"));
    // A missing attribute is a null node, like an XPath without a match, and does not throw by
    // itself.
    EXPECT_TRUE(mapped[0].attribute(QStringLiteral("missing")).isNull());
    EXPECT_EQ(doc.selectSingleNode(QStringLiteral("//Zone/@zoneID")).text(), QStringLiteral("Rack0Card1Zone2"));

    const XmlNode relay2 = doc.selectSingleNode(QStringLiteral("//Relay2"));
    EXPECT_EQ(relay2.selectSingleNode(QStringLiteral("Name")).text(), QStringLiteral("\u4E2D\u6587 & more"));
    // The text "06:00" and the comment after it: comments count as child nodes, though
    // childElements() leaves them out.
    EXPECT_EQ(relay2.selectSingleNode(QStringLiteral("OnTime")).childNodes().size(), 2u);
    EXPECT_EQ(relay2.childElements().size(), 3u);
    // A value of one blank is a value, not formatting.
    EXPECT_EQ(relay2.selectSingleNode(QStringLiteral("Blank/text()")).text(), QStringLiteral(" "));
    EXPECT_EQ(doc.selectNodes(QStringLiteral("//Relay1 | //Relay2")).size(), 2u);
    // A valid expression, but its value is a number and not a set of nodes, so it fails rather
    // than giving an empty list.
    EXPECT_THROW(doc.selectNodes(QStringLiteral("count(//Zone)")), Failure);
}

TEST(XmlDocument, ScrambledTextSurvivesXml)
{
    QString plain;
    // Covers printable ASCII. The top of the range leaves ASCII when scrambled: '~' 0x7E + 0x21 =
    // 0x9F, xor 0x0F = 0x90, a control code that XML 1.0 still permits as a character.
    for (int code = 0x20; code < 0x7F; ++code)
        plain.append(QChar(code));
    const XmlDocument doc(QStringLiteral("<v>") + scramble(plain).toHtmlEscaped() + QStringLiteral("</v>"));
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_EQ(unscramble(doc.selectSingleNode(QStringLiteral("v/text()")).text()), plain);
}

TEST(XmlDocument, ChangesToAParsedView)
{
    const XmlDocument doc(QStringLiteral(
        "<ConsoleControl><RelaySection><Relay1><RelayAutoTestingSchedule><Sun>a</Sun><Mon/></RelayAutoTestingSchedule>"
        "<MappedZones><Zone zoneID=\"Rack0Card1Zone1\"/></MappedZones></Relay1><Relay2/></RelaySection></ConsoleControl>"));
    XmlNode relay1 = doc.selectSingleNode(QStringLiteral("//Relay1"));
    // Nodes refer to the document's own tree and not to a copy, so a change made through `relay1`
    // shows up in the next query on `doc`.
    relay1.removeChild(relay1.selectSingleNode(QStringLiteral("MappedZones")));
    EXPECT_TRUE(doc.selectSingleNode(QStringLiteral("//Relay1/MappedZones")).isNull());
    const XmlNode added = relay1.appendElement(QStringLiteral("MappedZones"));
    EXPECT_EQ(added.childNodes().size(), 0u);
    EXPECT_EQ(doc.selectNodes(QStringLiteral("//Relay1/MappedZones")).size(), 1u);
    // appendElement() puts the new element last, behind the schedule that is still there.
    EXPECT_EQ(relay1.childNodes().back().name(), QStringLiteral("MappedZones"));

    // A text node keeps the text as given, an element gets it as its only content.
    doc.selectSingleNode(QStringLiteral("//Sun")).firstChild().setText(QStringLiteral("<&>"));
    // The characters are stored as data and not parsed as markup, so they come back unchanged and
    // unescaped.
    EXPECT_EQ(doc.selectSingleNode(QStringLiteral("//Sun/text()")).text(), QStringLiteral("<&>"));
    doc.selectSingleNode(QStringLiteral("//Mon")).setText(QStringLiteral("x&y"));
    // Mon was empty, so setText() on the element has to create the text node that this path finds.
    EXPECT_EQ(doc.selectSingleNode(QStringLiteral("//Mon/text()")).text(), QStringLiteral("x&y"));

    // Absent nodes and strangers fail.
    XmlNode relay2 = doc.selectSingleNode(QStringLiteral("//Relay2"));
    // The child is a null node here, and in the next line a real node whose parent is Relay1;
    // removeChild() accepts only a child of the node it is called on.
    EXPECT_THROW(relay2.removeChild(relay2.selectSingleNode(QStringLiteral("MappedZones"))), Failure);
    EXPECT_THROW(relay2.removeChild(relay1.firstChild()), Failure);
    EXPECT_THROW(doc.selectSingleNode(QStringLiteral("//Tue")).firstChild(), Failure);
    // Relay2 has no children, so there is no text node to write to; setting a text through the
    // missing child must not create one.
    EXPECT_THROW(doc.selectSingleNode(QStringLiteral("//Relay2")).firstChild().setText(QString()), Failure);
}
