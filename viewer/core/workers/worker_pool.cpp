/*
 * The viewer's worker pool: jobs on an owned QThreadPool, refused once
 * draining has begun, and the application's pool reached by the windows.
 */
#include "worker_pool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace qvx::workers {

namespace {

std::atomic<WorkerPool *> g_application{nullptr};

/* The stand-in pool for code that runs without the application object. */
WorkerPool &stand_in_pool()
{
    static WorkerPool *pool = [] {
        auto *made = new WorkerPool();
        /* Drained while the QCoreApplication ends, before the statics go;
         * without one, at process exit. */
        if (QCoreApplication::instance())
            qAddPostRoutine([] { stand_in_pool().drain(); });
        else
            std::atexit([] { stand_in_pool().drain(); });
        return made;
    }();
    return *pool;
}

} // namespace

WorkerPool::WorkerPool(int max_threads)
{
    threads_.setMaxThreadCount(max_threads > 0 ? max_threads : std::max(kDefaultThreads, QThread::idealThreadCount()));
}

WorkerPool::~WorkerPool()
{
    drain();
    WorkerPool *self = this;
    g_application.compare_exchange_strong(self, nullptr);
}

bool WorkerPool::start(std::function<void()> job)
{
    if (!job)
        return false;
    std::lock_guard<std::mutex> lock(start_mutex_);
    if (draining_.load())
        return false;
    threads_.start([job = std::move(job)] {
        try {
            job();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "orkanvx: a worker job failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "orkanvx: a worker job failed\n");
        }
    });
    return true;
}

void WorkerPool::drain()
{
    {
        std::lock_guard<std::mutex> lock(start_mutex_);
        draining_.store(true);
    }
    /* Every job accepted before the flag was set is in the pool now: none
     * can be added after this point. */
    threads_.waitForDone();
}

WorkerPool &WorkerPool::application()
{
    if (WorkerPool *pool = g_application.load())
        return *pool;
    return stand_in_pool();
}

void WorkerPool::set_application(WorkerPool *pool) { g_application.store(pool); }

} // namespace qvx::workers
