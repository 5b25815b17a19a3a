#include "dialogs/Backup.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "data/history/BackupWriter.h"
#include "platform/Clock.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QCoreApplication>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarn {

// ---- progress window ---------------------------------------------------------------

BackupProgressWindow::BackupProgressWindow(MainWindow& main, QWidget* parent)
    : QDialog(parent ? parent : main.asWidget()), m_main(main)
{
    setObjectName(QStringLiteral("frmLoadingEvents"));
    setWindowTitle(tr("Loading Report"));
    setWindowModality(Qt::ApplicationModal);
    Label1 = new QLabel(tr("Loading Report... Please Wait."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMinimumWidth(320);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &BackupProgressWindow::btnCancel_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);

    ensurePolished();
    adjustSize();
    const QRect frame = m_main.asWidget()->frameGeometry();
    move(frame.x() + frame.width() / 2 - frameGeometry().width() / 2,
         frame.y() + frame.height() / 2 - frameGeometry().height() / 2);
}

// Cancel asks the running backup to stop; the backup closes the window.
void BackupProgressWindow::btnCancel_Click()
{
    m_main.state().setCancelBackup(true);
}

// Closing the window by its frame or Escape is a Cancel as well.
void BackupProgressWindow::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous()) {
        btnCancel_Click();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void BackupProgressWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        btnCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- the backup ---------------------------------------------------------------------

Backup::Backup(MainWindow& main, QWidget* backupDialog) : m_main(main), m_backupDialog(backupDialog) {}

Backup::~Backup()
{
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

        m_progress = new BackupProgressWindow(m_main, m_main.asWidget());
        m_progress->label()->setText(QCoreApplication::translate("tarn::Backup", "Backing up Events to File... Please Wait!"));
        m_progress->setWindowTitle(QCoreApplication::translate("tarn::Backup", "Backup Events to File"));
        m_progress->show();
        m_progress->bar()->setValue(0);
        m_progress->bar()->setMaximum(events->RecordCount());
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
                m_progress->bar()->setValue(int(done));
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
