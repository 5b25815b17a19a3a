#include "shell/DesktopNotifier.h"
#include "data/CBVDatabase.h"
#include "data/EventRecord.h"
#include "data/StationStore.h"
#include "watch/EventPipeline.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "shell/BrandvaleForm.h"
#include "windows/Pictures.h"

#include <QCoreApplication>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace tarn {

namespace {

const QString SettingsSection = QStringLiteral("Settings");
// Events of one kind named in one notification; more are counted.
constexpr int LinesPerNotification = 3;
// How far back a remote station's rows are searched for the event reported.
constexpr qint64 RemoteRowsSearched = 50;

bool isAlarmClass(event::CodeClass c)
{
    return c == event::CodeClass::Alarm || c == event::CodeClass::SecondAlarm;
}

QString zoneLine(int card, std::optional<int> zone)
{
    if (card == 0)
        return QCoreApplication::translate("tarn::DesktopNotifier", "Summation controller");
    if (!zone)
        return QCoreApplication::translate("tarn::DesktopNotifier", "Card %1 (zones %2 & %3)").arg(card).arg(2 * card - 1).arg(2 * card);
    return QCoreApplication::translate("tarn::DesktopNotifier", "Zone %1 (card %2)").arg(*zone).arg(card);
}

} // namespace

QString watchStateText(WatchState state)
{
    switch (state) {
    case WatchState::Normal:
        return QCoreApplication::translate("tarn::DesktopNotifier", "normal");
    case WatchState::Trouble:
        return QCoreApplication::translate("tarn::DesktopNotifier", "trouble");
    case WatchState::Unreachable:
        return QCoreApplication::translate("tarn::DesktopNotifier", "unreachable");
    case WatchState::Alarm:
        return QCoreApplication::translate("tarn::DesktopNotifier", "ALARM");
    }
    return QString();
}

DesktopNotifier::DesktopNotifier(BrandvaleForm& form, std::unique_ptr<DesktopSignals> desktop)
    : QObject(&form), m_form(form), m_desktop(std::move(desktop))
{
    setObjectName(QStringLiteral("DesktopNotifier"));
    const SettingsStore* settings = form.platform().settings;
    bool enabled = true;
    try {
        enabled = settings ? settings->readBool(SettingsSection, QString::fromLatin1(SettingKey), true) : true;
    } catch (const std::exception&) {
        enabled = true; // a value that is no Boolean: the default
    }
    ShellState& state = form.state();
    state.setDesktopNotifications(enabled);

    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("mnuNotificationArea"));
    m_show = m_menu->addAction(tr("&Show Tarnwick Remote"));
    m_show->setObjectName(QStringLiteral("mnuShowMainWindow"));
    connect(m_show, &QAction::triggered, this, &DesktopNotifier::showMainWindow);
    m_menu->addSeparator();
    m_sounds = m_menu->addAction(tr("&Event Sounds Enabled"));
    m_sounds->setObjectName(QStringLiteral("mnuTraySounds"));
    m_sounds->setCheckable(true);
    // The main window turns the sounds as its Options menu does (state and
    // settings); both ticks follow the state.
    connect(m_sounds, &QAction::triggered, this, [this](bool on) {
        m_form.setEventSounds(on);
        syncMenu();
    });
    connect(&state, &ShellState::soundsEnabledChanged, m_sounds, &QAction::setChecked);
    m_notifications = m_menu->addAction(tr("Desktop &Notifications"));
    m_notifications->setObjectName(QStringLiteral("mnuTrayNotifications"));
    m_notifications->setCheckable(true);
    connect(m_notifications, &QAction::triggered, this, &DesktopNotifier::setEnabled);
    connect(&state, &ShellState::desktopNotificationsChanged, this, [this](bool on) {
        m_notifications->setChecked(on);
        if (!on)
            m_pending.clear();
    });
    connect(m_menu.get(), &QMenu::aboutToShow, this, &DesktopNotifier::syncMenu);
    syncMenu();
    m_desktop->setMenu(m_menu.get());
    m_desktop->setActivationHandler([this] { showMainWindow(); });

    connect(&form, &BrandvaleForm::profileStatusReported, this, &DesktopNotifier::profileStatusReported);
    connect(&form.eventPipeline(), &EventPipeline::newEvent, this, &DesktopNotifier::newEventHandedOn);
    connect(&form, &BrandvaleForm::newEventsShown, this, &DesktopNotifier::newEventsShown);
    // A station whose worker is stuck reports nothing more: its health says so.
    connect(&form, &BrandvaleForm::stationHealthShown, this, &DesktopNotifier::refresh);
    // The indicators of the profile in use also go out on a switch or a
    // clear: the icon follows them each second.
    m_refresh = new QTimer(this);
    m_refresh->setInterval(1000);
    connect(m_refresh, &QTimer::timeout, this, &DesktopNotifier::refresh);
    m_refresh->start();
    refresh();
}

