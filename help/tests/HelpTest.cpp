// The help book: every topic the program's windows ask for has its page and
// place, every link of the book leads somewhere, and the viewer opens them.
#include "help/HelpTopics.h"
#include "help/frmHelp.h"
#include "platform/Failure.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace tarn::help;

namespace {

// Fixed when the tests are compiled, whereas the program folder is read from the environment at
// run time.
const QString SourceDir = QStringLiteral(TARN_SOURCE_DIR);

QString programFolder()
{
    return qEnvironmentVariable("TARN_BIN_DIR");
}

// A file that cannot be opened and an empty one both give an empty string, which the tests below
// take as a missing page.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The topic numbers the program's sources ask for: a window's HelpTopic
// constant or a direct showTopic(number).
QSet<int> topicsUsedInTheSources()
{
    // Captures the digits of, for example, "HelpTopic = 1048", "showTopic(1048" or
    // "ShowHelp(1048". A number handed over in a variable is not seen, only the literal where it
    // is defined, if that has one of these forms.
    static const QRegularExpression use(QStringLiteral(R"((?:HelpTopic\w*\s*=\s*|showTopic\(\s*|ShowHelp\(\s*)(\d+))"));
    QSet<int> found;
    QDirIterator it(SourceDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The extra 1 drops the slash after the source folder, so the "build" test looks at the
        // start of the relative path. Test folders are skipped because they ask for made-up
        // numbers: the 4711 further down would otherwise be demanded of the book.
        const QString relative = file.mid(SourceDir.size() + 1);
        if (relative.startsWith(QLatin1String("build")) || relative.contains(QLatin1String("/tests/")))
            continue;
        auto matches = use.globalMatch(readFile(file));
        while (matches.hasNext())
            found.insert(matches.next().captured(1).toInt());
    }
    return found;
}

} // namespace

TEST(HelpBook, EveryTopicTheWindowsUseHasItsPageAndPlace)
{
    const QSet<int> used = topicsUsedInTheSources();
    // The windows that have Help buttons today; a broken search would find none.
    for (int known : {1001, 1010, 1019, 1040, 1042, 1044, 1048, 1049, 1050, 1060, 1061, 2001, 2002})
        EXPECT_TRUE(used.contains(known)) << known;

    // The numbers of the table join those found in the sources, so an entry such as 1009 has its
    // page checked whether or not the search met it.
    QSet<int> wanted = used;
    for (const Topic& t : topics())
        wanted.insert(t.number);
    for (int number : wanted) {
        const Topic* topic = findTopic(number);
        // Must be an ASSERT, as the pointer is used just below.
        ASSERT_NE(topic, nullptr) << "no help page for topic " << number;
        // Both the pages in the source tree and the copies beside the program are read, so a page
        // that was not copied along fails here too.
        for (const QString& folder : {SourceDir + QStringLiteral("/resources/help"), programFolder() + QStringLiteral("/help")}) {
            const QString page = readFile(folder + QLatin1Char('/') + topic->page);
            ASSERT_FALSE(page.isEmpty()) << folder.toStdString() << "/" << topic->page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("id=\"%1\"").arg(topic->anchor))) << topic->page.toStdString() << " has no " << topic->anchor.toStdString();
        }
    }
}

TEST(HelpBook, EveryLinkLeadsToAPageAndPlaceOfTheBook)
{
    const QString folder = SourceDir + QStringLiteral("/resources/help");
    // The raw string needs the "re" delimiter because the pattern itself contains )" and would end
    // a plain one. Only links written with double quotes are found.
    static const QRegularExpression link(QStringLiteral(R"re(href="([^"]*)")re"));
    const QStringList pages = QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files);
    // Without a lower bound, a wrong folder would give an empty list and the loops would pass
    // without checking a page.
    ASSERT_GT(pages.size(), 10);
    // The contents page counts as reached from the start, since the viewer opens it without a
    // link.
    QSet<QString> reached{ContentsPage};
    for (const QString& name : pages) {
        const QString text = readFile(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(text.contains(QLatin1String("<title>"))) << name.toStdString();
        auto matches = link.globalMatch(text);
        while (matches.hasNext()) {
            const QString target = matches.next().captured(1);
            // A colon marks a target with a scheme, such as "https:" or "mailto:"; links within
            // the book are relative.
            EXPECT_FALSE(target.contains(QLatin1Char(':'))) << name.toStdString() << " links outside the book: " << target.toStdString();
            // "reports.html#topic-1044" splits into the file "reports.html" and the place
            // "topic-1044". A bare "#topic-1044" leaves the file empty, and the place is then
            // sought in the page that holds the link.
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            const QString place = target.section(QLatin1Char('#'), 1);
            const QString targetText = file.isEmpty() ? text : readFile(folder + QLatin1Char('/') + file);
            EXPECT_FALSE(targetText.isEmpty()) << name.toStdString() << " -> " << target.toStdString();
            if (!place.isEmpty()) {
                EXPECT_TRUE(targetText.contains(QStringLiteral("id=\"%1\"").arg(place))) << name.toStdString() << " -> " << target.toStdString();
            }
            if (!file.isEmpty())
                reached.insert(file);
        }
    }
    // No page is left out of the book.
    for (const QString& name : pages)
        EXPECT_TRUE(reached.contains(name)) << name.toStdString() << " is linked from no page";
}

TEST(HelpViewer, OpensTheContentsAndATopic)
{
    frmHelp viewer(programFolder());
    viewer.showTopic(1048);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(QFileInfo(viewer.currentSource().toLocalFile()).fileName(), QStringLiteral("zone-configuration.html"));
    EXPECT_EQ(viewer.currentSource().fragment(), QStringLiteral("topic-1048"));
    EXPECT_TRUE(viewer.browser()->toPlainText().contains(QStringLiteral("Zone Configuration")));

    viewer.showContents();
    EXPECT_EQ(QFileInfo(viewer.currentSource().toLocalFile()).fileName(), ContentsPage);
    EXPECT_TRUE(viewer.browser()->toPlainText().contains(QStringLiteral("Tarnwick Remote Help")));
    // The contents page was the second one opened, so one step back must return to the topic,
    // fragment included.
    viewer.browser()->backward();
    EXPECT_EQ(viewer.currentSource().fragment(), QStringLiteral("topic-1048"));
}

TEST(HelpViewer, AMissingBookOrTopicIsReportedToTheCaller)
{
    QTemporaryDir empty;
    // The temporary folder has no "help" in it, so even the contents page is missing.
    frmHelp viewer(empty.path());
    // Caught by hand instead of with EXPECT_THROW so that the number and the text of the failure
    // can be compared.
    try {
        viewer.showContents();
        FAIL() << "no failure";
    } catch (const tarn::Failure& f) {
        EXPECT_EQ(f.number(), tarn::err::FileNotFound);
        EXPECT_EQ(f.description(), QStringLiteral("File not found: ") + empty.path() + QStringLiteral("/help/index.html"));
    }
    EXPECT_FALSE(viewer.isVisible());
    // 2001 is in the table, so this failure comes from the missing page. The 4711 below is the
    // other case: the book is there, but the lookup finds no topic.
    EXPECT_THROW(viewer.showTopic(2001), tarn::Failure);

    frmHelp book(programFolder());
    EXPECT_THROW(book.showTopic(4711), tarn::Failure);
    EXPECT_FALSE(book.isVisible());
}
