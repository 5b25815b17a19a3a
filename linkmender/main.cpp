// Linkmender: lists the saved connection profiles of Tarnwick Remote and
// deletes all of its saved settings.
//   linkmender [--settings FILE]     FILE instead of the user's settings file
//   linkmender --help | --version
#include "Notice.h"
#include "ProfileFile.h"
#include "frmLinkmender.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

namespace {

const QString Version = QStringLiteral(TARN_VERSION);

// The outcome of one parse: either an exit code to end with, or the settings file to work on,
// where an empty name stands for the user's own.
struct Options {
    int exitCode = -1; // >= 0: end at once with it
    QString settingsFile;
};

Options parse(const QStringList& arguments, bool final)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("Linkmender",
                                                                 "Linkmender lists the connection profiles of Tarnwick Remote and deletes all of its saved settings."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption settings(QStringList{QStringLiteral("settings")},
                                      QCoreApplication::translate("Linkmender", "Work on the settings file <file> instead of your own."),
                                      QStringLiteral("file"));
    parser.addOption(settings);
    Options options;
    const QString program = arguments.isEmpty() ? QStringLiteral("linkmender") : QFileInfo(arguments.first()).fileName();
    const bool ok = parser.parse(arguments);
    if (ok && parser.isSet(help)) {
        std::fputs(parser.helpText().replace(QStringLiteral("<executable_name>"), program).toLocal8Bit().constData(), stdout);
        options.exitCode = 0;
    } else if (ok && parser.isSet(version)) {
        std::fputs(("Linkmender " + Version + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
        options.exitCode = 0;
    } else if (final && (!ok || !parser.positionalArguments().isEmpty() || (parser.isSet(settings) && parser.value(settings).isEmpty()))) {
        const QString error = ok ? QCoreApplication::translate("Linkmender", "unexpected argument") : parser.errorText();
        std::fputs((program + QStringLiteral(": ") + error + QStringLiteral("\nTry '") + program
                    + QStringLiteral(" --help' for more information.\n"))
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        options.exitCode = 2;
    } else if (ok && parser.isSet(settings)) {
        options.settingsFile = QFileInfo(parser.value(settings)).absoluteFilePath();
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version answer without a display.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // The test is >= 0 because 0 is itself an answer: --help and --version end the program with
    // success.
    if (const Options early = parse(raw, false); early.exitCode >= 0)
        return early.exitCode;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Linkmender"));
    QApplication::setApplicationVersion(Version);
    QApplication::setDesktopFileName(QStringLiteral("com.brandvale.Linkmender"));
    // QApplication has taken its own options out of this list by now, so whatever the parser does
    // not know is a real error.
    const Options options = parse(QCoreApplication::arguments(), true);
    if (options.exitCode >= 0)
        return options.exitCode;

    linkmender::ProfileFile file(options.settingsFile.isEmpty() ? linkmender::ProfileFile::defaultFile() : options.settingsFile);
    // The window needs the notice when it is built, and the notice needs the window as parent, so
    // the parent is set afterwards. Being declared first, the file and the notice are destroyed
    // after the window that refers to them.
    linkmender::QtNotice notice;
    linkmender::frmLinkmender window(file, notice);
    notice.setParent(&window);
    window.show();
    return app.exec();
}
