/*
 * Puts a layer between SQLite and its default file layer that can hold requests to chosen folders.
 * A HungShare registers its folder in one process-wide registry; the layer's functions look paths
 * up there and, in gate, sleep on the shared condition variable while the folder hangs. Opening a
 * main database under a watched folder gives the file a path, which gates its later requests and
 * counts it until it closes. The registry's mutex guards the folders and their counters, and
 * changes to the held and open counts wake whoever waits on them. A HungShare must exist before
 * the connections it is to watch are opened.
 */
#include "tests/share/HungShare.h"

#include <QDir>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>

namespace tarn::testing {

namespace {

// Set while the station itself writes its folder (HungShare::StationSide).
thread_local bool t_stationSide = false;

// Read and changed under the registry's mutex. `held` and `openNow` go up and down, while
// `opened`, `most` and `ownerRequests` only grow for as long as the entry lives.
struct HungFolder {
    std::thread::id owner; // the test's thread: the window thread
    int ownerRequests = 0;
    bool hung = false;
    int held = 0;
    int opened = 0;
    int openNow = 0;
    int most = 0;
};

struct HungRegistry {
    std::mutex mutex;
    std::condition_variable changed;
    // The closing slash keeps siblings apart: "/tmp/a/" is a prefix of "/tmp/a/x.db" but not of
    // "/tmp/ab/x.db".
    std::map<std::string, HungFolder> folders; // by folder + "/"

    // The folder a path lies in, or null (the caller holds the mutex).
    HungFolder* find(const char* path)
    {
        if (!path)
            return nullptr;
        const std::string p(path);
        // With nested watched folders the longest matching key wins, so a file under both "/s/"
        // and "/s/one/" belongs to "/s/one/".
        HungFolder* found = nullptr;
        size_t longest = 0;
        for (auto& [key, folder] : folders)
            if (p.compare(0, key.size(), key) == 0 && key.size() > longest) {
                found = &folder;
                longest = key.size();
            }
        return found;
    }
    // Holds the caller while the path's folder hangs.
    void gate(const char* path)
    {
        // Takes the mutex itself, so a caller must not hold it already: std::mutex cannot be
        // locked twice by one thread.
        std::unique_lock<std::mutex> lock(mutex);
        HungFolder* f = find(path);
        if (!f || !f->hung || t_stationSide)
            return;
        if (std::this_thread::get_id() == f->owner) {
            // The window thread must never touch a station's folder; it is
            // counted, not held (a hung test says less than a failed one).
            ++f->ownerRequests;
            return;
        }
        // Counted before the wait, so waitUntilHeld sees the request as soon as it is stuck.
        ++f->held;
        changed.notify_all();
        // The wait gives the mutex up, so other threads can still count, query and release. `f`
        // stays good meanwhile because map entries do not move and the destructor waits for `held`
        // to fall to 0 before it erases one.
        changed.wait(lock, [f] { return !f->hung; });
        --f->held;
        changed.notify_all();
    }
};

HungRegistry& registry()
{
    static HungRegistry* r = new HungRegistry; // outlives every worker thread
    return *r;
}

std::string keyOf(const QString& folder)
{
    return QDir::cleanPath(folder).toStdString() + "/";
}

sqlite3_vfs* g_base = nullptr;

// `base` has to come first, since SQLite passes a sqlite3_file pointer that is cast back to
// HungFile. `real` points at the lower layer's own file object, in the same block of memory right
// behind this struct.
struct HungFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path; // set for a database file under a watched folder
};

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<HungFile*>(f)->real;
}

// Files without a path pass straight through: journals and temporary files, databases outside a
// watched folder, and those opened by the station side. The path is looked up at each request, so
// a hang that starts after the open still takes effect.
void gateFile(sqlite3_file* f)
{
    const HungFile* h = reinterpret_cast<HungFile*>(f);
    if (h->path)
        registry().gate(h->path->c_str());
}

// Never held, even while the folder hangs. The real file is closed before the count drops, so
// waitUntilClosed returns only once the lower layer is done. The folder may already be
// unregistered by then, in which case only the path is freed.
int hungClose(sqlite3_file* f)
{
    HungFile* h = reinterpret_cast<HungFile*>(f);
    const int rc = h->real->pMethods->xClose(h->real);
    if (h->path) {
        std::lock_guard<std::mutex> lock(registry().mutex);
        if (HungFolder* folder = registry().find(h->path->c_str()))
            --folder->openNow;
        registry().changed.notify_all();
        delete h->path;
        h->path = nullptr;
    }
    return rc;
}

int hungRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    gateFile(f);
    return realOf(f)->pMethods->xRead(realOf(f), buf, amount, offset);
}
int hungWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    gateFile(f);
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amount, offset);
}
int hungTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    gateFile(f);
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int hungSync(sqlite3_file* f, int flags)
{
    gateFile(f);
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int hungFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    gateFile(f);
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int hungLock(sqlite3_file* f, int level)
{
    gateFile(f);
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
// Not gated, unlike hungLock: a lock can be given up while the folder hangs.
int hungUnlock(sqlite3_file* f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int hungCheckReservedLock(sqlite3_file* f, int* out)
{
    gateFile(f);
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int hungFileControl(sqlite3_file* f, int op, void* arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int hungSectorSize(sqlite3_file* f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int hungDeviceCharacteristics(sqlite3_file* f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int hungShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    gateFile(f);
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int hungShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void hungShmBarrier(sqlite3_file* f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int hungShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int hungFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    gateFile(f);
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int hungUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p);
}

// The entries follow the member order of SQLite's struct. Version 3 tells SQLite that the shared
// memory and memory mapping functions are there, so the layer below has to provide them too.
const sqlite3_io_methods kHungIo = {
    3,
    hungClose,
    hungRead,
    hungWrite,
    hungTruncate,
    hungSync,
    hungFileSize,
    hungLock,
    hungUnlock,
    hungCheckReservedLock,
    hungFileControl,
    hungSectorSize,
    hungDeviceCharacteristics,
    hungShmMap,
    hungShmLock,
    hungShmBarrier,
    hungShmUnmap,
    hungFetch,
    hungUnfetch,
};

// Counts the connection, waits if the folder hangs, opens the real file and only then attaches the
// path that later requests are gated by.
int hungOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    HungFile* h = reinterpret_cast<HungFile*>(file);
    // SQLite calls xClose only when the methods are set, so a failed open must not leave stale
    // ones here.
    h->base.pMethods = nullptr;
    h->real = reinterpret_cast<sqlite3_file*>(h + 1);
    h->path = nullptr;
    bool watched = false;
    // Only main databases are watched, so one connection counts once however many journal files it
    // opens.
    if (name && (flags & SQLITE_OPEN_MAIN_DB) && !t_stationSide) {
        std::lock_guard<std::mutex> lock(registry().mutex);
        if (HungFolder* folder = registry().find(name)) {
            ++folder->opened;
            watched = true;
        }
    }
    // Called after the block above has let go of the mutex, because gate locks it again.
    if (watched)
        registry().gate(name);
    const int rc = g_base->xOpen(g_base, name, h->real, flags, outFlags);
    if (!h->real->pMethods)
        return rc;
    if (watched && rc == SQLITE_OK) {
        std::lock_guard<std::mutex> lock(registry().mutex);
        // Looked up afresh, since the folder may have been unregistered while the open was
        // waiting.
        if (HungFolder* folder = registry().find(name)) {
            h->path = new std::string(name);
            // The raised count is compared with the peak: with `openNow` 1 and `most` 1, a second
            // open makes both 2, and a close followed by another open leaves `most` at 2.
            folder->most = std::max(folder->most, ++folder->openNow);
        }
    }
    // Set even when the open failed but the lower layer set its methods, so that SQLite calls
    // hungClose and the real file gets its close.
    h->base.pMethods = &kHungIo;
    return rc;
}

int hungDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    // Gated by name rather than by an open file, so deleting a journal in a hung folder waits
    // although reading or writing one does not.
    registry().gate(name);
    return g_base->xDelete(g_base, name, syncDir);
}
int hungAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    registry().gate(name);
    return g_base->xAccess(g_base, name, flags, out);
}
int hungFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_base->xFullPathname(g_base, name, size, out);
}
void* hungDlOpen(sqlite3_vfs*, const char* name)
{
    return g_base->xDlOpen(g_base, name);
}
void hungDlError(sqlite3_vfs*, int size, char* out)
{
    g_base->xDlError(g_base, size, out);
}
void (*hungDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}
void hungDlClose(sqlite3_vfs*, void* handle)
{
    g_base->xDlClose(g_base, handle);
}
int hungRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_base->xRandomness(g_base, size, out);
}
int hungSleep(sqlite3_vfs*, int micros)
{
    return g_base->xSleep(g_base, micros);
}
int hungCurrentTime(sqlite3_vfs*, double* out)
{
    return g_base->xCurrentTime(g_base, out);
}
int hungGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0;
}
int hungCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_base->xCurrentTimeInt64(g_base, out);
}

