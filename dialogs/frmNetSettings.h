#pragma once
// "Network Settings": the polling rate (the poll timer's interval) and the
// polling time-out (how long the echo of a station's computer may take).
// OK applies both to the running poll at once and writes them to
// Customer.ini, whose first line is kept as it is; the file is replaced
// whole, so a failure leaves it as it was.
#include "data/CustomerIni.h"
#include "dialogs/SettingsDialog.h"

class QGroupBox;
class QLineEdit;

namespace tarn {

class frmNetSettings final : public SettingsDialog {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 2002;
    // The values the dialog accepts, the same that start-up accepts from
    // Customer.ini. A value outside them is refused with a message naming
    // the range; nothing is stored or applied in its place.
    static constexpr int MinPollingRate = CustomerIni::MinPollingRate;
    static constexpr int MaxPollingRate = CustomerIni::MaxPollingRate;
    static constexpr int MinTimeout = CustomerIni::MinMaxPing;
    static constexpr int MaxTimeout = CustomerIni::MaxMaxPing;

    // Opening: the poll's interval and the echo time-out in the two boxes.
    explicit frmNetSettings(MainWindow& main, QWidget* parent = nullptr);

    int helpTopic() const override { return HelpTopic; }

    void btnOK_Click();
    void btnCancel_Click();

    QGroupBox* Frame1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLineEdit* Text2 = nullptr;

private:
    void showError(long number, const QString& description);
    // False, after saying which values `box` may hold, when `value` lies
    // outside `low`..`high`.
    bool inRange(QLineEdit* box, const QString& what, qint64 value, int low, int high);
};

// Rewrites Customer.ini at `path` with its first line as it is (byte for
// byte), then "Network = <rate>" and "MaxPing = <timeout>", lines ending in
// CR LF. The new file replaces the old one whole. Throws a Failure when
// the file is missing or cannot be written.
void writeCustomerIni(const QString& path, int rate, int timeout);

} // namespace tarn
