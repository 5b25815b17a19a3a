// Tarnwick Remote: the real platform services and the main window.
#include "platform/Clock.h"
#include "platform/NetworkProbe.h"
#include "platform/PlatformServices.h"
#include "platform/QtDesktop.h"
#include "platform/QtPrinting.h"
#include "platform/QtFolderChooser.h"
#include "platform/QtPrompt.h"
#include "platform/QtStandardDialogs.h"
#include "platform/WebBrowser.h"
#include "platform/SettingsStore.h"
#include "shell/BrandvaleForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));

    tarn::QtPrompt prompt;
    tarn::QtSoundPlayer sound;
    tarn::LinuxNetworkProbe network;
    tarn::SystemClock clock;
    tarn::SettingsStore settings;
    tarn::QtFolderChooser folders;
    tarn::QtPrinters printers;
    tarn::QtClipboard clipboard;
    tarn::QtLauncher launcher;
    tarn::QtFileDialogs files;
    tarn::QtFontDialog fonts;
    tarn::QtWebBrowser browser;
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
    platform.programFolder = QCoreApplication::applicationDirPath();
    // A settings file the program had to keep a copy of before rewriting it.
    settings.setNoticeHandler([&prompt](const QString& text) { prompt.notify(text, tarn::MsgIcon::Information, QString()); });

    tarn::BrandvaleForm form(platform);
    if (form.mustQuit())
        return 0; // no Customer.ini: the facade has said so
    prompt.setParent(&form);
    folders.setParent(&form);
    files.setParent(&form);
    fonts.setParent(&form);
    return app.exec();
}
