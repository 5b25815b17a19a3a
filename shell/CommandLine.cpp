#include "shell/CommandLine.h"
#include "update/UpdateSettings.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QFileInfo>

namespace tarn {

QString programVersionText()
{
    // The qualifier is needed: without it the function would call itself.
    return update::programVersionText();
}

// Given "prog -platform offscreen --settings a.ini" it returns "prog --settings a.ini": "platform"
// takes "offscreen" with it, while "--settings" is in neither list and stays, as does the plain
// word after it. The order of what is kept does not change.
QStringList withoutToolkitOptions(const QStringList& arguments)
{
    // Options of QGuiApplication and QApplication: those followed by a value,
    // then those without one. Each may be written with one or two dashes, and
    // a value also after "=".
    static const QStringList withValue = {
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("display"),
        QStringLiteral("geometry"), QStringLiteral("title"), QStringLiteral("name"), QStringLiteral("visual"),
        QStringLiteral("ncols"), QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("qdevicepixelratio")};
    static const QStringList withoutValue = {QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"),
                                             QStringLiteral("cmap"), QStringLiteral("widgetcount"),
                                             QStringLiteral("testability"), QStringLiteral("qmljsdebugger")};
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (i == 0 || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("--")) {
            kept << a;
            // After "--" everything is positional, so the rest is copied untouched even where it
            // looks like a toolkit option.
            if (a == QLatin1String("--") && i > 0) {
                kept << arguments.mid(i + 1);
                break;
            }
            continue;
        }
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueAttached = equals >= 0;
        if (valueAttached)
            name.truncate(equals);
        if (name.startsWith(QLatin1String("qmljsdebugger")))
            continue;
        if (withoutValue.contains(name))
            continue;
        if (withValue.contains(name)) {
            // With "-style=fusion" the value is in the same argument and nothing more is skipped.
            // If the option comes last without its value, the index just passes the end and the
            // loop stops.
            if (!valueAttached)
                ++i; // its value
            continue;
        }
        kept << a;
    }
    return kept;
}

CommandLine parseCommandLine(const QStringList& arguments, const QString& version)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tarnwick Remote watches up to six spark-detection installations over the network."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption settings(QStringList{QStringLiteral("settings")},
                                      QCoreApplication::translate("tarn::CommandLine", "Start with the settings file <file> (profiles, window positions, "
                                                                                       "printing and sound choices) instead of your own."),
                                      QStringLiteral("file"));
    parser.addOption(settings);

    CommandLine result;
    const QString program = arguments.isEmpty() ? QStringLiteral("tarnwick-remote") : QFileInfo(arguments.first()).fileName();
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Fail;
        result.text = program + QCoreApplication::translate("tarn::CommandLine", ": ") + parser.errorText() + QCoreApplication::translate("tarn::CommandLine", "\nTry '") + program
            + QCoreApplication::translate("tarn::CommandLine", " --help' for more information.\n");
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
        result.text = program + QCoreApplication::translate("tarn::CommandLine", ": unexpected argument '") + parser.positionalArguments().first()
            + QCoreApplication::translate("tarn::CommandLine", "'\nTry '") + program + QCoreApplication::translate("tarn::CommandLine", " --help' for more information.\n");
        return result;
    }
    if (parser.isSet(settings)) {
        const QString file = parser.value(settings);
        if (file.isEmpty() || QFileInfo(file).isDir()) {
            result.action = CommandLine::Action::Fail;
            result.text = program + QCoreApplication::translate("tarn::CommandLine", ": --settings needs a file, not '") + file + QCoreApplication::translate("tarn::CommandLine", "'\n");
            return result;
        }
        result.settingsFile = QFileInfo(file).absoluteFilePath();
    }
    return result;
}

} // namespace tarn
