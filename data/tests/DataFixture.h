#pragma once
// A program folder, a settings store, station folders made by the station
// tool and recording fakes for the platform and the main window.
#include "data/CBrandvaleServer.h"
#include "data/ShellHooks.h"
#include "platform/Failure.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "platform/testing/Fakes.h"
#include "tools/station/Station.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

namespace tarn::testing {

class FakeShell final : public ShellHooks {
public:
    void ClearStatusBar() override { ++clears; }
    bool chineseDescriptions() const override { return chinese; }
    void setStatusLabel(const QString& text) override { label = text; }
    void setStatusLabelBold(bool b) override { bold = b; }
    void setNetworkImageVisible(bool v) override { networkImage = v; }
    void restoreCursor() override { ++cursorResets; }
    void startNetworkBlink() override { networkBlink = true; }
    void stopNetworkBlink() override { networkBlink = false; }
    void startButtonBlink() override { buttonBlink = true; }
    void stopButtonBlink() override { buttonBlink = false; }
    int connectionPicture(int slot) const override
    {
        auto it = pictures.find(slot);
        return it == pictures.end() ? picture::Normal : it->second;
    }
    void setConnectionPicture(int slot, int pic) override { pictures[slot] = pic; }
    void setNewEventCount(int count) override { newEventCount = count; }
    void advanceEvent() override
    {
        countsSeen << newEventCount;
        if (onAdvance)
            onAdvance();
    }
    void stationHealthChanged(int slot, StationHealth h) override { health[slot] = h; }

    int clears = 0;
    bool chinese = false;
    QString label;
    bool bold = true;
    bool networkImage = false;
    int cursorResets = 0;
    bool networkBlink = false;
    bool buttonBlink = false;
    std::map<int, int> pictures;
    int newEventCount = 0;
    QList<int> countsSeen;
    std::function<void()> onAdvance;
    std::map<int, StationHealth> health;
};

class DataFixture {
public:
    DataFixture()
    {
        settings = std::make_unique<SettingsStore>(root.filePath(QStringLiteral("config/settings.ini")));
        QDir().mkpath(programFolder());
        writeCustomerIni(QByteArrayLiteral("Tarnwick Remote\r\nNetwork = 1000\r\nMaxPing = 200\r\n"));
        platform.prompt = &prompt;
        platform.network = &network;
        platform.sound = &sound;
        platform.clock = &clock;
        platform.settings = settings.get();
        platform.programFolder = programFolder();
        platform.databaseTimeoutSeconds = 1;
    }

    QString programFolder() const { return root.filePath(QStringLiteral("program")); }
    void writeCustomerIni(const QByteArray& content) const
    {
        QFile f(programFolder() + QStringLiteral("/Customer.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    // A station folder made by the station tool.
    QString station(const QString& name, station::CreateOptions options = {}) const
    {
        const QString dir = root.filePath(QStringLiteral("stations/") + name);
        QDir().mkpath(dir);
        station::createStation(dir, options);
        return dir;
    }
    void addProfile(const QString& name, const QString& folder) { settings->write(QStringLiteral("Profiles"), name, folder); }
    void useProfile(int index) { settings->write(QStringLiteral("CurrentConnection"), QStringLiteral("CurrentIndex"), QString::number(index)); }

    CBrandvaleServer& start()
    {
        server = std::make_unique<CBrandvaleServer>(shell, platform);
        if (server->CheckBufferTimer)
            server->CheckBufferTimer->stop(); // ticks are driven by the test
        return *server;
    }
    CBVDatabase& db() { return *server->Database; }
    void tick() { server->CheckBufferTimer_Timer(0); }

    QTemporaryDir root;
    FakePrompt prompt;
    FakeNetworkProbe network;
    FakeSoundPlayer sound;
    FakeClock clock;
    FakeShell shell;
    std::unique_ptr<SettingsStore> settings;
    PlatformServices platform;
    std::unique_ptr<CBrandvaleServer> server;
};

inline station::CreateOptions withEvents(int events, int zones = 24)
{
    station::CreateOptions o;
    o.events = events;
    o.zones = zones;
    return o;
}

inline station::NewEvent ev(const char* code, std::optional<int> zone = std::nullopt, int sparks = 0)
{
    station::NewEvent e;
    e.code = QString::fromLatin1(code);
    e.zone = zone;
    e.sparks = sparks;
    e.when = QDateTime(QDate(2011, 6, 14), QTime(10, 8, 3));
    return e;
}

} // namespace tarn::testing
