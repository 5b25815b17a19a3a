#include "shell/CommandLine.h"
#include "update/UpdateSettings.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace tarn {

QString programVersionText()
{
    return update::programVersionText();
}

CommandLine parseCommandLine(const QStringList& arguments, const QString& version)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tarnwick Remote watches up to six spark-detection installations over the network."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption settings(QStringList{QStringLiteral("settings")},
                                      QStringLiteral("Start with the settings file <file> (profiles, window positions, "
                                                     "printing and sound choices) instead of your own."),
                                      QStringLiteral("file"));
    parser.addOption(settings);

    CommandLine result;
    const QString program = arguments.isEmpty() ? QStringLiteral("tarnwick-remote") : QFileInfo(arguments.first()).fileName();
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Fail;
        result.text = program + QStringLiteral(": ") + parser.errorText() + QStringLiteral("\nTry '") + program
            + QStringLiteral(" --help' for more information.\n");
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::ShowHelp;
        result.text = parser.helpText();
        // Without an application object Qt cannot name the program.
        result.text.replace(QStringLiteral("<executable_name>"), program);
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.action = CommandLine::Action::ShowVersion;
        result.text = QStringLiteral("Tarnwick Remote ") + version + QLatin1Char('\n');
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Fail;
        result.text = program + QStringLiteral(": unexpected argument '") + parser.positionalArguments().first()
            + QStringLiteral("'\nTry '") + program + QStringLiteral(" --help' for more information.\n");
        return result;
    }
    if (parser.isSet(settings)) {
        const QString file = parser.value(settings);
        if (file.isEmpty() || QFileInfo(file).isDir()) {
            result.action = CommandLine::Action::Fail;
            result.text = program + QStringLiteral(": --settings needs a file, not '") + file + QStringLiteral("'\n");
            return result;
        }
        result.settingsFile = QFileInfo(file).absoluteFilePath();
    }
    return result;
}

} // namespace tarn
