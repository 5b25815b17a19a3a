// The program's command line: --help, --version, --settings FILE.
#include "shell/CommandLine.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tarn::CommandLine;
using tarn::parseCommandLine;

namespace {

TEST(CommandLine, HelpVersionAndSettingsFile)
{
    // The first element is the program's own name or path and not an argument. A list that holds
    // nothing else therefore gives Run with an empty settingsFile.
    const CommandLine plain = parseCommandLine({"/usr/bin/tarnwick-remote"}, "1.0.0");
    EXPECT_EQ(plain.action, CommandLine::Action::Run);
    EXPECT_EQ(plain.settingsFile, QString());

    const CommandLine help = parseCommandLine({"tarnwick-remote", "--help"}, "1.0.0");
    EXPECT_EQ(help.action, CommandLine::Action::ShowHelp);
    EXPECT_TRUE(help.text.contains("--settings <file>")) << help.text.toStdString();
    EXPECT_TRUE(help.text.contains("--version")) << help.text.toStdString();

    // The version number comes from the caller: the "1.0.4" passed in here turns up in the text,
    // which brings its own line break at the end.
    const CommandLine version = parseCommandLine({"tarnwick-remote", "--version"}, "1.0.4");
    EXPECT_EQ(version.action, CommandLine::Action::ShowVersion);
    EXPECT_EQ(version.text, "Tarnwick Remote 1.0.4\n");
    EXPECT_EQ(parseCommandLine({"tarnwick-remote", "-v"}, "1.0.4").action, CommandLine::Action::ShowVersion);

    // A relative file is taken from the folder the program was started in.
    const CommandLine settings = parseCommandLine({"tarnwick-remote", "--settings", "ops/anna.ini"}, "1.0.0");
    EXPECT_EQ(settings.action, CommandLine::Action::Run);
    EXPECT_EQ(settings.settingsFile, QDir::current().absoluteFilePath("ops/anna.ini"));
    // The value may also be joined to the option with "=". A path that is already absolute comes
    // back unchanged.
    EXPECT_EQ(parseCommandLine({"tarnwick-remote", "--settings=/srv/ops/bob.ini"}, "1.0.0").settingsFile,
              "/srv/ops/bob.ini");
}

TEST(CommandLine, MistakesAreNamedWithAPointerToHelp)
{
    // The folder exists until the test ends, so the last case passes the path of a real folder
    // where a file is wanted.
    QTemporaryDir dir;
    struct Case {
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"tarnwick-remote", "--settings"}, "Missing value after '--settings'"},
        {{"tarnwick-remote", "--bogus"}, "Unknown option 'bogus'"},
        {{"tarnwick-remote", "stray.ini"}, "unexpected argument 'stray.ini'"},
        {{"tarnwick-remote", "--settings", dir.path()}, "--settings needs a file"},
    };
    for (const Case& c : cases) {
        const CommandLine result = parseCommandLine(c.arguments, "1.0.0");
        EXPECT_EQ(result.action, CommandLine::Action::Fail) << c.says;
        // Only a part of the message is compared, because the text also carries the program's name
        // in front, as the next check shows.
        EXPECT_TRUE(result.text.contains(QString::fromLatin1(c.says))) << result.text.toStdString();
        EXPECT_TRUE(result.text.startsWith("tarnwick-remote: ")) << result.text.toStdString();
    }
}

} // namespace
