// The worker thread's job queue: every job posted runs once, in order, when
// posts come one by one and in bursts, racing the worker as it goes to
// sleep and wakes (a lost wake-up leaves jobs unrun, and the station would
// show as not answering).
#include "data/StationWorker.h"
#include "platform/testing/Fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

using namespace tarn;
using namespace tarn::testing;

TEST(StationWorkerTest, EveryPostedJobRunsOnceInOrderWhetherTheWorkerSleepsOrNot)
{
    FakeNetworkProbe network;
    StationWorker worker(network, StationSetup{});
    constexpr int Jobs = 100000;
    std::vector<int> ran; // touched by the worker's thread only, until `done`
    ran.reserve(Jobs);
    std::mt19937 random(7);
    int posted = 0;
    while (posted < Jobs) {
        // A burst of 1 to 64 posts, then a pause of none to a few yields: the
        // worker is caught busy, about to sleep and asleep.
        const int burst = std::min(int(random() % 64) + 1, Jobs - posted);
        for (int i = 0; i < burst; ++i, ++posted)
            worker.post([&ran, n = posted](StationWatch&) { ran.push_back(n); });
        for (int pause = int(random() % 4); pause > 0; --pause)
            std::this_thread::yield();
    }
    std::promise<void> done;
    worker.post([&done](StationWatch&) { done.set_value(); });
    // A limit that only keeps a lost wake-up from hanging the run.
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the worker went to sleep with jobs queued";
    ASSERT_EQ(ran.size(), size_t(Jobs));
    for (int n = 0; n < Jobs; ++n)
        ASSERT_EQ(ran[size_t(n)], n);

    // Rounds of a few posts, each waited for: the next round's first post
    // races the worker on its way to sleep after the last one.
    for (int round = 0; round < 20000; ++round) {
        std::promise<void> answered;
        const int posts = int(random() % 3);
        for (int i = 0; i < posts; ++i)
            worker.post([](StationWatch&) {});
        worker.post([&answered](StationWatch&) { answered.set_value(); });
        ASSERT_EQ(answered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "round " << round << ": the worker slept through a post";
    }

    // After a long sleep a single post still wakes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::promise<void> again;
    worker.post([&again](StationWatch&) { again.set_value(); });
    EXPECT_EQ(again.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
}
