// Tarnwick Remote: the real platform services and the main window.
#include "data/StationWorker.h"
#include "platform/Clock.h"
#include "platform/LinuxNetworkProbe.h"
#include "platform/MemoryUse.h"
#include "platform/PlatformServices.h"
#include "platform/QtDesktop.h"
#include "platform/QtPrinting.h"
#include "platform/QtFolderChooser.h"
#include "platform/QtFiles.h"
#include "platform/QtPrompt.h"
#include "platform/QtSoundPlayer.h"
#include "platform/ProgramPaths.h"
#include "platform/QtStandardDialogs.h"
#include "platform/WebBrowser.h"
#include "platform/SettingsStore.h"
#include "shell/BrandvaleForm.h"
#include "shell/CommandLine.h"
#include "shell/DesktopNotifier.h"
#include "shell/FirstPaintReport.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv)
{
    tarn::returnLargeBlocksOnFree();
    // The command line is read before the application (and its connection
    // to the screen) exists: --help, --version and a mistake answer without
    // a display. The toolkit's own options are left to the application.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const tarn::CommandLine commandLine = tarn::parseCommandLine(tarn::withoutToolkitOptions(rawArguments), tarn::programVersionText());
    if (commandLine.action != tarn::CommandLine::Action::Run) {
        const bool failed = commandLine.action == tarn::CommandLine::Action::Fail;
        std::fputs(commandLine.text.toLocal8Bit().constData(), failed ? stderr : stdout);
        return failed ? 1 : 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    QApplication::setApplicationVersion(tarn::programVersionText());
    QApplication::setDesktopFileName(QStringLiteral("com.brandvale.TarnwickRemote"));

    tarn::QtPrompt prompt;
    tarn::QtSoundPlayer sound;
    tarn::LinuxNetworkProbe network;
    tarn::SystemClock clock;
    tarn::SettingsStore settings(commandLine.settingsFile.isEmpty() ? tarn::SettingsStore::defaultFile()
                                                                    : commandLine.settingsFile);
    tarn::QtFolderChooser folders;
    tarn::QtPrinters printers;
    tarn::QtClipboard clipboard;
    tarn::QtLauncher launcher;
    tarn::QtFileDialogs files;
    tarn::QtFontDialog fonts;
    tarn::QtWebBrowser browser;
    tarn::QtSaveFileDialog saveFiles;
    tarn::QtDocumentOpener documents;
    tarn::PlatformServices platform;
    platform.prompt = &prompt;
    platform.network = &network;
    platform.sound = &sound;
    platform.clock = &clock;
    platform.settings = &settings;
    platform.folders = &folders;
    platform.printers = &printers;
    platform.clipboard = &clipboard;
    platform.launcher = &launcher;
    platform.files = &files;
    platform.fonts = &fonts;
    platform.browser = &browser;
    platform.saveFiles = &saveFiles;
    platform.documents = &documents;
    // The build folder when run from a build; the installed layout otherwise.
    tarn::ProgramPaths::detect(QCoreApplication::applicationDirPath()).applyTo(platform);
    // A settings file the program had to keep a copy of before rewriting it.
    settings.setNoticeHandler([&prompt](const QString& text) { prompt.notify(text, tarn::MsgIcon::Information, QString()); });

    tarn::BrandvaleForm form(platform);
    // TARN_REPORT_FIRST_PAINT (benchmarks): the moment of the first paint.
    tarn::FirstPaintReport firstPaint(form);
    if (qEnvironmentVariableIsSet("TARN_REPORT_FIRST_PAINT"))
        app.installEventFilter(&firstPaint);
    form.start();
    if (form.mustQuit())
        return 0; // no Customer.ini: the facade has said so
    prompt.setParent(&form);
    folders.setParent(&form);
    files.setParent(&form);
    fonts.setParent(&form);
    saveFiles.setParent(&form);
    // Alarms and troubles of every profile on the desktop and in the notification area.
    auto notifier = tarn::DesktopNotifier::attach(form);
    // Once the window and the poll are gone (this runs as the program ends),
    // a worker still stuck on a share that hangs may not hold the end up.
    std::atexit([] { tarn::StationWorker::letGoOfStuckFiles(); });
    return app.exec();
}
