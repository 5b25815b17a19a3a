#pragma once
// The shared program fixture (program folder, settings store, station
// folders, platform fakes), the facade on it and a recording main window.
#include "data/CBrandvaleServer.h"
#include "data/ShellHooks.h"
#include "platform/Failure.h"
#include "tests/ProgramFixture.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tarn::testing {

class FakeShell final : public ShellHooks {
public:
    void ClearStatusBar() override { ++clears; }
    bool chineseDescriptions() const override { return chinese; }
    void setStatusLabel(const QString& text) override { label = text; }
    void setStatusLabelBold(bool b) override { bold = b; }
    void restoreCursor() override { ++cursorResets; }
    void reportNetwork(bool alive, const QString& profileName) override
    {
        networkAlive = alive;
        networkProfileName = profileName;
    }
    void reportProfileStatus(int slot, ProfileStatus status) override { statuses[slot].append(status); }
    // The last thing reported of a slot; Reachable before any report.
    ProfileStatus lastStatus(int slot) const
    {
        auto it = statuses.find(slot);
        return it == statuses.end() || it->second.isEmpty() ? ProfileStatus::Reachable : it->second.last();
    }
    // What the main window shows of a slot after the reports so far: an
    // answering share shows normal again after being unreachable, and
    // alarm, trouble and normal show until the next of them.
    ProfileStatus shownStatus(int slot) const
    {
        ProfileStatus shown = ProfileStatus::Normal;
        auto it = statuses.find(slot);
        if (it != statuses.end())
            for (ProfileStatus s : it->second) {
                if (s != ProfileStatus::Reachable)
                    shown = s;
                else if (shown == ProfileStatus::Unreachable)
                    shown = ProfileStatus::Normal;
            }
        return shown;
    }
    // What was reported of a slot's events (alarm, trouble, back to normal).
    QList<ProfileStatus> eventStatuses(int slot) const
    {
        QList<ProfileStatus> found;
        auto it = statuses.find(slot);
        if (it != statuses.end())
            for (ProfileStatus s : it->second)
                if (s != ProfileStatus::Reachable && s != ProfileStatus::Unreachable)
                    found.append(s);
        return found;
    }
    void setNewEventCount(int count) override { newEventCount = count; }
    void advanceEvent() override
    {
        countsSeen << newEventCount;
        if (onAdvance)
            onAdvance();
    }
    void stationHealthChanged(int slot, StationHealth h) override { health[slot] = h; }
    std::optional<qint64> resumeAfter(const QString& station) override
    {
        const auto it = resume.find(station);
        return it == resume.end() ? std::nullopt : std::optional<qint64>(it->second);
    }
    std::optional<qint64> rewindTo(const QString& station) override
    {
        const auto it = rewind.find(station);
        if (it == rewind.end())
            return std::nullopt;
        const qint64 to = it->second;
        rewind.erase(it);
        return to;
    }
    int eventsPerStep() const override { return perStep; }
    bool waitForStation(const QString& what, const std::function<bool()>& done) override
    {
        waits << what;
        if (cancelWaits)
            return false;
        return ShellHooks::waitForStation(what, done);
    }

    int clears = 0;
    bool chinese = false;
    QString label;
    bool bold = true;
    int cursorResets = 0;
    bool networkAlive = false;
    QString networkProfileName;
    std::map<int, QList<ProfileStatus>> statuses;
    int newEventCount = 0;
    QList<int> countsSeen;
    std::function<void()> onAdvance;
    std::map<int, StationHealth> health;
    QStringList waits;
    bool cancelWaits = false;
    std::map<QString, qint64> resume; // by station key
    std::map<QString, qint64> rewind; // asked once
    int perStep = 0;
};

// The shared program fixture and the facade started on it, with a recording
// main window.
class DataFixture : public ProgramFixture {
public:
    CBrandvaleServer& start()
    {
        server = std::make_unique<CBrandvaleServer>(shell, platform);
        if (server->CheckBufferTimer)
            server->CheckBufferTimer->stop(); // ticks are driven by the test
        settle();                             // the workers have opened their databases
        return *server;
    }
    CBVDatabase& db() { return *server->Database; }
    // One poll tick, and what the stations' workers found of it.
    void tick()
    {
        settle();
        server->CheckBufferTimer_Timer(0);
        settle();
    }
    // One poll tick as the timer gives it: echoes and steps are still out.
    void tickNoWait() { server->CheckBufferTimer_Timer(0); }
    // One poll tick while the worker of slot `stuck` is stuck on purpose:
    // waits for every other station's answer, not for that one.
    void tickPast(int stuck)
    {
        settleOthers(stuck);
        server->CheckBufferTimer_Timer(0);
        settleOthers(stuck);
    }
    void settleOthers(int stuck)
    {
        runEventsWhile(
            [this, stuck] {
                for (int k = 1; k < CBVDatabase::Slots; ++k)
                    if (k != stuck && server && server->Database && server->Database->stepOutstanding(k))
                        return true;
                return false;
            },
            10000);
    }
    // Lets the event loop run until no station's worker owes an answer and
    // no echo is out (or `limitMs` has passed: a worker stuck on purpose).
    void settle(int limitMs = 10000)
    {
        runEventsWhile([this] { return server && server->tickInProgress(); }, limitMs);
    }

    FakeShell shell;
    std::unique_ptr<CBrandvaleServer> server;
};

} // namespace tarn::testing
