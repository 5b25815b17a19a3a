#pragma once
// "Event Sound Setup": picks the wave file played for alarm events or for
// trouble events. The file chosen is checked to be a wave file, played once
// (when event sounds are on) and stored.
#include "dialogs/SettingsDialog.h"

class QGroupBox;
class QRadioButton;

namespace tarn {

class frmEventSoundSetup final : public SettingsDialog {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 1010;

    explicit frmEventSoundSetup(MainWindow& main, QWidget* parent = nullptr);

    int helpTopic() const override { return HelpTopic; }

    void btnContinue_Click();
    void btnCancel_Click();

    QGroupBox* Frame1 = nullptr;
    QRadioButton* optAlarm = nullptr;
    QRadioButton* optTrouble = nullptr;

private:
    void showError(long number, const QString& description);
};

} // namespace tarn
