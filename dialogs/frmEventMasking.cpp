#include "dialogs/frmEventMasking.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "windows/HelpKey.h"
#include "windows/Buttons.h"
#include "windows/CheckAllList.h"
#include "windows/MainWindow.h"
#include "windows/WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarn {

namespace {

// Both the map's keys and the lookups go through this function, so " ab " and "AB" name the same
// event code.
QString codeKey(const QString& code)
{
    return code.trimmed().toUpper();
}

} // namespace

frmEventMasking::frmEventMasking(MainWindow& main, QWidget* parent)
    : QDialog(parent ? parent : main.asWidget()), m_main(main)
{
    setObjectName(QStringLiteral("frmEventMasking"));
    setWindowTitle(tr("Event Masking"));
    buildControls();
    Form_Load();
    centreOnMainWindow();
}

frmEventMasking::~frmEventMasking() = default;

void frmEventMasking::buildControls()
{
    Label1 = new QLabel(
        tr("Check the box next to each Event Type you want included in the Review Events Screen."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    auto* checks = new CheckAllList(QStringLiteral("EventCodeList"), CheckAllList::CurrentOnCheckAll::Keep, this);
    m_checks = checks;
    EventCodeList = checks->list();
    EventCodeList->setMinimumSize(320, 300);
    btnApply = makeButton(this, "btnApply", tr("Apply"));
    btnOK = makeButton(this, "btnOK", tr("OK"));
    btnCancel = makeButton(this, "btnCancel", tr("Cancel"));
    btnHelp = makeButton(this, "btnHelp", tr("&Help"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(checks, 1);
    layout->addLayout(buttons);

    connect(EventCodeList, &QListWidget::itemChanged, this, &frmEventMasking::EventCodeList_ItemCheck);
    connect(btnApply, &QPushButton::clicked, this, &frmEventMasking::btnApply_Click);
    connect(btnOK, &QPushButton::clicked, this, &frmEventMasking::btnOK_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmEventMasking::btnCancel_Click);
    connect(btnHelp, &QPushButton::clicked, this, &frmEventMasking::btnHelp_Click);
    addHelpKey(this, [this] { btnHelp_Click(); });
}

void frmEventMasking::centreOnMainWindow()
{
    centreOn(*this, m_main.asWidget());
}

void frmEventMasking::showEvent(QShowEvent* event)
{
    // Centres once, on the first show; a window that is hidden and shown again stays where it was.
    if (!m_placed) {
        m_placed = true;
        centreOnMainWindow();
    }
    QDialog::showEvent(event);
}

void frmEventMasking::showError(long number, const QString& description)
{
    m_main.platform().prompt->message(
        tr("There was an Error with Event Masking!\r\nError# %1  %2").arg(number).arg(description),
        MsgIcon::Exclamation, MsgButtons::Ok);
}

// One entry per row of the mask set, checked as its `included` says (a
// null counts as not included).
void frmEventMasking::Form_Load()
{
    m_loading = true;
    EventCodeList->clear();
    try {
        if (CBVDatabase* db = m_main.databaseIfAny())
            setWindowTitle(tr("Event Masking ->  ") + db->ProfileName);
        fetchMask();
        if (m_mask) {
            RecordSet& rs = *m_mask;
            const int code = rs.requireColumn(QStringLiteral("EventCodeId"));
            const int description = rs.requireColumn(QStringLiteral("Description"));
            const int included = rs.requireColumn(QStringLiteral("included"));
            for (int r = 0; r < rs.RecordCount(); ++r) {
                auto* item = new QListWidgetItem(rs.textAt(r, description), EventCodeList);
                item->setData(Qt::UserRole, rs.textAt(r, code));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                const bool on = !rs.isNullAt(r, included) && rs.valueAt(r, included).toBool();
                item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            }
            if (EventCodeList->count() > 0)
                EventCodeList->setCurrentRow(0);
        }
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
    m_loading = false;
}

// The mask set of the station in use; a failure has been shown by the
// database box and leaves nothing held.
void frmEventMasking::fetchMask()
{
    m_mask = m_main.server().GetEventMask();
    // Cleared before the null check: when no set comes back, no row numbers of the former set
    // remain.
    m_rowOfCode.clear();
    if (!m_mask)
        return;
    const int code = m_mask->requireColumn(QStringLiteral("EventCodeId"));
    for (int r = 0; r < m_mask->RecordCount(); ++r)
        m_rowOfCode.insert(codeKey(m_mask->textAt(r, code)), r);
}

void frmEventMasking::EventCodeList_ItemCheck(QListWidgetItem* item)
{
    if (m_loading || !item || !m_mask)
        return;
    try {
        // The row is looked up by code and not by list position, because Apply fetches a new set
        // without rebuilding the list, and the new set may have its rows in another order.
        const auto row = m_rowOfCode.constFind(codeKey(item->data(Qt::UserRole).toString()));
        if (row == m_rowOfCode.cend())
            return; // the station no longer lists this code
        // Positions in the set count from 1 while the map holds rows from 0, so row 0 becomes
        // position 1.
        m_mask->SetAbsolutePosition(row.value() + 1);
        m_mask->update(QStringLiteral("included"), item->checkState() == Qt::Checked);
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

// Each change updates the mask set (EventCodeList_ItemCheck).
void frmEventMasking::btnCheckAll_Click()
{
    m_checks->checkAll();
}

void frmEventMasking::btnUncheckAll_Click()
{
    m_checks->uncheckAll();
}

// SaveEventMask writes every row and releases the set; when a row cannot
// be written it shows the database box and leaves the set as it was, so
// the choices are still held and can be applied again.
bool frmEventMasking::saveMask()
{
    // With no set held there is nothing to write, which counts as success, so OK can still close
    // the window.
    if (!m_mask)
        return true;
    m_main.server().SaveEventMask(*m_mask);
    // A set without columns has been released, which is the sign that the save succeeded; one that
    // still has columns was kept because of a failure.
    return m_mask->columnCount() == 0;
}

void frmEventMasking::btnApply_Click()
{
    try {
        if (!m_mask) {
            fetchMask(); // nothing was held: read the mask again
            return;
        }
        // After a save the held set is empty, so a new one is needed before further ticks can be
        // recorded. After a failed save the old set stays, along with the user's choices.
        if (saveMask())
            fetchMask();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmEventMasking::btnOK_Click()
{
    try {
        // The window stays open when the save fails, so the user can try again or cancel.
        if (saveMask())
            close();
    } catch (const Failure& f) {
        showError(f.number(), f.description());
    }
}

void frmEventMasking::profileSwitched()
{
    // Reloads the title, the set and the list for the new profile; ticks not yet applied are
    // dropped with the old set.
    Form_Load();
}

void frmEventMasking::btnCancel_Click()
{
    // Ticks made since the last save exist just in m_mask, and closing without saveMask leaves
    // them unsent.
    close();
}

void frmEventMasking::btnHelp_Click()
{
    m_main.ShowHelp(HelpTopic);
}

} // namespace tarn
