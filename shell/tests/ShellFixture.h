#pragma once
// What the main window and window tests share: a QApplication, the shared
// program fixture (program folder, settings file, fakes, station folders)
// and a main window that records what it is asked to live-print.
#include "shell/BrandvaleForm.h"
#include "tests/ProgramFixture.h"

#include <gtest/gtest.h>
#include <memory>

class QApplication;

namespace tarn::testing {

// The one QApplication of a test program.
QApplication& application();

struct PrintedEvent {
    QString card, description, zone, dateTime;
    qint64 sparks;
    bool operator==(const PrintedEvent&) const = default;
};

class RecordingForm final : public BrandvaleForm {
public:
    using BrandvaleForm::BrandvaleForm;
    void PrintEvent(const QString& card, const QString& description, const QString& zone,
                    const QString& dateTime, qint64 sparks) override
    {
        printed.append({card, description, zone, dateTime, sparks});
        if (printForReal)
            BrandvaleForm::PrintEvent(card, description, zone, dateTime, sparks);
    }
    QList<PrintedEvent> printed;
    // Also print each event as the main window does (port or page buffer).
    bool printForReal = false;
};

// What a command that needs a station profile says while none is in use.
inline const QString NoProfileInUse = QStringLiteral(
    "No station profile is in use, so there is nothing to show.\r\nAdd a station with Connections > Manage Profiles, "
    "or choose a profile in the Connections menu.");

// The shared program fixture and a main window started on it.
class ShellFixture : public ::testing::Test, public ProgramFixture {
protected:
    ShellFixture();
    ~ShellFixture() override;

    // Creates the main window (the whole start-up) and stops the poll timer:
    // the tests drive ticks themselves.
    RecordingForm& start();
    // One poll tick of the facade, and what the stations' workers found.
    void tick();
    // Lets the event loop run until no station's worker owes an answer and
    // no echo is out (or `limitMs` has passed: a worker stuck on purpose).
    void settle(int limitMs = 10000);
    // Pixels of a twip length on the main window's screen.
    int px(double twips) const;
    double tw(int pixels) const;

    std::unique_ptr<RecordingForm> form;
};

// The texts of a list row (the five columns; the fifth may be empty).
QStringList rowTexts(const BrandvaleForm& form, int row);

} // namespace tarn::testing
