#include "dialogs/frmBackup.h"
#include "data/CBVDatabase.h"
#include "dialogs/Backup.h"
#include "platform/Clock.h"
#include "platform/PlatformServices.h"
#include "platform/ProgramPaths.h"
#include "platform/Prompt.h"
#include "windows/Buttons.h"
#include "windows/HelpKey.h"
#include "windows/MainWindow.h"
#include "windows/WindowPlacement.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace tarn {

namespace {

// Whether a folder can be listed; the system's error when it cannot.
bool readable(const QString& folder, int& number, QString& description)
{
    // Cleared first so that a value left by an earlier call is not reported; if opendir fails
    // without setting errno, ENOENT stands in, and the caller gets a non-zero number.
    errno = 0;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        number = errno != 0 ? errno : ENOENT;
        description = QString::fromLocal8Bit(std::strerror(number));
        return false;
    }
    ::closedir(dir);
    return true;
}

} // namespace

frmBackup::frmBackup(MainWindow& main, QWidget* parent, const QString& mountInfoFile)
    : QDialog(parent ? parent : main.asWidget()), m_main(main), m_volumes(mountedVolumes(mountInfoFile))
{
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(tr("Event Data Backup"));
    buildControls();
    Form_Load();
    centreOnMainWindow();
    addHelpKey(this, [this] { m_main.ShowHelp(HelpTopic); });
}

frmBackup::~frmBackup() = default;

