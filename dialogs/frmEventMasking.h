#pragma once
// The event masking dialog: one check box per event type, stored as this
// computer's mask of the station in use (the review window's "Use Event
// Masking" and the report wizard's default marks read it). Changes are
// kept in the held mask set until Apply or OK writes them; Cancel drops
// what was not applied.
#include "data/RecordSet.h"

#include <QDialog>
#include <QHash>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tarn {

class CheckAllList;
class MainWindow;

class frmEventMasking : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 1009;

    // Loading: centred on the main window, caption with the profile in use,
    // the list filled from this computer's mask.
    explicit frmEventMasking(MainWindow& main, QWidget* parent = nullptr);
    ~frmEventMasking() override;

    int helpTopic() const { return HelpTopic; }
    // The profile in use changed: the list shows the new profile's mask,
    // so that Apply and OK never write one station's choices into another.
    void profileSwitched();
    // The mask set held now (nothing when it could not be read).
    const std::optional<RecordSet>& maskSet() const { return m_mask; }

    // ---- handlers ---------------------------------------------------------------
    void btnCheckAll_Click();
    void btnUncheckAll_Click();
    void btnApply_Click();
    void btnOK_Click();
    void btnCancel_Click();
    void btnHelp_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void centreOnMainWindow();
    void Form_Load();
    void EventCodeList_ItemCheck(QListWidgetItem* item);

    // Writes the held set; true when every row was written.
    bool saveMask();
    void fetchMask();
    void showError(long number, const QString& description);
    MainWindow& m_main;
    std::optional<RecordSet> m_mask;
    // Row of the held set by event code (upper case): list entries are
    // paired with rows by code, so a fresh set after Apply still pairs.
    QHash<QString, int> m_rowOfCode;
    bool m_loading = false;
    bool m_placed = false;

    QLabel* Label1 = nullptr;
    CheckAllList* m_checks = nullptr;
    QListWidget* EventCodeList = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
};

} // namespace tarn
