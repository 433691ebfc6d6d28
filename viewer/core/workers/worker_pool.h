/*
 * WorkerPool: the viewer's one pool of worker threads. Every job that runs
 * off the user-interface thread (a search, a snippet batch, a contents
 * filter, a keyword lookup, a topic title, a favorites write, a scan for
 * importable documentation) runs on it, so that nothing the viewer starts
 * outlives the search engine or the package library it calls.
 *
 * The contract:
 *   - start(job) queues `job` and returns true, or refuses it and returns
 *     false once drain() has begun (then `job` is never run and is destroyed
 *     on the calling thread). A caller handles the refusal as "no worker":
 *     it runs nothing, reports the failure, or does the work itself.
 *   - drain() refuses every later start(), then waits for the running and
 *     the queued jobs to end. It returns once no job of the pool runs or
 *     ever will; calling it again returns at once. It must not be called
 *     from one of the pool's own jobs (that would wait for itself).
 *   - draining() turns true when drain() begins: a long job polls it to
 *     stop early, as it would for a cancelled request.
 *   - A job never waits for the user-interface thread (no blocking queued
 *     call): drain() is called there, and the two would wait for each
 *     other. A job hands its answer back by posting it to a QObject that
 *     lives on the user-interface thread (QMetaObject::invokeMethod with
 *     that object as context), so an answer for a window that is gone is
 *     dropped. A job that throws is reported on stderr and ends; the pool
 *     goes on.
 *   - The destructor drains.
 *
 * The application object owns the viewer's pool and drains it before it
 * releases the search engine and the package library; it installs the pool
 * with set_application() so that the windows reach it with application().
 * Code that runs without the application object (one pane in a test) gets
 * a stand-in pool from application(), created on first use and drained when
 * the QCoreApplication ends (or at process exit when there is none).
 */
#ifndef QVX_CORE_WORKERS_WORKER_POOL_H
#define QVX_CORE_WORKERS_WORKER_POOL_H

#include <QThreadPool>

#include <atomic>
#include <functional>
#include <mutex>

namespace qvx::workers {

class WorkerPool {
public:
    /* At most `max_threads` jobs run at once; 0: the larger of the machine's
     * core count and kDefaultThreads, so that a slow search leaves room
     * for the quick jobs. */
    explicit WorkerPool(int max_threads = 0);
    ~WorkerPool(); /* drains */
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    static constexpr int kDefaultThreads = 4;

    /* Queues `job`; false (and `job` not run) once drain() has begun. */
    bool start(std::function<void()> job);

    /* Refuses new jobs and waits for the running and queued ones. */
    void drain();

    /* True from the moment drain() begins. Safe from any thread. */
    bool draining() const { return draining_.load(); }

    /* The pool the application installed, else the stand-in pool. */
    static WorkerPool &application();
    /* Installs `pool` as the application's pool (null: none). The caller
     * keeps it alive until it installs null again. */
    static void set_application(WorkerPool *pool);

private:
    QThreadPool threads_;
    std::mutex start_mutex_; /* start() against the beginning of drain() */
    std::atomic<bool> draining_{false};
};

} // namespace qvx::workers

#endif
