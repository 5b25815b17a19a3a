// Event sound setup: the open-file dialog as it is asked, the wave check,
// the preview and the stored path.
#include "dialogs/frmEventSoundSetup.h"
#include "dialogs/tests/SettingsDialogsFixture.h"
#include "platform/Failure.h"
#include "platform/WaveFile.h"

#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QtEndian>

using namespace tarn;
using namespace tarn::testing;

namespace {

// A short PCM wave file: RIFF header, format chunk, a little silence.
QByteArray waveBytes()
{
    // Wave files hold their numbers low byte first, whatever the machine: 8000 is 0x1F40 and
    // becomes 40 1F 00 00.
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // The same for two-byte fields. The width matters, because a field of the wrong size would
    // shift all that follow it.
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // 800 zero bytes are 400 silent samples of two bytes, or 0.05 seconds at 8000 samples a
    // second.
    const QByteArray data(800, '\0');
    // In order: PCM, one channel, 8000 samples a second, 16000 bytes a second (8000 times 2), 2
    // bytes a sample, 16 bits. Together they take 16 bytes, the length written ahead of the chunk
    // below.
    QByteArray fmt = le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    // One operand has to be a QByteArray, as two plain literals cannot be added. The body comes to
    // 4 + 8 + 16 + 8 + 800 = 836 bytes.
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(16) + fmt + "data" + le32(data.size()) + data;
    // The RIFF length counts what follows it, so it says 836 while the whole file has 844 bytes.
    return "RIFF" + le32(body.size()) + body;
}

// Each test writes the files it needs with file(), opens the dialog and lets choose() answer the
// open-file dialog. The effects are then read from what was recorded: the request in files, the
// preview in sound, the messages in prompt, and the path both in the settings and in the form's
// state.
class EventSoundSetupTest : public SettingsDialogsFixture<frmEventSoundSetup> {
protected:
    // Puts the file under the test's own folder and gives its full path. An existing file of that
    // name is overwritten. The QFile closes when the function returns, so the bytes are on disk
    // before the dialog reads them.
    QString file(const QString& name, const QByteArray& bytes) const
    {
        const QString path = root.filePath("waves/" + name);
        QDir().mkpath(root.filePath("waves"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Continue with the open-file dialog answering `path`.
    void choose(const std::optional<QString>& path)
    {
        // The answer must be queued before the click, because the file dialog is asked for during
        // it. An answer of nullopt stands for Cancel.
        files.answers.push_back(path);
        click("btnContinue");
    }
};

TEST_F(EventSoundSetupTest, ControlsAndOpening)
{
    frmEventSoundSetup& d = open();
    EXPECT_EQ(d.windowTitle(), "Event Sound Setup");
    EXPECT_EQ(d.Frame1->title(), "Select which event type to set:");
    EXPECT_EQ(d.optAlarm->text(), "Alarm Events");
    EXPECT_EQ(d.optTrouble->text(), "Trouble Events");
    EXPECT_TRUE(d.optAlarm->isChecked());
    EXPECT_EQ(control<QPushButton>("btnContinue")->text(), "&Continue");
    EXPECT_EQ(control<QPushButton>("btnCancel")->text(), "Cancel");
    EXPECT_EQ(control<QPushButton>("btnHelp")->text(), "&Help");
}

TEST_F(EventSoundSetupTest, AnAlarmSoundIsAskedForPlayedAndStored)
{
    // The preview plays only with sounds enabled; the next test leaves this out and gets a message
    // instead.
    setSetting("Sounds", "Enabled", "True");
    const QString wave = file("siren.wav", waveBytes());
    frmEventSoundSetup& d = open();
    choose(wave);
    ASSERT_EQ(files.requests.size(), 1);
    const OpenFileRequest& asked = files.requests.at(0);
    EXPECT_EQ(asked.title, "Alarm Event Sound Select");
    EXPECT_EQ(asked.filter, "Sound Wave File (*.wav)");
    EXPECT_EQ(asked.defaultSuffix, "wav");
    // No path is stored yet, so the default one is offered, split into its folder and its file
    // name.
    EXPECT_EQ(asked.folder, programFolder() + "/sounds");
    EXPECT_EQ(asked.fileName, "alarm.wav");
    EXPECT_EQ(sound.played, QStringList{wave});
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(setting("Sounds", "AlarmPath"), wave);
    // Only the chosen event type is stored. The other keeps its default in the state, with nothing
    // written to the settings.
    EXPECT_EQ(setting("Sounds", "TroublePath"), "<missing>");
    EXPECT_EQ(form->state().AlarmPath(), wave);
    EXPECT_EQ(form->state().TroublePath(), programFolder() + "/sounds/trouble.wav");
    EXPECT_FALSE(d.isVisible());
}

TEST_F(EventSoundSetupTest, WithSoundsOffTheTroubleSoundIsStoredWithoutPlaying)
{
    setSetting("Sounds", "TroublePath", "buzz.wav"); // no folder part: offered whole
    const QString wave = file("horn.wav", waveBytes());
    frmEventSoundSetup& d = open();
    d.optTrouble->click();
    choose(wave);
    EXPECT_EQ(files.requests.at(0).title, "Trouble Event Sound Select");
    EXPECT_EQ(files.requests.at(0).fileName, "buzz.wav");
    EXPECT_EQ(files.requests.at(0).folder, "");
    // Icon and title are looked at before boxes() is called, since that call empties the recorded
    // prompts.
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown.at(0).icon, MsgIcon::None);
    EXPECT_EQ(prompt.shown.at(0).title, "Tarnwick Remote");
    EXPECT_EQ(boxes(), QStringList{"Event Sounds is currently Disabled!\r\nIt can be Enabled in the Options menu."});
    EXPECT_TRUE(sound.played.isEmpty());
    // Disabled sounds are no failure: the message replaces the preview, and the path is still
    // stored and the dialog closed.
    EXPECT_EQ(setting("Sounds", "TroublePath"), wave);
    EXPECT_EQ(form->state().TroublePath(), wave);
    EXPECT_EQ(setting("Sounds", "AlarmPath"), "<missing>");
    EXPECT_FALSE(d.isVisible());
}

TEST_F(EventSoundSetupTest, CancelInTheFileDialogKeepsTheDialogOpen)
{
    frmEventSoundSetup& d = open();
    // Cancelling the choice of a file leads back to the setup dialog without a message; its own
    // Cancel button is what closes it.
    choose(std::nullopt);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(setting("Sounds", "AlarmPath"), "<missing>");
    click("btnCancel");
    EXPECT_FALSE(d.isVisible());
}

TEST_F(EventSoundSetupTest, AFileThatIsNoWaveFileIsRefusedWithAClearMessage)
{
    setSetting("Sounds", "Enabled", "True");
    QByteArray noFormat = waveBytes();
    // Offset 12 is where the format chunk's name starts, after "RIFF", the length and "WAVE", 4
    // bytes each. The new name is as long as the old one, so all lengths stay right and just the
    // format chunk is missing.
    noFormat.replace(12, 4, "junk");
    QByteArray cut = waveBytes();
    // The first 20 bytes are the RIFF header (12) and the format chunk's name and length (8), so a
    // cut at 30 leaves 10 of the chunk's 16 bytes.
    cut.truncate(30);
    const struct {
        const char* name;
        QByteArray bytes;
    } files_[] = {
        {"notes.wav", "These are not sounds.\r\n"},
        {"empty.wav", ""},
        {"song.wav", "ID3\x03\x00 an mp3 renamed"},
        {"noformat.wav", noFormat},
        {"cut.wav", cut},
    };
    // One dialog serves all rounds, so each refusal must also leave it fit for another try.
    frmEventSoundSetup& d = open();
    for (const auto& f : files_) {
        SCOPED_TRACE(f.name);
        const QString path = file(QString::fromLatin1(f.name), f.bytes);
        choose(path);
        EXPECT_EQ(boxes(), QStringList{"There was an Error Opening the File!\r\nError# 321  The file " + path + " is not a wave (.wav) sound file."});
        // boxes() has handed over the message and emptied the record, so the next round starts
        // with none.
        ASSERT_EQ(prompt.shown.size(), 0);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(sound.played.isEmpty());
        EXPECT_EQ(setting("Sounds", "AlarmPath"), "<missing>");
    }
    // This file is not created, so the answer is "File not found" with its own number and not the
    // wave message.
    const QString gone = root.filePath("waves/gone.wav");
    choose(gone);
    EXPECT_EQ(boxes(), QStringList{"There was an Error Opening the File!\r\nError# 53  File not found: " + gone});
    EXPECT_TRUE(d.isVisible());
}

TEST_F(EventSoundSetupTest, TheProgramsOwnSoundsAreWaveFiles)
{
    // The test run has to set this variable. Unset, it reads as an empty string, and the paths
    // below would start at the root folder.
    const QString bin = qEnvironmentVariable("TARN_BIN_DIR");
    for (const char* name : {"/sounds/alarm.wav", "/sounds/trouble.wav"})
        EXPECT_NO_THROW(checkWaveFile(bin + QString::fromLatin1(name))) << name;
}

} // namespace