void frmBackup::buildControls()
{
    Label2 = new QLabel(tr("Save In:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    DriveList = new QComboBox(this);
    DriveList->setObjectName(QStringLiteral("DriveList"));
    DirectoryList = new QTreeView(this);
    DirectoryList->setObjectName(QStringLiteral("DirectoryList"));
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setReadOnly(true);
    DirectoryList->setModel(m_folders);
    for (int c = 1; c < m_folders->columnCount(); ++c)
        DirectoryList->hideColumn(c);
    DirectoryList->header()->hide();
    DirectoryList->setMinimumSize(360, 260);
    DirectoryList->installEventFilter(this);
    DirectoryList->viewport()->installEventFilter(this);
    // The model reads folders in the background and adds and sorts their
    // rows later, which moves the rows below: each time, the current
    // folder is put back in view (once the view has laid the rows out).
    m_inView = new QTimer(this);
    m_inView->setSingleShot(true);
    m_inView->setInterval(0);
    connect(m_inView, &QTimer::timeout, this, [this] { keepCurrentInView(); });
    for (auto signal : {&QFileSystemModel::rowsInserted, &QFileSystemModel::rowsRemoved})
        connect(m_folders, signal, m_inView, qOverload<>(&QTimer::start));
    connect(m_folders, &QFileSystemModel::layoutChanged, m_inView, qOverload<>(&QTimer::start));
    connect(m_folders, &QFileSystemModel::directoryLoaded, m_inView, qOverload<>(&QTimer::start));
    Label3 = new QLabel(tr("File Name:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    btnBackup = makeButton(this, "btnBackup", tr("&Backup Events"));
    btnCancel = makeButton(this, "btnCancel", tr("Cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBackup);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(DriveList);
    layout->addWidget(DirectoryList, 1);
    layout->addWidget(Label3);
    layout->addWidget(txtFileName);
    layout->addLayout(buttons);

    for (const Volume& v : std::as_const(m_volumes))
        DriveList->addItem(v.caption(), v.path);
    connect(DriveList, &QComboBox::currentIndexChanged, this, &frmBackup::DriveList_Change);
    connect(btnBackup, &QPushButton::clicked, this, &frmBackup::btnBackup_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmBackup::btnCancel_Click);
}

void frmBackup::centreOnMainWindow()
{
    centreOn(*this, m_main.asWidget());
}

void frmBackup::showEvent(QShowEvent* event)
{
    if (!m_placed) {
        m_placed = true;
        centreOnMainWindow();
    }
    QDialog::showEvent(event);
    // Once the list has its size.
    m_inView->start();
}

void frmBackup::keepCurrentInView()
{
    if (!m_keepInView)
        return;
    const QModelIndex current = DirectoryList->currentIndex();
    if (current.isValid())
        DirectoryList->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

// The user's own moves of the folder list end the keeping in view.
bool frmBackup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DirectoryList || watched == DirectoryList->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            // This clears the flag but does not consume the event, so the tree still handles the
            // click, key or wheel turn as usual.
            m_keepInView = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString frmBackup::backupFolder() const
{
    // The program folder's "backup"; an installed program's is the user's own.
    return tarn::backupFolder(m_main.platform());
}

void frmBackup::Form_Load()
{
    if (CBVDatabase* db = m_main.databaseIfAny())
        setWindowTitle(tr("Event Data Backup ->  ") + db->ProfileName);
    showBackupFolder();
    // EventBackup_ + month day year _ hour minute second, plain numbers.
    const QDateTime now = m_main.platform().clock->now();
    txtFileName->setText(QStringLiteral("EventBackup_%1%2%3_%4%5%6.txt")
                             .arg(now.date().month())
                             .arg(now.date().day())
                             .arg(now.date().year())
                             .arg(now.time().hour())
                             .arg(now.time().minute())
                             .arg(now.time().second()));
}

// The backup folder is made when it is missing; when it cannot be made the
// lists open on the program folder itself.
void frmBackup::showBackupFolder()
{
    QString folder = backupFolder();
    // mkpath also succeeds when the folder already exists; on failure absolutePath drops the last
    // part, which leaves the parent folder.
    if (!QDir().mkpath(folder))
        folder = QFileInfo(folder).absolutePath();
    folder = QFileInfo(folder).absoluteFilePath();
    const int volume = volumeHolding(m_volumes, folder);
    if (volume < 0)
        return;
    {
        // Without the blocker the index change would run DriveList_Change, which opens the volume
        // with no folder selected and may ask the user a question.
        const QSignalBlocker block(DriveList);
        DriveList->setCurrentIndex(volume);
    }
    int number = 0;
    QString description;
    // An error here is not shown, so Cancel in DriveList_Change, which leads to this method, does
    // not raise the same question again.
    openVolume(m_volumes.at(volume).path, folder, number, description);
}

bool frmBackup::openVolume(const QString& volume, const QString& folder, int& number, QString& description)
{
    // Checked before the model is touched: on failure the tree stays on the volume it was showing.
    if (!readable(volume, number, description))
        return false;
    const QModelIndex root = m_folders->setRootPath(volume);
    DirectoryList->setRootIndex(root);
    const QModelIndex current = m_folders->index(folder.isEmpty() ? volume : folder);
    if (current.isValid() && current != root) {
        // Opens the folders between the current one and the root so that its row can be seen. With
        // root "/" and folder "/opt/data/backup", "/opt/data" is expanded first and then "/opt".
        for (QModelIndex up = current.parent(); up.isValid() && up != root; up = up.parent())
            DirectoryList->expand(up);
        DirectoryList->setCurrentIndex(current);
        m_keepInView = true;
        keepCurrentInView();
    } else {
        // No folder was asked for, or it is the root itself, which has no row of its own. Clearing
        // the current index makes currentFolder fall back to the root's path.
        m_keepInView = false;
        DirectoryList->setCurrentIndex(QModelIndex());
    }
    return true;
}

QString frmBackup::currentFolder() const
{
    const QModelIndex current = DirectoryList->currentIndex();
    // A selected row takes precedence; otherwise the tree's root is the folder, and an empty
    // string means that no volume has been opened yet.
    if (current.isValid())
        return m_folders->filePath(current);
    const QModelIndex root = DirectoryList->rootIndex();
    return root.isValid() ? m_folders->filePath(root) : QString();
}

int frmBackup::currentVolume() const
{
    return DriveList->currentIndex();
}

// A volume that cannot be read offers Retry and Cancel; Cancel goes back to
// the program folder's backup folder.
void frmBackup::DriveList_Change(int index)
{
    if (index < 0 || index >= m_volumes.size())
        return;
    const QString volume = m_volumes.at(index).path;
    for (;;) {
        int number = 0;
        QString description;
        if (openVolume(volume, QString(), number, description))
            return;
        const MsgResult answer = m_main.platform().prompt->message(
            tr("There was an Error opening that Drive.\r\nError# %1  %2").arg(number).arg(description),
            MsgIcon::Exclamation, MsgButtons::RetryCancel);
        if (answer != MsgResult::Retry) {
            showBackupFolder();
            return;
        }
    }
}

void frmBackup::btnBackup_Click()
{
    // Ignores a call that arrives while a backup started from this window is still running.
    if (m_running)
        return;
    m_running = true;
    btnBackup->setEnabled(false);
    const QString path = availableBackupPath(currentFolder(), txtFileName->text());
    {
        // The inner block destroys the Backup object, which has this window as an argument, before
        // the window is closed.
        Backup backup(m_main, this);
        backup.setProgressIntervalMs(m_intervalMs);
        backup.run(path, false);
    }
    m_running = false;
    close();
}

void frmBackup::btnCancel_Click()
{
    close();
}

QString availableBackupPath(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QString path = dir.filePath(name);
    // exists() follows links and reports false for a link whose target is missing, so isSymLink is
    // asked as well and such a name counts as taken.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return path;
    // Only the last dot starts the suffix, so "a.tar.gz" becomes "a.tar_2.gz". A dot at position 0
    // starts none: ".events" becomes ".events_2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    // With "log.txt" and "log_2.txt" both present, n = 2 is refused and n = 3 returns "log_3.txt".
    for (int n = 2;; ++n) {
        path = dir.filePath(base + QStringLiteral("_%1").arg(n) + suffix);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

} // namespace tarn