DesktopNotifier::~DesktopNotifier() = default;

// The constructor makes the form the parent, which would delete the notifier along with the form.
// The parent is removed so that the returned unique_ptr is the only owner.
std::unique_ptr<DesktopNotifier> DesktopNotifier::attach(BrandvaleForm& form)
{
    auto notifier = std::make_unique<DesktopNotifier>(form, makeDesktopSignals(nullptr));
    notifier->setParent(nullptr); // owned by the caller
    return notifier;
}

bool DesktopNotifier::enabled() const
{
    return m_form.state().DesktopNotifications();
}

// The state changes first and the setting is written afterwards, so a failed write does not undo
// the switch.
void DesktopNotifier::setEnabled(bool on)
{
    m_form.state().setDesktopNotifications(on);
    if (SettingsStore* settings = m_form.platform().settings) {
        try {
            settings->writeBool(SettingsSection, QString::fromLatin1(SettingKey), on);
        } catch (const std::exception&) {
            // The store reports a file it cannot write when it is next used
            // by a window; the switch holds for this run.
        }
    }
    syncMenu();
}

void DesktopNotifier::syncMenu()
{
    m_sounds->setChecked(m_form.state().SoundsEnabled());
    m_notifications->setChecked(enabled());
}

// All three must hold. A window that is on screen but does not have the focus counts as out of
// view, and events are then still notified.
bool DesktopNotifier::mainWindowInView() const
{
    return m_form.isVisible() && !m_form.isMinimized() && m_form.isActiveWindow();
}

void DesktopNotifier::showMainWindow()
{
    // show() alone would leave a minimised window minimised.
    if (m_form.isMinimized())
        m_form.showNormal();
    else
        m_form.show();
    m_form.raise();
    m_form.activateWindow();
}

// The profiles as the poll's last look at the settings found them: the
// icon's refresh each second and after every station's report does not look
// at the file again.
int DesktopNotifier::profileCount() const
{
    const SettingsStore* settings = m_form.platform().settings;
    const auto profiles = settings ? settings->listAsSeen(QStringLiteral("Profiles")) : std::nullopt;
    return profiles ? std::min<int>(int(profiles->size()), 6) : 0;
}

QString DesktopNotifier::profileName(int slot) const
{
    const SettingsStore* settings = m_form.platform().settings;
    const auto profiles = settings ? settings->listAsSeen(QStringLiteral("Profiles")) : std::nullopt;
    if (profiles && slot >= 1 && slot <= int(profiles->size()))
        return profiles->at(slot - 1).first;
    return tr("Profile %1").arg(slot);
}

void DesktopNotifier::profileStatusReported(int slot, ProfileStatus status)
{
    if (slot < 1 || slot > 6)
        return;
    WatchState& state = m_states[size_t(slot)];
    switch (status) {
    case ProfileStatus::Unreachable:
        state = WatchState::Unreachable;
        break;
    case ProfileStatus::Reachable:
        // Being reachable only ends Unreachable. An alarm or trouble already noted stays, since
        // reaching the station says nothing about its events.
        if (state == WatchState::Unreachable)
            state = WatchState::Normal;
        break;
    case ProfileStatus::Alarm:
        state = WatchState::Alarm;
        remoteEventArrived(slot, status);
        break;
    case ProfileStatus::Trouble:
        // A trouble does not lower an alarm: the state stays Alarm, yet the trouble is still
        // handed to remoteEventArrived() for its own notification.
        if (state != WatchState::Alarm)
            state = WatchState::Trouble;
        remoteEventArrived(slot, status);
        break;
    case ProfileStatus::Normal:
        state = WatchState::Normal;
        break;
    }
    refresh();
}

void DesktopNotifier::remoteEventArrived(int slot, ProfileStatus status)
{
    if (!enabled() || mainWindowInView())
        return;
    const bool alarm = status == ProfileStatus::Alarm;
    // The reported row itself, from what the poll has seen of the station:
    // its zone and description. The poll's reading stands whatever happens here.
    QString line = alarm ? tr("Alarm") : tr("Trouble");
    try {
        CBVDatabase* db = m_form.databaseIfAny();
        if (db) {
            RecordSet rows = db->seenEvents(slot, RemoteRowsSearched);
            const int rack = rows.requireColumn(QStringLiteral("RackID"));
            const int card = rows.requireColumn(QStringLiteral("CardID"));
            const int zone = rows.requireColumn(QStringLiteral("ZoneNumber"));
            const int code = rows.requireColumn(QStringLiteral("EventCode"));
            for (int i = rows.RecordCount(); i >= 1; --i) {
                rows.SetAbsolutePosition(i);
                const QString c = rows.text(code);
                const bool match = alarm ? c == QLatin1String(event::code::Alarm)
                                         : event::inWideTroubleRange(event::codeValue(c));
                if (!match)
                    continue;
                const int cardNo = event::cardNumber(int(rows.intValue(rack)), int(rows.intValue(card)));
                std::optional<int> zoneNo;
                if (!rows.isNull(zone))
                    zoneNo = int(rows.intValue(zone));
                QString description = db->describeSeen(slot, c);
                if (description.isEmpty())
                    description = line;
                line = description + QStringLiteral(" - ") + zoneLine(cardNo, zoneNo);
                break;
            }
        }
    } catch (const std::exception&) {
        // Locked or unreadable just now: the notification says what the poll found.
    }
    queue(slot, alarm, line);
}