// Put in place once, as the default for every connection opened from now on.
void installHungShareLayer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Must be fetched before the new layer becomes the default, or it would forward every call
        // to itself.
        g_base = sqlite3_vfs_find(nullptr);
        // SQLite keeps the pointer it is given, so the struct has to last as long as the program.
        static sqlite3_vfs vfs{};
        vfs.iVersion = 2;
        // SQLite allocates this many bytes per file: room for HungFile plus the lower layer's file
        // object, which hungOpen places at `h + 1`.
        vfs.szOsFile = int(sizeof(HungFile)) + g_base->szOsFile;
        vfs.mxPathname = g_base->mxPathname;
        vfs.zName = "tarn-hung-share";
        vfs.xOpen = hungOpen;
        vfs.xDelete = hungDelete;
        vfs.xAccess = hungAccess;
        vfs.xFullPathname = hungFullPathname;
        vfs.xDlOpen = hungDlOpen;
        vfs.xDlError = hungDlError;
        vfs.xDlSym = hungDlSym;
        vfs.xDlClose = hungDlClose;
        vfs.xRandomness = hungRandomness;
        vfs.xSleep = hungSleep;
        vfs.xCurrentTime = hungCurrentTime;
        vfs.xGetLastError = hungGetLastError;
        vfs.xCurrentTimeInt64 = hungCurrentTimeInt64;
        sqlite3_vfs_register(&vfs, 1);
    });
}

// `pred` runs with the mutex held, so it may read the counters but must not lock. The result is
// its last value, so a condition met right at the limit still gives true.
template <class Pred>
bool waitFor(Pred pred, int limitMs)
{
    HungRegistry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    return r.changed.wait_for(lock, std::chrono::milliseconds(limitMs), pred);
}

} // namespace

HungShare::HungShare(const QString& folder) : m_folder(QDir::cleanPath(folder))
{
    installHungShareLayer();
    std::lock_guard<std::mutex> lock(registry().mutex);
    HungFolder watched;
    watched.owner = std::this_thread::get_id();
    // Registering the same folder again replaces its entry and starts the counters from zero.
    registry().folders[keyOf(m_folder)] = watched;
}

// The former value is kept so that scopes can nest: the end of an inner one leaves the thread on
// the station side until the outer one ends too.
HungShare::StationSide::StationSide() : m_before(t_stationSide)
{
    t_stationSide = true;
}

HungShare::StationSide::~StationSide()
{
    t_stationSide = m_before;
}

int HungShare::windowThreadRequests() const
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().folders[keyOf(m_folder)].ownerRequests;
}

// The order matters: held requests must be released before they can drain, and they still use the
// folder's entry until `held` is back to 0.
HungShare::~HungShare()
{
    release();
    HungRegistry& r = registry();
    const std::string key = keyOf(m_folder);
    std::unique_lock<std::mutex> lock(r.mutex);
    r.changed.wait_for(lock, std::chrono::seconds(10), [&] { return r.folders[key].held == 0; });
    r.folders.erase(key);
}

void HungShare::hang()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().folders[keyOf(m_folder)].hung = true;
}

void HungShare::release()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().folders[keyOf(m_folder)].hung = false;
    registry().changed.notify_all();
}

bool HungShare::waitUntilHeld(int count, int limitMs) const
{
    const std::string key = keyOf(m_folder);
    return waitFor([&] { return registry().folders[key].held >= count; }, limitMs);
}

// Databases opened on the station side are not counted, so one still open there does not delay
// this.
bool HungShare::waitUntilClosed(int limitMs) const
{
    const std::string key = keyOf(m_folder);
    return waitFor([&] { return registry().folders[key].openNow == 0; }, limitMs);
}

int HungShare::held() const
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().folders[keyOf(m_folder)].held;
}

int HungShare::opened() const
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().folders[keyOf(m_folder)].opened;
}

int HungShare::openNow() const
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().folders[keyOf(m_folder)].openNow;
}

int HungShare::mostOpenAtOnce() const
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().folders[keyOf(m_folder)].most;
}

} // namespace tarn::testing
