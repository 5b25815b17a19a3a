#pragma once
// What every test folder and the benchmarks start from: a temporary folder
// holding a program folder (with Customer.ini), a settings file and station
// folders made by the station tool, and the platform services wired to
// recording fakes. No screen and no window: the fixtures of the window
// tests build on it (shell/tests/ShellFixture.h, data/tests/DataFixture.h).
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/FakeDialogs.h"
#include "platform/testing/FakeWebBrowser.h"
#include "tools/station/Station.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace tarn::testing {

// Lets the event loop run while `busy` holds (the stations' workers owe
// answers, echoes are out), at most `limitMs` (a worker stuck on purpose).
void runEventsWhile(const std::function<bool()>& busy, int limitMs);

class ProgramFixture {
public:
    // Customer.ini polls every `pollMs` milliseconds.
    explicit ProgramFixture(int pollMs = 1000);
    virtual ~ProgramFixture();
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    QString programFolder() const { return root.filePath(QStringLiteral("program")); }
    void writeCustomerIni(const QByteArray& content) const;
    // A station folder made by the station tool (made again when it exists).
    QString station(const QString& name, station::CreateOptions options = {}) const;

    // Settings: profiles in list order, the profile in use, any value.
    void addProfile(const QString& name, const QString& folder);
    void useProfile(int index);
    void setSetting(const QString& section, const QString& key, const QString& value);
    // A stored value, "<missing>" when there is none.
    QString setting(const QString& section, const QString& key) const;

    // Appends an event of a zone (or of no zone) to a station folder at
    // 6/14/2011 10:08:03; returns its event number.
    qint64 append(const QString& dir, const char* code, std::optional<int> zone = std::nullopt, int sparks = 0,
                  int hundredths = 0);
    // An event of a card as a whole (no zone).
    qint64 appendCardEvent(const QString& dir, const char* code, int rack, int card);

    QTemporaryDir root;
    FakePrompt prompt;
    FakeNetworkProbe network;
    FakeSoundPlayer sound;
    FakeClock clock;
    FakePrinters printers;
    FakeClipboard clipboard;
    FakeLauncher launcher;
    FakeFolderChooser folders;
    FakeFileDialogs files;
    FakeFontDialog fonts;
    FakeWebBrowser browser;
    FakeSaveFileDialog saveFiles;
    FakeDocumentOpener documents;
    std::unique_ptr<SettingsStore> settings;
    PlatformServices platform;
};

// Station options: a station with `events` events over `zones` zones, with
// a customer text of its own, or with a Chinese location and descriptions.
inline station::CreateOptions withEvents(int events, int zones = 24)
{
    station::CreateOptions o;
    o.events = events;
    o.zones = zones;
    return o;
}
inline station::CreateOptions customerOptions(const QString& customer)
{
    station::CreateOptions o;
    o.customer = customer;
    return o;
}
inline station::CreateOptions chineseOptions()
{
    station::CreateOptions o;
    o.chinese = true;
    return o;
}

// An event as the station tool appends it, at 6/14/2011 10:08:03.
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
