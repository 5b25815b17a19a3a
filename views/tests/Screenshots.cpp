// Opens each configuration window in the main window's frame on a station
// made by the station tool and saves pictures of it (every tab) to a folder, so that the
// layout can be looked at under a real X server. Not a test; run by
// views/screenshots.sh.
#include "views/frmConsoleControl.h"
#include "views/frmZoneConfig.h"
#include "views/frmZoneControl.h"
#include "shell/tests/ShellFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTextStream>
#include <QThread>

using namespace tarn;

namespace {

// Ten rounds of 20 ms give the window at least 200 ms to be laid out and painted, since an X
// server answers in its own time.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// Takes the picture after settling and prints its path and size, so the output lists the pictures
// taken.
void save(QWidget* widget, const QString& folder, const QString& name)
{
    settle();
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(file);
    QTextStream(stdout) << file << ' ' << widget->width() << 'x' << widget->height() << '\n';
}

} // namespace

namespace {

// The shell fixture outside a test run.
struct Program final : tarn::testing::ShellFixture {
    void TestBody() override {}
    int run(const QString& out);
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Program program;
    return program.run(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp"));
}

int Program::run(const QString& out)
{
    Program& f = *this;
    const QString dir = f.station(QStringLiteral("Mill"), station::CreateOptions{});
    f.addProfile(QStringLiteral("Ashgrove Mill"), dir);
    f.useProfile(1);
    BrandvaleForm& main = f.start();
    main.resize(1024, 768);
    main.show();
    f.prompt.clear();
    QMdiArea* area = main.mdiArea();

    auto host = [&](ConfigWindow* window) {
        QMdiSubWindow* sub = area->addSubWindow(window);
        sub->show();
        return sub;
    };

    auto* zoneConfig = new frmZoneConfig(main);
    QMdiSubWindow* sub = host(zoneConfig);
    zoneConfig->Form_Load();
    save(sub, out, QStringLiteral("zoneconfig"));
    zoneConfig->findChild<QComboBox*>(QStringLiteral("cmbZoneID"))->setCurrentIndex(6); // zone 8, two valves
    save(sub, out, QStringLiteral("zoneconfig-zone8"));
    sub->close();

    auto* zoneControl = new frmZoneControl(main);
    sub = host(zoneControl);
    zoneControl->Form_Load();
    auto* tabs = zoneControl->findChild<QTabWidget*>(QStringLiteral("tabValves"));
    save(sub, out, QStringLiteral("zonecontrol-valves"));
    tabs->setCurrentIndex(1);
    save(sub, out, QStringLiteral("zonecontrol-relays"));
    sub->close();

    f.prompt.clear();
    auto* console = new frmConsoleControl(main);
    sub = host(console);
    console->Form_Load();
    tabs = console->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        save(sub, out, QStringLiteral("consolecontrol-tab%1").arg(i + 1));
    }
    save(&main, out, QStringLiteral("frame"));
    for (const QString& text : f.prompt.texts())
        QTextStream(stdout) << "box: " << text << '\n';
    return 0;
}
