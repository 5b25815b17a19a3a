#pragma once
// What the data layer needs of the main window, and what it reports to it.
// The data layer says what it found (the network, each profile's station);
// the main window decides how that looks (pictures, blinking). BrandvaleForm
// implements it; tests of the data layer use a recording fake.
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <functional>
#include <optional>

namespace tarn {

// What the poll found of one profile's station, in the order it found it.
enum class ProfileStatus {
    Unreachable, // its share does not answer
    Reachable,   // its share answers (again); what it showed before stays
    Alarm,       // an alarm event arrived
    Trouble,     // a trouble event arrived
    Normal,      // a reset event arrived: back to normal
};

class ShellHooks {
public:
    virtual ~ShellHooks() = default;

    // Status bar panels 1 to 4 lose their pictures and texts.
    virtual void ClearStatusBar() = 0;
    // True when the installation's customer location ends in "China"/"CHINA".
    virtual bool chineseDescriptions() const = 0;

    // Status area: Label1 text and weight, mouse pointer.
    virtual void setStatusLabel(const QString& text) = 0;
    virtual void setStatusLabelBold(bool bold) = 0;
    virtual void restoreCursor() = 0;

    // The computer's network at a poll tick: up (the status area names the
    // profile in use) or down.
    virtual void reportNetwork(bool alive, const QString& profileName) = 0;
    // What a poll tick found of the station of profile slot 1..6.
    virtual void reportProfileStatus(int slot, ProfileStatus status) = 0;

    // Hands new events of the profile in use to the current events window:
    // NewEventCount is set, Advance_Event runs, NewEventCount goes back to 0.
    virtual void setNewEventCount(int count) = 0;
    virtual void advanceEvent() = 0;
    // The station in use has been read for the first time since its profile
    // was listed (its newest events are known now): the current events list
    // shows them, as a reload, without sounds or printing.
    virtual void reloadCurrentEvents() {}
    // The configuration of the installation in use was read (or changed):
    // its title and zone names follow.
    virtual void installationRead() {}

    // The watch of a profile slot changed: Working (again), Fault (its
    // database cannot be read; its box has been shown once), Busy (locked by
    // the station for longer than the poll tolerates), NotAnswering (its
    // worker is stuck on the station's folder, a share that hangs). The main
    // window shows it on the connection button and in the title.
    enum class StationHealth { Working,
                               Fault,
                               Busy,
                               NotAnswering };
    virtual void stationHealthChanged(int /*slot*/, StationHealth /*health*/) {}

    // Where the watch of a station starts when the station is first met in
    // this run (`station` is its folder, cleaned: CBVDatabase::stationKey):
    // the events after this number are new. Nothing: from its newest event,
    // as a desktop does. A forwarder answers where its outbox left off, so
    // that the events recorded while it was not running are forwarded too.
    virtual std::optional<qint64> resumeAfter(const QString& /*station*/) { return std::nullopt; }
    // Asked at every poll of a station: a number below what the station has
    // seen makes its next step read the events after it again (events a
    // forwarder could not take yet). Nothing: it goes on.
    virtual std::optional<qint64> rewindTo(const QString& /*station*/) { return std::nullopt; }
    // At most this many new events of a station per step (a long backlog is
    // read in parts, one per tick); 0: all of them at once.
    virtual int eventsPerStep() const { return 0; }

    // Waits, without holding the poll, until `done` is true: a request to a
    // station runs on a thread of its own meanwhile. False when the user
    // cancelled the wait (the answer is then dropped when it comes). The
    // main window shows a progress window with Cancel when it lasts; this
    // plain form lets the event loop run, without user input, until done.
    virtual bool waitForStation(const QString& what, const std::function<bool()>& done)
    {
        (void)what;
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        return true;
    }
};

} // namespace tarn
