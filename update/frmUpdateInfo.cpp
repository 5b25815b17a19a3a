#include "update/frmUpdateInfo.h"
#include "platform/PlatformServices.h"
#include "platform/ProgramPaths.h"
#include "platform/Prompt.h"
#include "update/RemoteUpdate.h"
#include "windows/HelpKey.h"
#include "windows/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace tarn::update {

namespace {

// Puts a caption into column 0 and a read-only field into column 1 of `row`. Only the field is
// returned, as the caption is never changed; `parent` owns both.
QLineEdit* addField(QGridLayout* grid, QWidget* parent, int row, const char* label, const char* text, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(label));
    auto* t = new QLineEdit(parent);
    t->setObjectName(QLatin1String(text));
    t->setReadOnly(true);
    grid->addWidget(l, row, 0);
    grid->addWidget(t, row, 1);
    return t;
}

} // namespace

frmUpdateInfo::frmUpdateInfo(const PlatformServices& platform, RemoteUpdate& component, QWidget* checkWindow, QWidget* mainWindow)
    : QWidget(checkWindow, Qt::Window), m_platform(platform), m_component(component), m_checkWindow(checkWindow)
{
    setObjectName(QStringLiteral("frmUpdateInfo"));
    setWindowTitle(tr("Tarnwick Update information"));
    addHelpKey(this, [this] {
        if (m_help)
            m_help(HelpTopic);
    });

    auto* grid = new QGridLayout(this);
    Text1 = addField(grid, this, 0, "Label1", "Text1", tr("Name"));
    Text2 = addField(grid, this, 1, "Label2", "Text2", tr("Version"));
    Text3 = addField(grid, this, 2, "Label3", "Text3", tr("Date"));
    Text4 = addField(grid, this, 3, "Label4", "Text4", tr("File"));
    Text5 = addField(grid, this, 4, "Label5", "Text5", tr("Size"));
    auto* label6 = new QLabel(tr("Description"), this);
    label6->setObjectName(QStringLiteral("Label6"));
    Text6 = new QPlainTextEdit(this);
    Text6->setObjectName(QStringLiteral("Text6"));
    Text6->setReadOnly(true);
    Text6->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(label6, 5, 0, Qt::AlignTop);
    grid->addWidget(Text6, 5, 1);

    Label7 = new QLabel(QStringLiteral("#status#"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setWordWrap(true);
    Label8 = new QLabel(tr("Progress"), this);
    Label8->setObjectName(QStringLiteral("Label8"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Command1 = new QPushButton(tr("Get the Update!"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setEnabled(false);
    grid->addWidget(Label7, 6, 0, 1, 2);
    grid->addWidget(Label8, 7, 0, 1, 2);
    grid->addWidget(ProgressBar1, 8, 0, 1, 2);
    grid->addWidget(Command1, 9, 1, Qt::AlignRight);
    resize(440, 420);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    centreOn(*this, mainWindow);
    resize(440, 420);
}

void frmUpdateInfo::Command1_Click()
{
    const QString caption = Command1->text();
    if (caption == tr("Get the Update!")) {
        GetTheUpdate();
    } else if (caption == tr("Cancel")) {
        m_component.Cancel();
        hide();
        m_checkWindow->close(); // takes this window with it
    } else if (caption == tr("Done")) {
        close();
    }
}

void frmUpdateInfo::GetTheUpdate()
{
    const UpdateInfo& info = m_component.Info();
    // The update is downloaded into the program folder's "Updates" (an
    // installed program: the user's own); a file of the same name there is
    // replaced only when the user agrees.
    const QString folder = updatesFolder(m_platform);
    const QString existing = QDir(folder).filePath(info.file);
    if (QFile::exists(existing)) {
        const MsgResult answer = m_platform.prompt->message(info.file + tr(" already exist.\nOverwrite it?"),
                                                            MsgIcon::Question, MsgButtons::YesNo, tr("Tarnwick Update"));
        if (answer != MsgResult::Yes)
            return;
        QFile::remove(existing);
    }
    QDir().mkpath(folder);
    const qint32 status = m_component.DownloadUpdate(folder);
    Command1->setText(tr("Cancel"));
    if (status == RemoteUpdate::StillChecking)
        m_platform.prompt->message(tr("The control is actually checking for updates"), MsgIcon::Critical,
                                   MsgButtons::Ok, tr("Tarnwick Remote Update"));
    else if (status == RemoteUpdate::AlreadyDownloading)
        m_platform.prompt->message(tr("The software is already downloading the updates"), MsgIcon::Critical,
                                   MsgButtons::Ok, tr("Tarnwick Remote Update"));
}

} // namespace tarn::update
