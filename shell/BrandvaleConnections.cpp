// Connection profiles in the main window: the Connections menu entries and
// the connection buttons, switching the profile in use, the title, and the
// database test.
#include "shell/BrandvaleForm.h"
#include "data/CBVDatabase.h"
#include "data/CBrandvaleServer.h"
#include "shell/LivePrinter.h"
#include "shell/MaskingBackupCommands.h"
#include "shell/OperatorAccess.h"
#include "shell/ReviewCommands.h"
#include "platform/PlatformServices.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"
#include "windows/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>
#include <array>
#include <optional>

namespace tarn {

namespace {
const char* const TitleStem = QT_TRANSLATE_NOOP("tarn::BrandvaleForm", "Tarnwick Remote   ->  ");

// A connection button's caption: the profile's name, elided so that six
// buttons fit the toolbar of the smallest main window (the tool tip keeps
// the whole name).
QString connectionCaption(const QString& name)
{
    const QFontMetrics metrics(QApplication::font("QToolButton"));
    return metrics.elidedText(name, Qt::ElideRight, metrics.horizontalAdvance(QLatin1Char('x')) * 8);
}
} // namespace

QAction* BrandvaleForm::connectionEntry(int index) const
{
    return index >= 0 && index < m_connectionEntries.size() ? m_connectionEntries.at(index) : nullptr;
}

void BrandvaleForm::PopulateMenu()
{
    // What the buttons showed, by profile name: a profile that moves to
    // another slot (one listed before it was deleted) takes its pending
    // alarm or trouble and its picture with it.
    std::array<QString, 7> oldNames;
    std::array<Pending, 7> oldPending = m_pending;
    std::array<int, 7> oldPictures{};
    // Whichever way this ends, the first-start note follows the list.
    struct NoteFollows {
        OperatorAccess* access;
        ~NoteFollows()
        {
            if (access)
                access->updateNoProfilesNote();
        }
    } noteFollows{m_operatorAccess};
    try {
        const int n = connectionEntryCount();
        for (int k = 1; k <= n && k < int(oldNames.size()); ++k) {
            if (QAction* entry = connectionEntry(k))
                oldNames[size_t(k)] = entry->text();
            oldPictures[size_t(k)] = connectionPicture(k);
            // The profile that was in use shows its state on the status bar.
            QAction* button = toolbarButton(5 + k);
            if (button && button->isChecked()) {
                oldPending[size_t(k)] = statusBarPending();
                if (oldPictures[size_t(k)] != picture::Unreachable)
                    oldPictures[size_t(k)] = pictureFor(oldPending[size_t(k)]);
            }
        }
        for (int k = 1; k <= n; ++k) {
            if (QAction* button = toolbarButton(5 + k))
                button->setVisible(false);
            delete m_connectionEntries.takeLast();
        }

        if (database().CurrentIndex == 0)
            return;

        const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
        if (!profiles)
            throw Failure(err::TypeMismatch, tr("Type mismatch"));
        for (int i = 0; i < profiles->size(); ++i) {
            const QString& name = profiles->at(i).first;
            QAction* button = toolbarButton(FirstConnectionButton + i);
            if (!button)
                throw Failure(err::SubscriptRange, tr("Index out of bounds"));
            button->setVisible(true);
            button->setText(connectionCaption(name));
            button->setToolTip(name);

            auto* entry = new QAction(name, m_connectionMenu);
            const int index = i + 1;
            entry->setObjectName(QStringLiteral("mnuConnections_%1").arg(index));
            connect(entry, &QAction::triggered, this, [this, index] { mnuConnections_Click(index); });
            m_connectionMenu->addAction(entry);
            m_connectionEntries.append(entry);
            if (index < int(m_pending.size())) {
                const auto was = std::find(oldNames.cbegin() + 1, oldNames.cend(), name);
                const size_t from = was == oldNames.cend() ? 0 : size_t(was - oldNames.cbegin());
                m_pending[size_t(index)] = from ? oldPending[from] : Pending{};
                setConnectionPicture(index, from ? oldPictures[from] : picture::Normal);
            }
            UpdateConnectionButtons();
        }
        for (int k = profiles->size() + 1; k < int(m_pending.size()); ++k)
            m_pending[size_t(k)] = Pending{};
        updateBlinking();
    } catch (const std::exception&) {
        // Said without waiting: at start the poll and live printing begin all the same.
        m_platform.prompt->notify(tr("Using Default Profile"), MsgIcon::None, applicationTitle());
    }
}

void BrandvaleForm::showPendingOfProfileInUse()
{
    takeProfile(database().CurrentIndex);
    updateBlinking();
}

void BrandvaleForm::UpdateConnectionButtons()
{
    const int current = database().CurrentIndex;
    for (int k = 1; k <= connectionEntryCount(); ++k) {
        QAction* button = toolbarButton(5 + k);
        if (!button)
            break;
        if (k == current) {
            button->setChecked(true);
            setButtonPicture(5 + k, picture::Normal);
        } else {
            button->setChecked(false);
        }
    }
}

void BrandvaleForm::Change_TitleBar()
{
    CBVDatabase& db = database();
    // Without a profile in use there is no installation to name (the
    // profile path is then the program folder, which holds no configuration).
    // A configuration that cannot be read names none either; the failure
    // reaches the caller once the title is shown.
    QString info;
    std::optional<Failure> unreadable;
    try {
        if (db.CurrentIndex != 0)
            info = server().GetCustomerInfo(db.ProfilePath);
    } catch (const Failure& f) {
        unreadable = f;
    }
    const qsizetype plus = info.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        m_state.setCustomer(info.left(plus), info.mid(plus + 1));
        showTitle(tr(TitleStem) + m_state.CustomerName() + QStringLiteral("  ") + m_state.CustomerLocation());
    } else {
        m_state.clearCustomer();
        showTitle(tr(TitleStem) + QStringLiteral("  "));
    }
    setStatusLabelBold(true);
    setStatusLabel(db.ProfileName);
    if (unreadable)
        throw *unreadable;
}

