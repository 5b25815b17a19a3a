#pragma once
// The event backup window: where to write the backup (a volume of this
// computer, a folder on it) and under which file name. It opens on the
// program folder's "backup" folder (made when it is missing) with a file
// name of the present moment; "&Backup Events" runs the backup there.
#include "dialogs/Volumes.h"

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;

namespace tarn {

class MainWindow;

class frmBackup : public QDialog {
    Q_OBJECT
public:
    // The help topic F1 shows.
    static constexpr int HelpTopic = 1050;

    // Loading: centred on the main window, caption with the profile in use,
    // the volumes of `mountInfoFile` in the drive list.
    explicit frmBackup(MainWindow& main, QWidget* parent = nullptr,
                       const QString& mountInfoFile = QStringLiteral("/proc/self/mountinfo"));
    ~frmBackup() override;

    const QList<Volume>& volumes() const { return m_volumes; }
    // The folder the folder list is on, and the volume of the drive list.
    QString currentFolder() const;
    int currentVolume() const;
    // The program folder's backup folder.
    QString backupFolder() const;
    // Least time between two updates of the progress window (tests).
    void setProgressIntervalMs(int ms) { m_intervalMs = ms; }

    // ---- handlers ---------------------------------------------------------------
    void DriveList_Change(int index);
    void btnBackup_Click();
    void btnCancel_Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void centreOnMainWindow();
    void Form_Load();
    // Shows the folder tree of a volume, current on `folder`; false with
    // the error number and description when the volume cannot be read.
    bool openVolume(const QString& volume, const QString& folder, int& number, QString& description);
    // The drive and folder lists back on the program folder's backup folder.
    void showBackupFolder();
    // The current folder in the middle of the folder list, while the list
    // still fills in (its folders are read in the background) and until
    // the user moves it.
    void keepCurrentInView();

    MainWindow& m_main;
    QList<Volume> m_volumes;
    int m_intervalMs = 15;
    bool m_placed = false;
    bool m_running = false;
    bool m_keepInView = false;
    QTimer* m_inView = nullptr;

    QLabel* Label2 = nullptr;
    QComboBox* DriveList = nullptr;
    QTreeView* DirectoryList = nullptr;
    QFileSystemModel* m_folders = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtFileName = nullptr;
    QPushButton* btnBackup = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The file `name` in `folder`, or, when a file of that name is there, the
// same name with "_2", "_3", ... before its extension: a backup never
// replaces an existing file (names of moments without leading zeros can
// repeat: 1:11:01 and 11:01:01 both end in "_1111").
QString availableBackupPath(const QString& folder, const QString& name);

} // namespace tarn
