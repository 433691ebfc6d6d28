/*
 * The index rebuild: one worker thread that brings the search engine's
 * indexes in line with the catalogue and rewrites "qpk.list".
 *
 * For each entry in catalogue order:
 *   status 1  create_indexs(name, 1); on 0 its line is written with the
 *             file's digest, else nothing is written and the rebuild fails;
 *   status 2  its line is written with its digest (computed again only
 *             when the file changed, see DigestCache);
 *   status 0  delete_indexs(name); on failure the line is kept with the
 *             marker "orkanvx" and the rebuild fails; on success nothing is
 *             written, unless the package file is there again: then it is
 *             indexed at once and listed with its digest (or, when that
 *             fails, left out so it counts as new at the next start),
 *             unless another package mounts it now.
 * The lines go into a new file beside "qpk.list", which is renamed over it
 * only once complete and synced; when that fails the old list stays as it
 * was. Then the index-ready flag becomes "nothing failed" and the done
 * signal is raised. When the new list cannot be made (a read-only program
 * directory, a "qpk.list" that is no file) nothing else happens: only the
 * done signal is raised.
 */
#ifndef QVX_SHELL_REBUILD_WORKER_H
#define QVX_SHELL_REBUILD_WORKER_H

#include "catalogue.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qvx::shell {

/* How far a rebuild is: the package of the entry in hand (empty before the
 * first entry and after the last), the entries done, and their number. */
struct RebuildProgress {
    std::string package;
    int done = 0;
    int total = 0;
};

/* Told on the rebuild's thread before each entry and once at the end. */
using RebuildProgressHook = std::function<void(const RebuildProgress &)>;

class RebuildWorker {
public:
    /* `on_done`, when given, runs on the worker thread right after the done
     * signal is raised (a UI can post itself a message from it). */
    explicit RebuildWorker(Catalogue &catalogue, std::function<void()> on_done = {});
    ~RebuildWorker(); /* waits for the thread; a rebuild cannot be stopped */
    RebuildWorker(const RebuildWorker &) = delete;
    RebuildWorker &operator=(const RebuildWorker &) = delete;

    /* Starts the thread. False when it cannot be started (the done signal is
     * then raised at once and nothing changes). */
    bool start();

    /* The done signal, polled with a zero time-out. */
    bool done() const;

    /* Waits for the done signal (tests and tools). */
    void wait() const;

    /* A copy of the progress record; safe from any thread. */
    RebuildProgress progress() const;

private:
    void run();
    void signal_done();

    Catalogue &catalogue_;
    std::function<void()> on_done_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool done_ = false;
    RebuildProgress progress_; /* under mutex_ */
    std::thread thread_;
};

/* One rebuild on the calling thread (what the worker thread runs);
 * `progress`, when given, is told how far it is. */
void rebuild_indexes(Catalogue &catalogue, const RebuildProgressHook &progress = {});

} // namespace qvx::shell

#endif
