/*
 * The package lock: one open package is held exclusively from its open to
 * its close.
 *
 * Exclusion is by the identity of the package file, not by the spelling of
 * its path:
 *  - across processes, an flock(LOCK_EX) on a descriptor of the package file
 *    itself (no separate lock file, so nothing world-writable is created);
 *  - across threads of one process, a process-local table keyed by the
 *    file's (st_dev, st_ino) that records the owning thread and a count.
 * The owning thread may take the lock again (re-entrant); it is released
 * when every such acquisition has been released. Waiting has no time limit.
 *
 * The lock is handed over fairly: threads of one process get it in the
 * order they asked, and across processes a waiter shows that it waits (a
 * shared fcntl lock on a byte far past the end of the file, which flock
 * does not see), and an acquirer stands back while another process shows
 * it (at most a quarter second). So a holder that gives the lock back and
 * at once asks again - a run of short batches, as the indexer reads - lets
 * the waiting readers in between, instead of winning it back each time.
 *
 * Two spellings of one file (relative and absolute, "./x" and "x", a
 * symlink) therefore name one lock: they exclude each other across
 * processes and threads, and the owning thread re-enters under any
 * spelling, so it never deadlocks with itself. (A named-mutex design keyed
 * by the path string would let different spellings in side by side.)
 *
 * The conventional name of the lock, "Global\" + path with every "\" turned
 * into "@" + "qvfs", is computed by package_mutex_name for diagnostics and
 * for peers that want to show it; exclusion does not depend on it.
 *
 * After fork() the child starts with an empty table: locks held by the
 * parent stay the parent's, and the child waits for them like any other
 * process.
 */
#ifndef QVX_PLATFORM_PACKAGE_LOCK_H
#define QVX_PLATFORM_PACKAGE_LOCK_H

#include <memory>
#include <string>
#include <sys/types.h>

namespace qvx::platform {

/* "Global\" + path (each "\" replaced by "@") + "qvfs"; empty for an empty
 * path (an unnamed lock). */
std::string package_mutex_name(const std::string &path);

class PackageLock {
public:
    PackageLock() = default;
    ~PackageLock() { release(); }
    PackageLock(const PackageLock &) = delete;
    PackageLock &operator=(const PackageLock &) = delete;

    /* Takes the lock of the file open on `fd`, waiting without limit.
     * `name` is the path as the caller spelled it (kept for diagnostics).
     * The cross-process lock is an flock on `fd` itself, so the caller
     * keeps `fd` open until it has called release(). False when the file
     * cannot be identified or the flock fails: then nothing is held, and
     * other threads are not kept waiting by this acquisition. */
    bool acquire(int fd, const std::string &name);
    /* The same for a file whose identity the caller already has. */
    bool acquire(int fd, dev_t dev, ino_t ino, const std::string &name);

    enum class Outcome { kHeld, kBusy, kFailed };
    /* The same, waiting at most `wait_ms` milliseconds (-1: without limit)
     * for other threads and processes: kBusy when the time ran out, and
     * then nothing is held. */
    Outcome acquire_within(int fd, dev_t dev, ino_t ino, const std::string &name, int wait_ms);

    /* Gives one acquisition back; the last one unlocks. Harmless when not
     * held. Call it before closing the descriptor given to acquire(). */
    void release();

    bool held() const { return entry_ != nullptr; }

    /* Nonzero while this is the only acquisition holding the file, in this
     * process and (through the flock) in others: a stamp that changes
     * whenever the file has been acquired again since. While a holder sees
     * the same stamp, nobody else can have changed the file. */
    unsigned long long sole_stamp() const;
    const std::string &name() const { return name_; }

    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
    int fd_ = -1; /* the descriptor acquired through */
    std::string name_;
};

} // namespace qvx::platform

#endif
