// tarnwick-station: creates a demo or test station folder and writes events
// into it while it runs.
#include "tools/station/Installation.h"
#include "tools/station/SqliteDb.h"
#include "tools/station/Station.h"

#include <optional>

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace tarn::station;

namespace {

// Set by the signal handler and polled by the loops of append and lock. It is the one thing the
// handler touches, as little else may be done inside a signal handler.
std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

// Called by append and lock, which then have to poll g_stop, because Ctrl+C no longer ends the
// process by itself. The create command keeps the default handling and is ended at once.
void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Sleeps up to `seconds`, returning early when asked to stop.
void pause(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Sleeps in slices of at most 50 ms so that a stop request is noticed soon even in an
    // hour-long pause. The steady clock keeps the length right when the system time is changed.
    while (!g_stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::duration<double>>(until - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
}

const char Usage[] = "Usage:\n"
                     "  tarnwick-station create DIR [--events N] [--zones N] [--customer TEXT] [--chinese] [--empty]\n"
                     "  tarnwick-station append DIR [--count N] [--rate PER_SECOND] [--code XX] [--zone Z] [--sparks N]\n"
                     "  tarnwick-station lock DIR\n"
                     "  tarnwick-station --help\n"
                     "\n"
                     "create  makes DIR a station folder: brandvale.mdb (SQLite), TarnConfig.xml and its four\n"
                     "        style sheets. --events N writes a history of N events ending now (default 0),\n"
                     "        --zones N gives zone numbers 1..N (default 24, at most 96), --customer sets the\n"
                     "        customer text \"NAME+LOCATION\", --chinese makes a Chinese installation (location\n"
                     "        in China, plain configuration texts), --empty writes no events.\n"
                     "append  adds events, each in its own transaction, retrying while the database is busy.\n"
                     "        Without --count it runs until stopped (Ctrl+C); --rate sets events per second\n"
                     "        (default 1 without --count, as fast as possible with it). Without --code it adds\n"
                     "        a realistic mix; with it, that code for --zone (or the summation controller).\n"
                     "lock    holds brandvale.mdb exclusively locked until stopped.\n";

// Options are keyed by their full name, dashes included. An option given twice keeps its last
// value.
struct Args {
    QStringList positional;
    QMap<QString, QString> values;
    QSet<QString> flags;
};

// Exits with status 2, which tells wrong usage from the status 1 that main returns for a failure
// at work.
[[noreturn]] void usageError(const QString& message)
{
    std::fprintf(stderr, "tarnwick-station: %s\n\n%s", qPrintable(message), Usage);
    std::exit(2);
}

// Sorts the arguments by the two sets the command allows, so an option of another command is
// reported as unknown. The single positional argument left over is the station folder.
Args parse(const QStringList& arguments, const QSet<QString>& valued, const QSet<QString>& flags)
{
    Args args;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (valued.contains(a)) {
            if (i + 1 >= arguments.size())
                usageError(a + QStringLiteral(" needs a value"));
            // The next argument is taken as the value whatever it looks like, and stepping over it
            // keeps it from being read as an option or a folder.
            args.values[a] = arguments[++i];
        } else if (flags.contains(a)) {
            args.flags.insert(a);
        } else if (a.startsWith(QLatin1String("--"))) {
            usageError(QStringLiteral("unknown option ") + a);
        } else {
            args.positional << a;
        }
    }
    if (args.positional.size() != 1)
        usageError(QStringLiteral("give exactly one folder"));
    return args;
}

// The fallback is returned without a range check; the limits apply to what the user typed.
int number(const Args& args, const QString& name, int fallback, int low, int high)
{
    if (!args.values.contains(name))
        return fallback;
    bool ok = false;
    const int value = args.values[name].toInt(&ok);
    if (!ok || value < low || value > high)
        usageError(QStringLiteral("%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high));
    return value;
}

int create(const Args& args)
{
    CreateOptions o;
    o.events = number(args, QStringLiteral("--events"), 0, 0, 100000000);
    o.zones = number(args, QStringLiteral("--zones"), 24, 0, 96);
    o.customer = args.values.value(QStringLiteral("--customer"));
    o.chinese = args.flags.contains(QStringLiteral("--chinese"));
    o.empty = args.flags.contains(QStringLiteral("--empty"));
    const QString dir = args.positional.first();
    createStation(dir, o);
    // Fewer zones may be configured than the highest number suggests, as the numbering has gaps,
    // so both figures are printed.
    std::printf("created station %s: %d events, zones 1-%d (%d configured), customer \"%s\"\n", qPrintable(dir),
                o.empty ? 0 : o.events, o.zones, int(configuredZones(o.zones).size()), customerText(o).toUtf8().constData());
    return 0;
}

int append(const Args& args)
{
    const QString dir = args.positional.first();
    // Leaving out --count means running until stopped, while --count 0 is a valid request that
    // appends nothing.
    const bool endless = !args.values.contains(QStringLiteral("--count"));
    const int count = number(args, QStringLiteral("--count"), 0, 0, 100000000);
    // A rate of 0 stands for no pause between events. The user cannot ask for it by number; it is
    // the default when a count is given.
    double rate = endless ? 1.0 : 0.0;
    if (args.values.contains(QStringLiteral("--rate"))) {
        bool ok = false;
        rate = args.values[QStringLiteral("--rate")].toDouble(&ok);
        if (!ok || rate <= 0)
            usageError(QStringLiteral("--rate takes a positive number of events per second"));
    }
    const bool fixedCode = args.values.contains(QStringLiteral("--code"));
    NewEvent fixed;
    if (fixedCode) {
        fixed.code = args.values[QStringLiteral("--code")];
        if (args.values.contains(QStringLiteral("--zone")))
            fixed.zone = number(args, QStringLiteral("--zone"), 1, 1, 96);
        else
            fixed.card = 0; // the summation controller
        fixed.sparks = number(args, QStringLiteral("--sparks"), 0, 0, 1000000);
    }
    catchStopSignals();
    // Seeded from the clock, so that separate runs do not repeat the same sequence.
    RandomEvents random(dir, quint32(QDateTime::currentMSecsSinceEpoch()));
    qint64 first = 0, last = 0;
    int written = 0;
    std::optional<NewEvent> waiting; // an event the busy database has not taken yet
    while (!g_stop && (endless || written < count)) {
        try {
            // After a busy database the same event is tried again. Drawing a new one would lose an
            // event from the mix, perhaps the clear that belongs to an earlier alarm.
            if (!waiting)
                waiting = fixedCode ? fixed : random.next();
            // Stamped anew at each attempt, so the stored time is that of the successful insert
            // and not of the first try.
            waiting->when = QDateTime::currentDateTime();
            waiting->hundredths = waiting->when.time().msec() / 10;
            const qint64 id = appendEvent(dir, *waiting);
            waiting.reset();
            // 0 can mark "none yet" because SQLite's automatic ids start at 1.
            if (first == 0)
                first = id;
            last = id;
            ++written;
        } catch (const SqliteError& e) {
            // A lock held by someone else passes with time. Other database errors would come back
            // on each retry, so they go on to main and end the run.
            if (e.code() != SQLITE_BUSY && e.code() != SQLITE_LOCKED)
                throw;
            std::fprintf(stderr, "tarnwick-station: database busy, retrying\n");
            pause(0.2);
            // Skips the rate pause, and the event is not counted as written.
            continue;
        }
        // A rate of 4 waits 0.25 seconds. The time of the insert comes on top, so the real rate is
        // a little lower.
        if (rate > 0)
            pause(1.0 / rate);
    }
    if (written == 0)
        std::printf("appended no events to %s\n", qPrintable(dir));
    else
        std::printf("appended %d events to %s (BVEventID %lld to %lld)\n", written, qPrintable(dir), first, last);
    return 0;
}

int lock(const Args& args)
{
    const QString dir = args.positional.first();
    catchStopSignals();
    {
        const DatabaseLock held(dir);
        std::printf("locked %s until stopped\n", qPrintable(databaseFile(dir)));
        // Output to a pipe is buffered, so without the flush a script waiting for this line would
        // not see it while the lock is held.
        std::fflush(stdout);
        // The length of the pause does not matter, as it ends early on a stop signal. Leaving the
        // block releases the lock before the message below is printed.
        while (!g_stop)
            pause(3600);
    }
    std::printf("released %s\n", qPrintable(databaseFile(dir)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // Help wins wherever it stands among the arguments. A call without arguments gets the same
    // text, but on stderr and with status 2.
    if (arguments.isEmpty() || arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(Usage, arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? 2 : 0;
    }
    const QString command = arguments.takeFirst();
    try {
        if (command == QLatin1String("create"))
            return create(parse(arguments, {QStringLiteral("--events"), QStringLiteral("--zones"), QStringLiteral("--customer")},
                                {QStringLiteral("--chinese"), QStringLiteral("--empty")}));
        if (command == QLatin1String("append"))
            return append(parse(arguments, {QStringLiteral("--count"), QStringLiteral("--rate"), QStringLiteral("--code"), QStringLiteral("--zone"), QStringLiteral("--sparks")}, {}));
        if (command == QLatin1String("lock"))
            return lock(parse(arguments, {}, {}));
        // Ends the process, so control does not run off the end of the try block without a return
        // value.
        usageError(QStringLiteral("unknown command ") + command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnwick-station: %s\n", e.what());
        return 1;
    }
}
