#pragma once
// The program's command line:
//   tarnwick-remote [--settings FILE]
//   tarnwick-remote --help | --version
// --settings starts with the settings file FILE instead of the user's own
// (a control-room computer with one file per operator).
#include <QString>
#include <QStringList>

namespace tarn {

struct CommandLine {
    enum class Action { Run,
                        ShowHelp,
                        ShowVersion,
                        Fail };
    Action action = Action::Run;
    // Help or version text for standard output, or the error for standard error.
    QString text;
    // The settings file given (absolute), empty for the user's own.
    QString settingsFile;
};

// `arguments` as QCoreApplication::arguments() gives them (the program first).
CommandLine parseCommandLine(const QStringList& arguments, const QString& version);

// `arguments` without the toolkit's own options (-platform NAME, -display
// NAME, -reverse, ...), which the application object takes for itself: what
// the program's own parser sees before any connection to a screen exists.
QStringList withoutToolkitOptions(const QStringList& arguments);

// The version of this build, "major.minor.revision".
QString programVersionText();

} // namespace tarn
