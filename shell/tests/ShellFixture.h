#pragma once
// What the main window and current events tests share: a QApplication, a
// temporary program folder with Customer.ini, a temporary settings file,
// recording fakes for prompt, sound, clock and network, real station
// folders made by the station tool, and a main window that records what it
// is asked to live-print.
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "platform/testing/Fakes.h"
#include "shell/BrandvaleForm.h"
#include "tools/station/Station.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class QApplication;

namespace tarn::testing {

// The one QApplication of a test program.
QApplication& application();

struct PrintedEvent {
    QString card, description, zone, dateTime;
    int sparks;
    bool operator==(const PrintedEvent&) const = default;
};

class RecordingForm final : public BrandvaleForm {
public:
    using BrandvaleForm::BrandvaleForm;
    void PrintEvent(const QString& card, const QString& description, const QString& zone,
                    const QString& dateTime, qint16 sparks) override
    {
        printed.append({card, description, zone, dateTime, sparks});
        if (printForReal)
            BrandvaleForm::PrintEvent(card, description, zone, dateTime, sparks);
    }
    QList<PrintedEvent> printed;
    // Also print each event as the main window does (port or page buffer).
    bool printForReal = false;
};

class ShellFixture : public ::testing::Test {
protected:
    ShellFixture();
    ~ShellFixture() override;

    QString programFolder() const { return m_root.filePath(QStringLiteral("program")); }
    void writeCustomerIni(const QByteArray& content) const;
    // A station folder made by the station tool (replaced when it exists).
    QString station(const QString& name, station::CreateOptions options = {}) const;
    void addProfile(const QString& name, const QString& folder);
    void useProfile(int index);
    void setSetting(const QString& section, const QString& key, const QString& value);
    QString setting(const QString& section, const QString& key) const;

    // Creates the main window (the whole start-up) and stops the poll timer:
    // the tests drive ticks themselves.
    RecordingForm& start();
    // One poll tick of the facade.
    void tick();
    // Appends an event to a station folder.
    qint64 append(const QString& dir, const char* code, std::optional<int> zone = std::nullopt, int sparks = 0,
                  int hundredths = 0);
    // An event of a card as a whole (no zone).
    qint64 appendCardEvent(const QString& dir, const char* code, int rack, int card);
    // Pixels of a twip length on the main window's screen.
    int px(double twips) const;
    double tw(int pixels) const;

    QTemporaryDir m_root;
    FakePrompt prompt;
    FakeNetworkProbe network;
    FakeSoundPlayer sound;
    FakeClock clock;
    FakePrinters printers;
    FakeClipboard clipboard;
    FakeLauncher launcher;
    std::unique_ptr<SettingsStore> settings;
    PlatformServices platform;
    std::unique_ptr<RecordingForm> form;
};

// Station options: a station with no events, with a customer text of its
// own, or with a Chinese location and descriptions.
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

// The texts of a list row (the five columns; the fifth may be empty).
QStringList rowTexts(const BrandvaleForm& form, int row);

} // namespace tarn::testing
