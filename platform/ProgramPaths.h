#pragma once
// Where the program finds its own files and where it writes.
//
// Run from a build, the program folder is the executable's folder (build/bin):
// it holds Customer.ini, help/, sounds/, and the program writes reports/,
// backup/ and Updates/ there, as it always has.
//
// Installed under a prefix (/usr, /usr/local, /opt/..., a scratch root), the
// executables are in <prefix>/bin and nothing under the prefix is written:
//   help/ and sounds/   <prefix>/share/tarnwick-remote/ (the program folder)
//   Customer.ini        /etc/tarnwick-remote/Customer.ini for the prefix /usr,
//                       otherwise <prefix>/etc/tarnwick-remote/Customer.ini;
//                       the computer's one file, rewritten by Network Settings
//                       only when the user may write it (an administrator)
//   reports/, backup/   the user's documents folder, "Tarnwick Remote/..."
//   Updates/            $XDG_DATA_HOME/Tarnwick Remote/Updates
//
// Windows and data objects never work these out themselves: they call the
// functions below with the PlatformServices they were handed.
#include <QString>

namespace tarn {

struct PlatformServices;

struct ProgramPaths {
    enum class Layout { BuildFolder,
                        Installed };
    Layout layout = Layout::BuildFolder;
    QString programFolder; // read-only files: help/, sounds/
    QString customerIni;   // the Customer.ini the program reads and Network Settings rewrites
    QString reportsFolder;
    QString backupFolder;
    QString updatesFolder;

    // Everything in one folder: the layout of a build (and of the tests).
    static ProgramPaths inFolder(const QString& folder);
    // An installed program whose executable is in <prefix>/bin. The user's
    // folders: `documents` (reports/, backup/ go into its "Tarnwick Remote")
    // and `userData` ($XDG_DATA_HOME).
    static ProgramPaths installed(const QString& prefix, const QString& documents, const QString& userData);
    // The layout of the executable in `executableFolder`: a folder holding
    // help/ or Customer.ini is a build's program folder; a <prefix>/bin
    // beside <prefix>/share/tarnwick-remote is an installation; anything
    // else is taken as a program folder. The user's folders come from
    // QStandardPaths.
    static ProgramPaths detect(const QString& executableFolder);

    // Copies the folders into `platform` (programFolder and the written ones).
    void applyTo(PlatformServices& platform) const;
};

// The data folder of an installation below its prefix.
inline constexpr const char* InstalledDataFolder = "share/tarnwick-remote";

// ---- what windows and data objects call ------------------------------------------------

// The Customer.ini the program reads and Network Settings rewrites. In a
// program folder the file is found without regard to letter case (as the
// program always has); installed, it is the computer's file under etc/.
QString customerIniPath(const PlatformServices& platform);
// The folder report text files are written into ("reports").
QString reportsFolder(const PlatformServices& platform);
// The folder the event backup is written into ("backup").
QString backupFolder(const PlatformServices& platform);
// The folder update downloads go into ("Updates").
QString updatesFolder(const PlatformServices& platform);
// The folder spreadsheet exports are written into before the desktop's
// spreadsheet program opens them: the user's own, by default
// $XDG_CACHE_HOME/Tarnwick Remote/Spreadsheets, never a folder shared with
// other users. Make it with makePrivateFolder() before writing into it.
QString spreadsheetFolder(const PlatformServices& platform);
// Makes `folder` (and its parents) when missing, readable and writable by
// this user alone (0700). An existing one must be a folder of this user,
// not a symbolic link; it is then set to 0700. Throws a Failure with the
// system's error number otherwise.
void makePrivateFolder(const QString& folder);

// Before Network Settings rewrites Customer.ini: empty when the rewrite may
// go ahead, otherwise the message to show instead, which names the file and
// says that an administrator must change it. A program folder's file (a
// build) always goes ahead and reports its own failure; the installed
// computer's file needs the user to be able to write it and its folder (the
// file is replaced whole, atomically).
QString customerIniWriteProblem(const PlatformServices& platform);

} // namespace tarn
