#pragma once
// The event backup: every event of the station in use (the event list,
// all events whose code is known) written to a text file under a
// three-line header, with the progress window and its Cancel button, and
// the main window's status label telling what runs.
//
// A backup the user cancels keeps the lines written so far, each complete.
// A backup that fails part-way (disk full, folder removed, no permission)
// shows the database box, which says that no file was written: the file is
// written under a temporary name and takes its own name only when it is
// finished or cancelled, so neither a partial file nor a damaged older file
// of that name is left.
#include "data/history/JobControl.h"

#include <QPointer>
#include <QWidget>
#include <QString>

namespace tarn {

class MainWindow;
class frmLoadingEvents;

class Backup {
public:
    // `backupDialog` is closed when the backup is cancelled or there is
    // nothing to back up.
    Backup(MainWindow& main, QWidget* backupDialog = nullptr);
    ~Backup();

    // Writes the backup to `path` (created or overwritten). `remove` has
    // no effect.
    void run(const QString& path, bool remove = false);

    // How the last run ended (rows written, cancelled, failed).
    const history::JobOutcome& outcome() const { return m_outcome; }
    // Least time between two updates of the window while the file is
    // written, in milliseconds.
    void setProgressIntervalMs(int ms) { m_intervalMs = ms; }
    // Updates of the window during the last run (each lets the event loop run).
    int progressUpdates() const { return m_updates; }

private:
    void finish();
    void closeBackupDialog();

    MainWindow& m_main;
    QPointer<QWidget> m_backupDialog;
    QPointer<frmLoadingEvents> m_progress;
    history::JobOutcome m_outcome;
    int m_intervalMs = 15;
    int m_updates = 0;
};

} // namespace tarn
