#include "dialogs/frmEventSoundSetup.h"
#include "platform/Failure.h"
#include "platform/FileDialogs.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "platform/SoundPlayer.h"
#include "platform/WaveFile.h"
#include "windows/MainWindow.h"
#include "windows/ShellState.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tarn {

frmEventSoundSetup::frmEventSoundSetup(MainWindow& main, QWidget* parent)
    : SettingsDialog(main, "frmEventSoundSetup", tr("Event Sound Setup"), parent)
{
    Frame1 = new QGroupBox(tr("Select which event type to set:"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    optAlarm = new QRadioButton(tr("Alarm Events"), Frame1);
    optAlarm->setObjectName(QStringLiteral("optAlarm"));
    optTrouble = new QRadioButton(tr("Trouble Events"), Frame1);
    optTrouble->setObjectName(QStringLiteral("optTrouble"));
    auto* options = new QVBoxLayout(Frame1);
    options->addWidget(optAlarm);
    options->addWidget(optTrouble);

    QPushButton* btnContinue = makeButton("btnContinue", tr("&Continue"));
    btnContinue->setDefault(true);
    QPushButton* btnCancel = makeButton("btnCancel", tr("Cancel"));
    QPushButton* btnHelp = makeButton("btnHelp", tr("&Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);

    connect(btnContinue, &QPushButton::clicked, this, &frmEventSoundSetup::btnContinue_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmEventSoundSetup::btnCancel_Click);
    connect(btnHelp, &QPushButton::clicked, this, &SettingsDialog::btnHelp_Click);

    optAlarm->setChecked(true);
}

void frmEventSoundSetup::btnContinue_Click()
{
    const PlatformServices& platform = m_main.platform();
    ShellState& state = m_main.state();
    const bool alarm = optAlarm->isChecked();
    try {
        // The current file: its folder is where the dialog opens, its name
        // (the whole path when it has no folder part) is offered.
        const QString current = alarm ? state.AlarmPath() : state.TroublePath();
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        OpenFileRequest request;
        request.title = alarm ? tr("Alarm Event Sound Select") : tr("Trouble Event Sound Select");
        request.filter = tr("Sound Wave File (*.wav)");
        request.defaultSuffix = QStringLiteral("wav");
        request.folder = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : current.left(slash));
        request.fileName = slash < 0 ? current : current.mid(slash + 1);
        if (!platform.files)
            throw Failure(err::ObjectNotSet, tr("Object variable or With block variable not set"));
        const std::optional<QString> chosen = platform.files->openFile(request);
        if (!chosen)
            return; // cancelled: the dialog stays open
        const QString path = *chosen;

        // Only a wave file is played and stored.
        checkWaveFile(path);
        if (!state.SoundsEnabled()) {
            platform.prompt->message(
                tr("Event Sounds is currently Disabled!\r\nIt can be Enabled in the Options menu."),
                MsgIcon::None, MsgButtons::Ok, applicationTitle());
        } else if (platform.sound) {
            platform.sound->play(path);
        }

        // Stored even while sounds are off; the window's value follows the store.
        const QString key = alarm ? QStringLiteral("AlarmPath") : QStringLiteral("TroublePath");
        platform.settings->write(QStringLiteral("Sounds"), key, path);
        if (alarm)
            state.setAlarmPath(path);
        else
            state.setTroublePath(path);
        close();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmEventSoundSetup::btnCancel_Click()
{
    close();
}

void frmEventSoundSetup::showError(long number, const QString& description)
{
    m_main.platform().prompt->message(tr("There was an Error Opening the File!\r\nError# ")
                                          + QString::number(number) + QStringLiteral("  ") + description,
                                      MsgIcon::Exclamation, MsgButtons::Ok, applicationTitle());
}

} // namespace tarn