// The title names every station whose watch is in fault or busy, after the
// installation's own title.
void BrandvaleForm::showTitle(const QString& base)
{
    m_titleBase = base;
    QStringList states;
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    for (int k = 1; k < int(m_stationHealth.size()); ++k) {
        const StationHealth h = m_stationHealth[size_t(k)];
        if (h == StationHealth::Working)
            continue;
        const QString name = profiles && k <= profiles->size() ? profiles->at(k - 1).first : QString::number(k);
        states << name
                + (h == StationHealth::Busy               ? tr(": busy")
                       : h == StationHealth::NotAnswering ? tr(": not answering")
                                                          : tr(": fault"));
    }
    setWindowTitle(states.isEmpty() ? base : base + QStringLiteral("   [") + states.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

void BrandvaleForm::stationHealthChanged(int slot, StationHealth health)
{
    if (slot < 1 || slot >= int(m_stationHealth.size()))
        return;
    const StationHealth before = m_stationHealth[size_t(slot)];
    m_stationHealth[size_t(slot)] = health;
    // A station in fault shows the unreachable picture; the title says which.
    if ((health == StationHealth::Fault || health == StationHealth::NotAnswering) && connectionPicture(slot) != picture::Unreachable
        && toolbarButton(5 + slot))
        setButtonPicture(5 + slot, picture::Unreachable);
    showTitle(m_titleBase.isEmpty() ? windowTitle() : m_titleBase);
    emit stationHealthShown(slot);
    // The station in use works again: its installation's title and zone
    // names, which could not be read meanwhile. A failure leaves them as
    // they are; the poll goes on.
    if (before != StationHealth::Working && health == StationHealth::Working && m_bvs && m_bvs->Database
        && slot == m_bvs->Database->CurrentIndex) {
        try {
            Change_TitleBar();
            m_bvs->InitializeZoneName();
        } catch (const Failure&) {
        }
    }
}

void BrandvaleForm::Toolbar1_ButtonClick(int index)
{
    runCommand(ProcToolbarButton, [&] {
        if (index == TestDbButton) {
            testDatabase();
        } else if (index == EventsButton) {
            ReviewCommands* review = reviewCommandsOf(*this);
            if (review && guardProfileInUse())
                review->openReviewEvents();
        } else if (index >= FirstConnectionButton && index <= ButtonCount) {
            // A click toggles the button by itself: the pressed button is
            // always the one of the profile in use.
            const int current = database().CurrentIndex;
            for (int k = 1; k <= 6; ++k)
                toolbarButton(5 + k)->setChecked(k == current);
            switchConnection(index - 5, toolbarButton(index)->toolTip(), true);
        }
    });
}

void BrandvaleForm::mnuConnections_Click(int index)
{
    runCommand(ProcMenuCommand, [&] {
        QAction* entry = connectionEntry(index);
        if (!entry)
            throw Failure(err::SubscriptRange, tr("Subscript out of range"));
        switchConnection(index, entry->text(), false);
    });
}

void BrandvaleForm::mnutestcommunications_Click()
{
    runCommand(ProcMenuCommand, [&] { testDatabase(); });
}

// The switch from a button (`fromToolbar`) also clears the hand-over count. The live-print lines collected so far stay: they are
// printed under their own console's head (LivePrinter), so none is lost.
void BrandvaleForm::switchConnection(int slot, const QString& name, bool fromToolbar)
{
    CBVDatabase& db = database();
    if (!server().GetNetShareConnection(slot)) {
        m_platform.prompt->message(tr("No network connection to ") + name, MsgIcon::None,
                                   MsgButtons::Ok, applicationTitle());
        return;
    }
    const auto profiles = m_platform.settings->list(QStringLiteral("Profiles"));
    if (!profiles)
        throw Failure(err::TypeMismatch, tr("Type mismatch"));
    if (name.isEmpty())
        return;
    if (slot < 1 || slot > profiles->size())
        throw Failure(err::SubscriptRange, tr("Subscript out of range"));
    const QString path = profiles->at(slot - 1).second;

    const int left = db.CurrentIndex;
    db.ProfileName = name;
    db.ProfilePath = path;
    m_platform.settings->write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QString::number(slot));
    db.CurrentIndex = slot;

    // What was pending on the profile left stays on its button; the status
    // bar then shows only the profile taken (whichever way it was chosen).
    // (A switch to the profile in use keeps its pending alarm and trouble.)
    leaveProfile(left);
    UpdateConnectionButtons();
    // A configuration that cannot be read is said when the switch is done,
    // in a box that does not wait; the switch completes all the same.
    NotesBatch notes(*this);
    LoadInstallation();
    ClearStatusBar();

    if (fromToolbar)
        m_state.setNewEventCount(0);
    // The list shows the profile taken, whether its window is open or not.
    m_pipeline->reload(m_state.NewEventCount());
    takeProfile(slot);
    updateBlinking();
    // An open review window shows the new profile's history.
    if (ReviewCommands* review = reviewCommandsOf(*this))
        review->profileSwitched();
    if (m_maskingBackup)
        m_maskingBackup->profileSwitched();
}

bool BrandvaleForm::guardProfileInUse()
{
    const int current = database().CurrentIndex;
    if (current == 0) {
        // Say why the command does nothing, and what to do.
        m_platform.prompt->message(tr("No station profile is in use, so there is nothing to show.\r\nAdd a "
                                      "station with Connections > Manage Profiles, or choose a profile "
                                      "in the Connections menu."),
                                   MsgIcon::Information, MsgButtons::Ok, applicationTitle());
        return false;
    }
    if (!server().GetNetShareConnection(current)) {
        m_platform.prompt->message(tr("Lost Network Connection!"), MsgIcon::None, MsgButtons::Ok,
                                   applicationTitle());
        return false;
    }
    return true;
}

void BrandvaleForm::testDatabase()
{
    if (guardProfileInUse())
        server().TestCommunications();
}

} // namespace tarn
