// Customer.ini in the program folder, any bytes: the program starts with a
// usable polling rate or says what is wrong, and never quits over it.
#include "data/CBrandvaleServer.h"
#include "data/ShellHooks.h"
#include "fuzz/FuzzSupport.h"
#include "platform/PlatformServices.h"
#include "platform/SettingsStore.h"
#include "platform/testing/Fakes.h"

#include <QDir>
#include <cstdio>
#include <memory>

namespace {

// Writes each input as Customer.ini, starts a new server over it and aborts the process, which the
// fuzzer records as a finding, when the server wants to quit or has a polling rate below 1. The
// settings, the fakes and this shell, whose hooks do nothing, are built once and shared by all
// inputs. Only the ini file and the prompt's record are renewed before each run.
class QuietShell final : public tarn::ShellHooks {
public:
    void ClearStatusBar() override {}
    bool chineseDescriptions() const override { return false; }
    void setStatusLabel(const QString&) override {}
    void setStatusLabelBold(bool) override {}
    void restoreCursor() override {}
    void reportNetwork(bool, const QString&) override {}
    void reportProfileStatus(int, tarn::ProfileStatus) override {}
    void setNewEventCount(int) override {}
    void advanceEvent() override {}
};

// The platform holds plain pointers to the other members, so they must live as long as any server
// using it.
struct World {
    tarn::testing::FakePrompt prompt;
    tarn::testing::FakeNetworkProbe network;
    tarn::testing::FakeSoundPlayer sound;
    tarn::testing::FakeClock clock;
    QuietShell shell;
    std::unique_ptr<tarn::SettingsStore> settings;
    tarn::PlatformServices platform;
    QString iniFile;
};

World& world()
{
    // Never deleted, so the pointers inside stay good until the process ends.
    static World* w = nullptr;
    if (!w) {
        w = new World;
        const QString root = tarn::fuzz::scratch();
        // The folder must exist before the first input, since writeFile aborts when it cannot
        // create the ini file.
        QDir().mkpath(root + QStringLiteral("/program"));
        // No profile: the start reads Customer.ini and connects nothing.
        tarn::fuzz::writeFile(root + QStringLiteral("/settings.ini"), "[CurrentConnection]\nCurrentIndex=0\n");
        w->settings = std::make_unique<tarn::SettingsStore>(root + QStringLiteral("/settings.ini"));
        w->platform.prompt = &w->prompt;
        w->platform.network = &w->network;
        w->platform.sound = &w->sound;
        w->platform.clock = &w->clock;
        w->platform.settings = w->settings.get();
        w->platform.programFolder = root + QStringLiteral("/program");
        w->platform.databaseTimeoutSeconds = 1;
        w->iniFile = w->platform.programFolder + QStringLiteral("/Customer.ini");
    }
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tarn::fuzz::startQt();
    // Built here, after Qt has started, so that the first input does not carry the cost of the
    // setup.
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
    tarn::fuzz::writeFile(w.iniFile, tarn::fuzz::bytes(data, size));
    // Messages from the previous input would otherwise pile up over a long run.
    w.prompt.clear();
    // Made after the file is written, because the start reads it; the server ends with this call,
    // so the next input gets a new one.
    tarn::CBrandvaleServer server(w.shell, w.platform);
    if (server.mustQuit()) {
        std::fprintf(stderr, "Customer.ini: the program quits although the file is there\n");
        std::abort();
    }
    if (server.pollingRate() < 1) {
        std::fprintf(stderr, "Customer.ini: polling rate %d\n", server.pollingRate());
        std::abort();
    }
    return 0;
}
