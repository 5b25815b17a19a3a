#pragma once
// The platform services a window or data object is handed. The program
// builds the real ones once in main(); tests build fakes.
#include <QString>

namespace tarn {

class Prompt;
class NetworkProbe;
class SoundPlayer;
class Clock;
class SettingsStore;
class Printers;
class Clipboard;
class Launcher;
class FolderChooser;
class FileDialogs;
class FontDialog;
class WebBrowser;
class SaveFileDialog;
class DocumentOpener;

struct PlatformServices {
    Prompt* prompt = nullptr;
    NetworkProbe* network = nullptr;
    SoundPlayer* sound = nullptr;
    Clock* clock = nullptr;
    SettingsStore* settings = nullptr;
    Printers* printers = nullptr;
    Clipboard* clipboard = nullptr;
    Launcher* launcher = nullptr;
    FolderChooser* folders = nullptr;
    FileDialogs* files = nullptr;
    FontDialog* fonts = nullptr;
    WebBrowser* browser = nullptr;
    SaveFileDialog* saveFiles = nullptr;
    DocumentOpener* documents = nullptr;
    // The program folder: Customer.ini, help/, sounds/, reports/, backup/.
    QString programFolder;
    // Where an installed program keeps what a build keeps in its program
    // folder (platform/ProgramPaths.h); empty: in the program folder. Read
    // them through customerIniPath(), reportsFolder(), backupFolder() and
    // updatesFolder().
    QString customerIniFile;
    QString reportsFolder;
    QString backupFolder;
    QString updatesFolder;
    // Where spreadsheet exports are written; empty: the user's cache folder
    // (spreadsheetFolder()).
    QString spreadsheetFolder;
    // How long a station database may stay busy before an open or a
    // statement fails, in seconds (the connection and command time-outs).
    int databaseTimeoutSeconds = 15;
};

// Finds `name` in `folder` without regard to letter case; returns the path of
// the file found, or folder + "/" + name when there is none.
QString findFileNoCase(const QString& folder, const QString& name);

} // namespace tarn
