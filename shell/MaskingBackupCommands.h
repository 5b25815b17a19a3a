#pragma once
// The event masking dialog (Reports > Event Masking) and the event backup
// window (File > Event Data Backup): each open once, in front of the main
// window without blocking it, brought forward when asked for again. The
// menu guards the commands (a profile in use, its share answering) before
// calling these.
#include <QObject>
#include <QPointer>

namespace tarn {

class BrandvaleForm;
class frmBackup;
class frmEventMasking;

class MaskingBackupCommands : public QObject {
    Q_OBJECT
public:
    explicit MaskingBackupCommands(BrandvaleForm& main);

    void openEventMasking();
    void openBackup();

    // The windows while they are open, else null.
    frmEventMasking* eventMasking() const;
    frmBackup* backup() const;

private:
    BrandvaleForm& m_main;
    QPointer<frmEventMasking> m_masking;
    QPointer<frmBackup> m_backup;
};

} // namespace tarn
