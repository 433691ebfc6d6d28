/*
 * The viewer's worker pool: jobs run, drain() waits for the running and the
 * queued jobs, a job started after drain() began is refused and never runs,
 * a throwing job does not stop the pool, and application() finds the
 * installed pool.
 */
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using qvx::workers::WorkerPool;

namespace {

/* A gate jobs wait at until the test opens it. */
class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

} // namespace

TEST(WorkerPool, RunsEveryJobAndDrainWaitsForRunningAndQueuedOnes)
{
    for (int threads : {1, 3}) {
        WorkerPool pool(threads);
        Gate gate;
        std::atomic<int> done{0};
        constexpr int kJobs = 12;
        for (int i = 0; i < kJobs; ++i)
            ASSERT_TRUE(pool.start([&] {
                gate.wait();
                done.fetch_add(1);
            }));
        /* Every job is held at the gate (running or queued) while drain()
         * begins; the gate opens from another thread once it has. */
        std::thread opener([&] {
            while (!pool.draining())
                std::this_thread::yield();
            gate.open();
        });
        pool.drain();
        EXPECT_EQ(done.load(), kJobs) << threads << " threads";
        opener.join();
    }
}

TEST(WorkerPool, StartAfterDrainIsRefusedAndTheJobNeverRuns)
{
    WorkerPool pool(2);
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.start([&] { ran.fetch_add(1); }));
    pool.drain();
    EXPECT_TRUE(pool.draining());
    EXPECT_FALSE(pool.start([&] { ran.fetch_add(100); }));
    pool.drain(); /* again: returns at once */
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(pool.start({})); /* no job at all */
}

TEST(WorkerPool, AJobStartedByARunningJobDuringDrainIsRefused)
{
    WorkerPool pool(2);
    Gate gate;
    std::atomic<int> second_ran{0};
    std::atomic<int> refused{-1};
    ASSERT_TRUE(pool.start([&] {
        gate.wait();
        refused = pool.start([&] { second_ran = 1; }) ? 0 : 1;
    }));
    std::thread opener([&] {
        while (!pool.draining())
            std::this_thread::yield();
        gate.open();
    });
    pool.drain();
    opener.join();
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(second_ran.load(), 0);
}

TEST(WorkerPool, AThrowingJobEndsAloneAndThePoolGoesOn)
{
    WorkerPool pool(1);
    std::atomic<int> after{0};
    ASSERT_TRUE(pool.start([] { throw std::runtime_error("job failure (expected by the test)"); }));
    ASSERT_TRUE(pool.start([&] { after = 1; }));
    pool.drain();
    EXPECT_EQ(after.load(), 1);
}

TEST(WorkerPool, DestructorDrains)
{
    std::atomic<int> done{0};
    {
        WorkerPool pool(1);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(pool.start([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                done.fetch_add(1);
            }));
    }
    EXPECT_EQ(done.load(), 3);
}

TEST(WorkerPool, ApplicationFindsTheInstalledPoolElseAStandIn)
{
    WorkerPool &stand_in = WorkerPool::application();
    {
        WorkerPool mine(1);
        WorkerPool::set_application(&mine);
        EXPECT_EQ(&WorkerPool::application(), &mine);
    } /* a destroyed pool uninstalls itself */
    EXPECT_EQ(&WorkerPool::application(), &stand_in);
    std::atomic<int> ran{0};
    ASSERT_TRUE(stand_in.start([&] { ran = 1; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ran.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(ran.load(), 1);
}
