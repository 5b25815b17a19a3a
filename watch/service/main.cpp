// tarnwick-watch: the headless watch service. Watches the stations of every
// profile and forwards their events to the plant's MQTT broker.
//
//   tarnwick-watch [--config FILE]     (default /etc/tarnwick-remote/watch.conf)
//   tarnwick-watch --help
//
// SIGTERM and SIGINT stop it cleanly (exit 0).
#include "data/StationWorker.h"
#include "platform/MemoryUse.h"
#include "watch/forward/WatchConfig.h"
#include "watch/service/ServiceLog.h"
#include "watch/service/Systemd.h"
#include "watch/service/WatchService.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarn;

namespace {

const char Usage[] = "Usage: tarnwick-watch [--config FILE]\n"
                     "Watches the stations of every profile of its settings store and forwards\n"
                     "their events to an MQTT broker. FILE defaults to /etc/tarnwick-remote/watch.conf\n"
                     "([broker], [tls], [topics], [outbox], [settings]; see the README).\n"
                     "SIGTERM or SIGINT stop it.\n";

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv)
{
    returnLargeBlocksOnFree();
    QString configFile = QString::fromLatin1(forward::DefaultWatchConfigFile);
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--config" && i + 1 < argc) {
            configFile = QString::fromLocal8Bit(argv[++i]);
        } else if (arg.startsWith("--config=")) {
            configFile = QString::fromLocal8Bit(arg.mid(9));
        } else {
            if (arg != "--help" && arg != "-h")
                std::fprintf(stderr, "tarnwick-watch: unknown option \"%s\"\n", arg.constData());
            std::fputs(Usage, stderr);
            return 1;
        }
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick Remote"));
    const service::ServiceLog log;

    const forward::WatchConfigResult read = forward::readWatchConfig(configFile);
    for (const QString& e : read.errors)
        log.write(service::Priority::Error, e);
    if (!read.errors.isEmpty())
        return 1;

    // The signals reach the event loop through a socket pair.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    service::SystemdNotifier systemd;
    service::WatchService watch(log, read.config, QCoreApplication::applicationDirPath());
    QSocketNotifier stopper(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, [&] {
        stopper.setEnabled(false);
        systemd.stopping();
        log.write(service::Priority::Info, QStringLiteral("Stopping."));
        watch.stop();
        app.quit();
    });
    // Once the poll is gone, a worker still stuck on a share that hangs may
    // not hold the end up.
    std::atexit([] { StationWorker::letGoOfStuckFiles(); });
    if (!watch.start())
        return 1;
    systemd.ready();
    return app.exec();
}
