#pragma once
// The thread of one station's watch (StationWatch.h): a share that hangs
// holds only this thread.
#include "data/StationWatch.h"

#include <functional>
#include <memory>

namespace tarn {

class NetworkProbe;

// The thread of one station's watch. It creates the StationWatch, runs the
// jobs posted to it one after another, and destroys the watch when it stops,
// all on its own thread. It is never waited for: a job stuck in the kernel
// (a hung share) keeps only this thread, which ends by itself once the job
// returns.
class StationWorker {
public:
    StationWorker(NetworkProbe& network, StationSetup setup);
    // Asks the thread to stop after the job it runs (queued jobs are
    // dropped). An idle thread is given GraceMs to close its connection;
    // one still in a job is left to end by itself.
    ~StationWorker();
    StationWorker(const StationWorker&) = delete;
    StationWorker& operator=(const StationWorker&) = delete;

    void post(std::function<void(StationWatch&)> job);
    static constexpr int GraceMs = 100;

    // For the end of the program. The kernel closes a process's files once
    // its last thread has ended, and closing a file on a share asks the
    // server (a flush) in a wait that nothing interrupts any more: a worker
    // left stuck on a share that hangs would keep the ended program from
    // going away until the share answers. This puts /dev/null in place of
    // every file the process holds open under the folder of such a worker;
    // the files themselves are closed on threads of their own, whose waits
    // the end of the process interrupts. Reads /proc only, never the share.
    // Returns how many files it let go of.
    static int letGoOfStuckFiles();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tarn
