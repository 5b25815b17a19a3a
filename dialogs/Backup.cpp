#include "dialogs/Backup.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/history/BackupWriter.h"
#include "platform/Clock.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"
#include "windows/frmLoadingEvents.h"

#include <QCoreApplication>
#include <QApplication>

namespace tarn {

// ---- the backup ---------------------------------------------------------------------

Backup::Backup(MainWindow& main, QWidget* backupDialog) : m_main(main), m_backupDialog(backupDialog) {}

Backup::~Backup()
{
    // Null after finish(), as the QPointer clears itself, so this deletes only a window that is
    // still there.
    delete m_progress.data();
}

void Backup::closeBackupDialog()
{
    if (m_backupDialog)
        m_backupDialog->close();
}

void Backup::finish()
{
    // Closed here, below the event loop runs of the backup: no handler of
    // the window is on the stack.
    delete m_progress.data();
    m_main.setStatusLabelBold(false);
    m_main.restoreCursor();
    m_main.setStatusLabel(QString());
}

void Backup::run(const QString& path, bool /*remove*/)
{
    m_outcome = history::JobOutcome();
    m_updates = 0;
    Prompt& prompt = *m_main.platform().prompt;
    m_main.setStatusLabel(QCoreApplication::translate("tarn::Backup", "Backing up Events to File...."));
    m_main.setStatusLabelBold(true);
    try {
        CBVDatabase& db = m_main.database();
        // A failure to read the list has been shown by the database box; a
        // load the user cancelled writes nothing and says nothing.
        std::optional<RecordSet> events = db.GetEventList();
        if (!events) {
            const bool cancelled = db.requestCancelled();
            m_outcome.kind = cancelled ? history::JobOutcome::Kind::Cancelled : history::JobOutcome::Kind::Failed;
            finish();
            if (cancelled)
                closeBackupDialog();
            return;
        }
        if (events->RecordCount() == 0) {
            prompt.message(QCoreApplication::translate("tarn::Backup", "There are no Events in the Database!"), MsgIcon::None, MsgButtons::Ok);
            finish();
            closeBackupDialog();
            return;
        }

        m_progress = new frmLoadingEvents(m_main);
        m_progress->setLabel(QCoreApplication::translate("tarn::Backup", "Backing up Events to File... Please Wait!"));
        m_progress->setCaption(QCoreApplication::translate("tarn::Backup", "Backup Events to File"));
        m_progress->Form_Load();
        m_progress->show();
        m_progress->setValue(0);
        m_progress->setMaximum(events->RecordCount());
        m_main.state().setCancelBackup(false);

        const ShellState& state = m_main.state();
        history::BackupHeader header{state.CustomerName(), state.CustomerLocation(),
                                     m_main.platform().clock->now().date()};
        CBrandvaleServer& server = m_main.server();
        bool cancel = false;
        history::JobControl control;
        control.intervalMs = m_intervalMs;
        control.cancel = &cancel;
        control.progress = [&](qint64 done, qint64) {
            ++m_updates;
            if (m_progress)
                m_progress->setValue(done);
            QCoreApplication::processEvents();
            cancel = m_main.state().CancelBackup();
        };
        m_outcome = history::writeBackup(
            path, *events, header, [&server](const QString& code) { return server.GetEventDescription(code); },
            control);
        events.reset();
    } catch (const Failure& f) {
        m_outcome.kind = history::JobOutcome::Kind::Failed;
        m_outcome.failure = f;
    }

    if (m_outcome.failed() && m_outcome.failure) {
        finish();
        prompt.message(QCoreApplication::translate("tarn::Backup", "There was an Error with Tarnwick DataBase!\r\nError# %1 Procedure# 11  %2\r\n"
                                                                   "The backup was not completed: no backup file was written.")
                           .arg(m_outcome.failure->number())
                           .arg(m_outcome.failure->description()),
                       MsgIcon::Exclamation, MsgButtons::Ok);
        return;
    }
    finish();
    if (m_outcome.cancelledByUser())
        closeBackupDialog();
}

} // namespace tarn
