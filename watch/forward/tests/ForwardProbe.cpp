// A small forwarding service for the tests: takes EVENTS events of each
// STATION into the outbox named by CONFIG (those it took before are not
// taken again), sends them, prints "removed <id>" for each event once the
// broker has acknowledged it and it has left the outbox, and "done" when
// the outbox is empty.
//
//   tarn-forward-probe CONFIG EVENTS STATION...
#include "watch/forward/EventMessage.h"
#include "watch/forward/Outbox.h"
#include "watch/forward/Publisher.h"
#include "watch/forward/WatchConfig.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace tarn::forward;

namespace {

void printLine(const QString& line, FILE* to)
{
    std::fputs(line.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        printLine(QStringLiteral("usage: tarn-forward-probe CONFIG EVENTS STATION..."), stderr);
        return 2;
    }
    WatchConfigResult read = readWatchConfig(args[1]);
    for (const QString& e : read.errors)
        printLine(e, stderr);
    if (!read.errors.isEmpty())
        return 2;
    WatchConfig& config = read.config;
    if (!config.broker.passwordFile.isEmpty()) {
        const QString e = readPasswordFile(config.broker.passwordFile, &config.broker.password);
        if (!e.isEmpty()) {
            printLine(e, stderr);
            return 2;
        }
    }
    try {
        Outbox outbox(config.outboxFolder.isEmpty() ? Outbox::defaultFolder() : config.outboxFolder, config.outboxBound,
                      [](const QString& line) { printLine(line, stderr); });
        const qint64 events = args[2].toLongLong();
        std::vector<Outbox::Entry> entries;
        for (qint64 n = 1; n <= events; ++n)
            for (qsizetype s = 3; s < args.size(); ++s) {
                ForwardedEvent e;
                e.station = args[s];
                e.profile = QStringLiteral("Profile ") + args[s];
                e.number = n;
                e.code = QStringLiteral("01");
                e.description = QStringLiteral("Alarm");
                e.card = 1;
                e.zone = int(n % 96) + 1;
                e.when = QDateTime(QDate(2026, 12, 15), QTime(12, 0)).addSecs(n);
                entries.push_back({e.station, n, eventsTopic(config.broker.prefix, e.profile), eventMessage(e)});
            }
        outbox.add(entries);

        Publisher publisher(config.broker, outbox);
        QObject::connect(&publisher, &Publisher::logMessage, &app, [](const QString& line) { printLine(line, stderr); });
        const auto finishWhenEmpty = [&] {
            if (outbox.count() == 0) {
                printLine(QStringLiteral("done"), stdout);
                publisher.stop();
                app.quit();
            }
        };
        QObject::connect(&publisher, &Publisher::acknowledged, &app, [&](const QStringList& ids) {
            for (const QString& id : ids)
                printLine(QStringLiteral("removed ") + id, stdout);
            finishWhenEmpty();
        });
        publisher.start();
        QTimer::singleShot(0, &app, finishWhenEmpty);
        return app.exec();
    } catch (const tarn::Failure& f) {
        printLine(f.description(), stderr);
        return 1;
    }
}
