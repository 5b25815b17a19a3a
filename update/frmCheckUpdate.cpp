#include "update/frmCheckUpdate.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "update/RemoteUpdate.h"
#include "windows/HelpKey.h"
#include "windows/WindowPlacement.h"
#include "update/frmUpdateInfo.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarn::update {

namespace {
const char* const UpdateTitle = QT_TRANSLATE_NOOP("tarn::update::frmCheckUpdate", "Tarnwick Remote Update");
}

frmCheckUpdate::frmCheckUpdate(const PlatformServices& platform, QWidget* mainWindow, Version ownVersion,
                               std::optional<UpdateSource> source)
    : QWidget(mainWindow, Qt::Window), m_platform(platform), m_main(mainWindow), m_own(ownVersion)
{
    setObjectName(QStringLiteral("frmCheckUpdate"));
    setWindowTitle(tr("Check for Tarnwick Update"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* frame = new QGroupBox(tr("Update this software"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* label1 = new QLabel(tr("You can check for the most recent versions of Tarnwick Remote. You must have an "
                                 "internet connection to continue the update check wizard."),
                              frame);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setWordWrap(true);
    Label2 = new QLabel(tr("Click on 'Check Update' to check if new version exists!"), frame);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Command1 = new QPushButton(tr("Check Update"), frame);
    Command1->setObjectName(QStringLiteral("Command1"));
    Label3 = new QLabel(QStringLiteral("#version#"), frame);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(Label3->font().pointSizeF());
    Label3->setFont(verdana);

    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(label1);
    inner->addWidget(Label2);
    inner->addWidget(Command1, 0, Qt::AlignHCenter);
    CheckProgress = new QProgressBar(frame);
    CheckProgress->setObjectName(QStringLiteral("CheckProgress"));
    CheckProgress->setRange(0, 0); // busy: moves without a percentage
    CheckProgress->setTextVisible(false);
    CheckProgress->setVisible(false);
    inner->addWidget(CheckProgress);
    inner->addWidget(Label3);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    setFixedWidth(420);

    RemoteUpdate1 = new RemoteUpdate(*platform.launcher, source ? *source : installationUpdateSource(platform),
                                     platform.clock, this);
    connect(RemoteUpdate1, &RemoteUpdate::UpdateInfoReceived, this, &frmCheckUpdate::UpdateInfoReceived);
    connect(RemoteUpdate1, &RemoteUpdate::HTTPStatus, this, &frmCheckUpdate::HTTPStatus);
    connect(RemoteUpdate1, &RemoteUpdate::ConnectionError, this, &frmCheckUpdate::ConnectionError);
    connect(RemoteUpdate1, &RemoteUpdate::DownloadProgress, this,
            [this](qint32, qint32 bytes, qint32 percent, qint32 rate) { DownloadProgress(bytes, percent, rate); });
    connect(RemoteUpdate1, &RemoteUpdate::DownloadComplete, this, &frmCheckUpdate::DownloadComplete);
    connect(RemoteUpdate1, &RemoteUpdate::UpdateFailed, this, &frmCheckUpdate::UpdateFailed);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    addHelpKey(this, [this] {
        if (m_help)
            m_help(HelpTopic);
    });
    centreOn(*this, m_main);
    Label3->setText(tr("Tarnwick Remote Ver. # ") + m_own.text());
}

void frmCheckUpdate::showChecking(bool checking)
{
    CheckProgress->setVisible(checking);
    Command1->setEnabled(!checking);
    Label2->setText(checking ? tr("Checking for a new version... please wait.")
                             : tr("Click on 'Check Update' to check if new version exists!"));
}

void frmCheckUpdate::Command1_Click()
{
    const QString caption = Command1->text();
    if (caption == tr("Check Update")) {
        RemoteUpdate1->CheckUpdate();
        // Until the answer, its failure or the time limit.
        if (RemoteUpdate1->Activity() == RemoteUpdate::FetchingInformation)
            showChecking(true);
    } else if (caption == tr("Run Update")) {
        m_platform.prompt->message(tr("This will close this application"), MsgIcon::Information, MsgButtons::Ok, tr(UpdateTitle));
        if (!RemoteUpdate1->RunUpdate()) {
            // The program stays open when its update could not be started.
            if (!RemoteUpdate1->downloadedFile().isEmpty())
                m_platform.prompt->message(tr("The update could not be started.\n") + RemoteUpdate1->downloadedFile(),
                                           MsgIcon::Critical, MsgButtons::Ok, tr(UpdateTitle));
            Command1->setText(tr("Check Update"));
            Label2->setText(tr("Click on 'Check Update' to check if new version exists!"));
            return;
        }
        if (m_main)
            m_main->close();
    }
}

void frmCheckUpdate::UpdateInfoReceived(const UpdateInfo& info)
{
    showChecking(false);
    // The component accepts only versions of three numbers.
    const Version offered = parseVersion(info.version).value_or(Version{});
    if (!m_info) {
        m_info = new frmUpdateInfo(m_platform, *RemoteUpdate1, this, m_main);
        m_info->setHelpHandler([this](int topic) {
            if (m_help)
                m_help(topic);
        });
    }
    m_info->Text1->setText(info.name);
    m_info->Text2->setText(offered.text());
    m_info->Text3->setText(info.date);
    m_info->Text4->setText(info.file);
    m_info->Text5->setText(QString::number(info.size) + tr(" bytes"));
    m_info->Text6->setPlainText(info.description);
    m_info->Command1->setText(frmUpdateInfo::tr("Get the Update!"));
    m_info->Command1->setEnabled(offered > m_own);
    if (offered > m_own)
        m_info->Label7->setText(tr("Your version of this software is out of date.\nPlease download the update."));
    else if (offered == m_own)
        m_info->Label7->setText(tr("You already have the most recent version of the software. No update needed."));
    else
        m_info->Label7->setText(tr("Your version of this software is more recent than the available update. No update needed."));
    m_info->show();
    m_info->raise();
}

void frmCheckUpdate::HTTPStatus(qint32 status, const QString& text)
{
    if (status == 200)
        return;
    if (RemoteUpdate1->Activity() == RemoteUpdate::FetchingInformation) {
        showChecking(false);
        m_platform.prompt->message(tr("Unable to receive update information\nHTTP Status: %1 - %2").arg(status).arg(text),
                                   MsgIcon::Critical, MsgButtons::Ok, tr(UpdateTitle));
    } else if (m_info)
        m_info->Label7->setText(tr("HTTP error: ") + text);
}

void frmCheckUpdate::ConnectionError(qint32 number, const QString& description)
{
    if (CheckProgress->isVisible())
        showChecking(false);
    m_platform.prompt->message(tr("ConnectiOn Error: %1\n%2").arg(number).arg(description), MsgIcon::Critical,
                               MsgButtons::Ok, tr("Tarnwick Update"));
}

void frmCheckUpdate::DownloadProgress(qint32 bytesReceived, qint32 percent, qint32 bytesPerSecond)
{
    if (!m_info)
        return;
    m_info->Label7->setText(tr("Receiving update... please wait\nTransfer rate: %1 bytes/sec").arg(bytesPerSecond));
    m_info->Label8->setText(QStringLiteral("%1 of %2 bytes - %3%").arg(bytesReceived).arg(RemoteUpdate1->Info().size).arg(percent));
    m_info->ProgressBar1->setValue(qBound(0, percent, 100));
}

void frmCheckUpdate::DownloadComplete()
{
    if (m_info) {
        m_info->Label7->setText(tr("Update was received with success!"));
        m_info->ProgressBar1->setValue(100);
        m_info->Command1->setText(frmUpdateInfo::tr("Done"));
        m_info->Command1->setEnabled(true);
    }
    Command1->setText(tr("Run Update"));
    Label2->setText(tr("Click on 'Run Update' to install the updated version."));
}

void frmCheckUpdate::UpdateFailed(const QString& text)
{
    if (CheckProgress->isVisible())
        showChecking(false);
    // A download that was refused may be tried again.
    if (m_info && m_info->Command1->text() == frmUpdateInfo::tr("Cancel")) {
        m_info->Label7->setText(tr("The update was not accepted."));
        m_info->Label8->setText(tr("Progress"));
        m_info->ProgressBar1->setValue(0);
        m_info->Command1->setText(frmUpdateInfo::tr("Get the Update!"));
    }
    if (Command1->text() == tr("Run Update")) {
        Command1->setText(tr("Check Update"));
        Label2->setText(tr("Click on 'Check Update' to check if new version exists!"));
    }
    m_platform.prompt->message(text, MsgIcon::Critical, MsgButtons::Ok, tr(UpdateTitle));
}

} // namespace tarn::update
