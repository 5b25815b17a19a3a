#include "data/StationWorker.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarn {

// ---- the thread ----------------------------------------------------------------------

namespace {

// The thread sleeps on a futex of its own rather than a condition variable:
// a poll tick then costs the window thread one wake call and the worker one
// wait, and neither meets the other on the mutex (a condition variable's
// wait takes the mutex back as contended, and its unlock calls the kernel
// every time).
class WakeSignal {
public:
    // The value to wait with: taken before looking for work.
    std::uint32_t ticket() const { return m_value.load(); }
    // Sleeps unless a signal came after `ticket`.
    void wait(std::uint32_t ticket)
    {
        m_sleeping.store(true);
        if (m_value.load() == ticket)
            ::syscall(SYS_futex, &m_value, FUTEX_WAIT_PRIVATE, ticket, nullptr, nullptr, 0);
        m_sleeping.store(false);
    }
    void signal()
    {
        m_value.fetch_add(1);
        if (m_sleeping.load())
            ::syscall(SYS_futex, &m_value, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

private:
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    std::atomic<std::uint32_t> m_value{0};
    std::atomic<bool> m_sleeping{false};
};

} // namespace

struct StationWorker::Shared {
    std::mutex mutex;
    WakeSignal wake; // jobs or stop: a change of `jobs` or `stop` is signalled after it
    std::condition_variable done;
    std::deque<std::function<void(StationWatch&)>> jobs;
    int pending = 0;
    bool stop = false;
    bool finished = false;
    QString folder;
    bool leftBehind = false; // its StationWorker is gone, it is still in a job
};

namespace {

// The folders of workers still in a job after their StationWorker went.
struct LeftBehind {
    std::mutex mutex;
    QStringList folders;
};
LeftBehind& leftBehind()
{
    static LeftBehind* const list = new LeftBehind; // outlives the workers
    return *list;
}

} // namespace

StationWorker::StationWorker(NetworkProbe& network, StationSetup setup) : m_shared(std::make_shared<Shared>())
{
    m_shared->folder = setup.folder;
    std::thread([shared = m_shared, &network, setup = std::move(setup)]() mutable {
        auto watch = std::make_unique<StationWatch>(network, std::move(setup));
        for (;;) {
            std::function<void(StationWatch&)> job;
            const std::uint32_t ticket = shared->wake.ticket();
            bool got = false;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (shared->stop)
                    break;
                if (!shared->jobs.empty()) {
                    job = std::move(shared->jobs.front());
                    shared->jobs.pop_front();
                    got = true;
                }
            }
            if (!got) {
                shared->wake.wait(ticket);
                continue;
            }
            try {
                if (job)
                    job(*watch);
            } catch (...) {
                // a job reports its own failures; nothing may end the thread
            }
            job = nullptr;
            std::lock_guard<std::mutex> lock(shared->mutex);
            --shared->pending;
        }
        watch.reset(); // its connection closes on this thread
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->jobs.clear();
        shared->pending = 0;
        shared->finished = true;
        shared->done.notify_all();
        if (shared->leftBehind) {
            std::lock_guard<std::mutex> listLock(leftBehind().mutex);
            leftBehind().folders.removeOne(shared->folder);
        }
    }).detach();
}

StationWorker::~StationWorker()
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    const bool idle = m_shared->pending == 0;
    m_shared->stop = true;
    m_shared->wake.signal();
    if (idle)
        m_shared->done.wait_for(lock, std::chrono::milliseconds(GraceMs), [this] { return m_shared->finished; });
    if (!m_shared->finished && !m_shared->folder.isEmpty()) {
        m_shared->leftBehind = true;
        std::lock_guard<std::mutex> listLock(leftBehind().mutex);
        leftBehind().folders.append(m_shared->folder);
    }
}

int StationWorker::letGoOfStuckFiles()
{
    QStringList folders;
    {
        std::lock_guard<std::mutex> lock(leftBehind().mutex);
        for (const QString& folder : std::as_const(leftBehind().folders))
            folders << QDir::cleanPath(folder) + QLatin1Char('/');
    }
    if (folders.isEmpty())
        return 0;
    const auto target = [](int fd) {
        char link[PATH_MAX];
        const QByteArray name = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(name.constData(), link, sizeof link - 1);
        return n > 0 ? QFile::decodeName(QByteArray(link, int(n))) : QString();
    };
    // Left open: the threads below put it in place whenever they run.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return 0;
    // The descriptors by number only: nothing here may look at the files
    // themselves (a stat would wait on the share).
    QList<int> replaced;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        QList<int> fds;
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd > 2 && fd != null && fd != ::dirfd(dir))
                fds << int(fd);
        }
        ::closedir(dir);
        for (const int fd : std::as_const(fds)) {
            const QString file = target(fd);
            if (std::none_of(folders.begin(), folders.end(), [&](const QString& f) { return file.startsWith(f); }))
                continue;
            // dup2 closes the old file after putting /dev/null in its place,
            // and that close may wait on the share: on a thread of its own.
            std::thread([null, fd] { ::dup2(null, fd); }).detach();
            replaced << fd;
        }
    }
    // Each replacement is in place at once (the close follows it); this
    // waits for that, not for the closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (const int fd : std::as_const(replaced))
        while (target(fd) != QLatin1String("/dev/null") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return int(replaced.size());
}

void StationWorker::post(std::function<void(StationWatch&)> job)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->stop)
            return;
        m_shared->jobs.push_back(std::move(job));
        ++m_shared->pending;
    }
    m_shared->wake.signal();
}

} // namespace tarn