// Each new event of the profile in use, as the event pipeline hands it on.
void DesktopNotifier::newEventHandedOn(const NewEvent& e)
{
    if (!enabled() || mainWindowInView())
        return;
    const CBVDatabase* db = m_form.databaseIfAny();
    if (!db)
        return;
    const CurrentEventRow& row = e.row;
    const bool alarm = isAlarmClass(row.event.code.cls);
    if (!alarm && !event::isTroubleGroup(row.event.group))
        return;
    QString where;
    if (row.event.card == 0)
        where = tr("Summation controller");
    else if (row.event.zone)
        where = tr("Zone ") + row.zone + tr(" (card ") + row.card + QLatin1Char(')');
    else
        where = tr("Card ") + row.card + tr(" (zones ") + row.zone + QLatin1Char(')');
    queue(db->CurrentIndex, alarm, row.description + QStringLiteral(" - ") + where + QStringLiteral(", ") + row.dateTime);
}

void DesktopNotifier::newEventsShown(int count)
{
    if (count <= 0 || !enabled() || mainWindowInView())
        return;
    refresh();
}

// Merges lines by slot and kind, so each station gets at most one alarm and one trouble
// notification per flush.
void DesktopNotifier::queue(int slot, bool alarm, const QString& line)
{
    // Only the first entry starts the timer. With a delay of zero it fires once control is back in
    // the event loop, so a burst handled in one go is collected whole.
    if (m_pending.isEmpty())
        QTimer::singleShot(0, this, &DesktopNotifier::flush);
    for (Pending& p : m_pending) {
        if (p.slot == slot && p.alarm == alarm) {
            // Counted even when the line is not kept; flush() works out the remainder from this.
            ++p.count;
            if (p.lines.size() < LinesPerNotification)
                p.lines << line;
            return;
        }
    }
    m_pending.append(Pending{slot, alarm, QStringList{line}, 1});
}

void DesktopNotifier::flush()
{
    const QList<Pending> pending = std::exchange(m_pending, {});
    if (!enabled())
        return;
    for (const Pending& p : pending) {
        const QString title = (p.alarm ? tr("ALARM at ") : tr("Trouble at ")) + profileName(p.slot);
        QString body = p.lines.join(QLatin1Char('\n'));
        if (p.count > p.lines.size())
            body += tr("\nand %1 more").arg(p.count - p.lines.size());
        m_desktop->notify(title, body, p.alarm);
    }
}

void DesktopNotifier::refresh()
{
    const CBVDatabase* db = m_form.databaseIfAny();
    const int current = db ? db->CurrentIndex : 0;
    if (current >= 1 && current <= 6 && m_states[size_t(current)] != WatchState::Unreachable) {
        // The profile in use: its status bar indicators.
        if (m_form.panelPicture(1) != 0)
            m_states[size_t(current)] = WatchState::Alarm;
        else if (m_form.panelPicture(3) != 0)
            m_states[size_t(current)] = WatchState::Trouble;
        else
            m_states[size_t(current)] = WatchState::Normal;
    }
    const int count = profileCount();
    WatchState worst = WatchState::Normal;
    QStringList lines;
    for (int slot = 1; slot <= count; ++slot) {
        const WatchState state = m_states[size_t(slot)];
        // A station whose worker is stuck on its folder (a share that hangs)
        // is out of reach for now; an alarm it raised before still shows.
        if (m_form.stationHealth(slot) == ShellHooks::StationHealth::NotAnswering) {
            worst = std::max(worst, std::max(state, WatchState::Unreachable));
            lines << profileName(slot) + QStringLiteral(": ")
                    + (state == WatchState::Alarm ? watchStateText(state) + tr(", not answering")
                                                  : tr("not answering"));
            continue;
        }
        worst = std::max(worst, state);
        lines << profileName(slot) + QStringLiteral(": ") + watchStateText(state);
    }
    const QString toolTip = tr("Tarnwick Remote") + (lines.isEmpty() ? QString() : QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    if (m_shown && worst == m_worst && toolTip == m_toolTip)
        return;
    m_shown = true;
    m_worst = worst;
    m_toolTip = toolTip;
    m_desktop->showState(worst, toolTip);
}

} // namespace tarn
