/*
 * The package lock, which holds one open package exclusively from its open
 * to its close. The definitions of package_lock.h.
 */
#include "package_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::platform {

std::string package_mutex_name(const std::string &path)
{
    if (path.empty())
        return std::string();
    std::string name = "Global\\";
    for (char ch : path)
        name += (ch == '\\') ? '@' : ch;
    name += "qvfs";
    return name;
}

/* One locked file of this process. `count` > 0 means `owner` holds it and
 * `lock_fd` carries the flock: the descriptor of the first acquisition
 * (owned by its caller), or, once that caller has released while re-entries
 * still hold the lock, a duplicate of it that the entry owns (`owns_fd`),
 * so the flock outlives the caller's descriptor. */
struct PackageLock::Entry {
    std::thread::id owner;
    int count = 0;
    int waiters = 0;
    int lock_fd = -1;
    bool owns_fd = false;
    unsigned long long stamp = 0; /* of the latest acquisition */
    /* The tickets of the threads waiting, oldest first: the lock goes to
     * the oldest, so a thread that gives it back and at once asks again
     * (a run of short batches) queues behind the ones already waiting. */
    unsigned long long next_ticket = 0;
    std::set<unsigned long long> queue;
};

namespace {

using FileKey = std::pair<dev_t, ino_t>;

struct Table {
    std::mutex mutex;
    unsigned long long acquisitions = 0;
    std::condition_variable released;
    std::map<FileKey, std::shared_ptr<PackageLock::Entry>> entries;
};

Table &table()
{
    static Table *t = new Table; /* never destroyed: usable during exit */
    return *t;
}

/* Across fork() the table mutex must not be left locked by a thread that does
 * not exist in the child, and the child owns none of the parent's locks: its
 * copies of the lock descriptors are closed (the parent's locks stay, since
 * flock belongs to the parent's open file description). */
void prepare_fork() { table().mutex.lock(); }
void parent_after_fork() { table().mutex.unlock(); }
void child_after_fork()
{
    Table &t = table();
    for (auto &[key, entry] : t.entries) {
        if (entry->lock_fd >= 0 && entry->owns_fd)
            ::close(entry->lock_fd);
        entry->lock_fd = -1;
        entry->owns_fd = false;
        entry->count = 0;
    }
    t.entries.clear();
    new (&t.released) std::condition_variable;
    t.mutex.unlock();
}

void register_fork_handlers()
{
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(prepare_fork, parent_after_fork, child_after_fork); });
}

} // namespace

namespace {

/* Drops an entry nobody holds or waits for from the table. Under the
 * table's mutex. */
void forget(Table &t, const std::shared_ptr<PackageLock::Entry> &entry)
{
    if (entry->count != 0 || entry->waiters != 0)
        return;
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
        if (it->second == entry) {
            t.entries.erase(it);
            break;
        }
    }
}

} // namespace

bool PackageLock::acquire(int fd, const std::string &name)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        release();
        return false;
    }
    return acquire(fd, st.st_dev, st.st_ino, name);
}

bool PackageLock::acquire(int fd, dev_t dev, ino_t ino, const std::string &name)
{
    return acquire_within(fd, dev, ino, name, -1) == Outcome::kHeld;
}

namespace {

/* flock(LOCK_EX) on `fd`, waiting without limit (deadline empty) or until
 * the deadline: 0, or the errno (EWOULDBLOCK when the time ran out). */
int flock_until(int fd, const std::optional<std::chrono::steady_clock::time_point> &deadline)
{
    if (!deadline) {
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return errno;
        }
        return 0;
    }
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        const auto now = std::chrono::steady_clock::now();
        if (now >= *deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, *deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
}

/* The byte, far past the end of any package, on which a process that
 * waits for a package's flock holds a shared open-file-description lock
 * (fcntl, independent of flock) while it waits: its "I am waiting" sign.
 * Nothing is ever written there. */
constexpr off_t kWaitingByte = off_t(1) << 62;
/* Longest time an acquisition stands back for the signs of others. */
constexpr auto kStandBackLimit = std::chrono::milliseconds(250);

struct flock waiting_byte(short type)
{
    struct flock range { };
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kWaitingByte;
    range.l_len = 1;
    return range;
}

/* True when another open file description holds the waiting sign. */
bool others_wait(int fd)
{
    struct flock probe = waiting_byte(F_WRLCK);
    return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

/* flock_until, fair to other processes: a process that gives the lock
 * back and asks again at once would win it back before a waiting one is
 * woken, batch after batch. So an acquisition first stands back while
 * another process shows it waits (for a bounded time: a sign left by a
 * stopped process costs little), then shows its own sign while it waits
 * for the flock itself. On a file system without these locks the signs
 * are simply not there. */
int flock_in_turn(int fd, const std::optional<std::chrono::steady_clock::time_point> &deadline)
{
    /* Asked before the flock is tried: where flock is carried by fcntl
     * locks of the whole file (network file systems), a flock of our own
     * would look like a waiter. */
    if (!others_wait(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    auto pause = std::chrono::microseconds(200);
    while (others_wait(fd)) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start >= kStandBackLimit || (deadline && now >= *deadline))
            break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    struct flock sign = waiting_byte(F_RDLCK);
    const bool signed_up = fcntl(fd, F_OFD_SETLK, &sign) == 0;
    const int result = flock_until(fd, deadline);
    if (signed_up) {
        struct flock off = waiting_byte(F_UNLCK);
        fcntl(fd, F_OFD_SETLK, &off);
    }
    return result;
}

} // namespace

PackageLock::Outcome PackageLock::acquire_within(int fd, dev_t dev, ino_t ino, const std::string &name, int wait_ms)
{
    release();
    register_fork_handlers();
    if (fd < 0)
        return Outcome::kFailed;
    Table &t = table();
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(t.mutex);
    std::shared_ptr<Entry> &slot = t.entries[FileKey(dev, ino)];
    if (!slot)
        slot = std::make_shared<Entry>();
    std::shared_ptr<Entry> entry = slot;
    if (entry->count > 0 && entry->owner == me) {
        ++entry->count; /* re-entry by the owner */
    } else {
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (wait_ms >= 0)
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        ++entry->waiters;
        const unsigned long long ticket = ++entry->next_ticket;
        entry->queue.insert(ticket);
        const auto my_turn = [&] { return entry->count == 0 && *entry->queue.begin() == ticket; };
        const bool had = deadline ? t.released.wait_until(guard, *deadline, my_turn)
                                  : (t.released.wait(guard, my_turn), true);
        --entry->waiters;
        entry->queue.erase(ticket);
        if (!had) {
            forget(t, entry);
            guard.unlock();
            t.released.notify_all(); /* the next in the queue may go now */
            return Outcome::kBusy;
        }
        entry->owner = me;
        entry->count = 1;
        guard.unlock();
        /* Other threads of this process now wait on the table; wait for
         * other processes outside the table's mutex, after the ones that
         * were waiting before us. */
        const int locked = flock_in_turn(fd, deadline);
        guard.lock();
        if (locked != 0) {
            /* Not held across processes: hold nothing, and let the threads
             * waiting here go on. */
            entry->count = 0;
            forget(t, entry);
            guard.unlock();
            t.released.notify_all();
            return locked == EWOULDBLOCK ? Outcome::kBusy : Outcome::kFailed;
        }
        entry->lock_fd = fd;
        entry->owns_fd = false;
    }
    entry->stamp = ++t.acquisitions;
    entry_ = std::move(entry);
    fd_ = fd;
    name_ = name;
    return Outcome::kHeld;
}

unsigned long long PackageLock::sole_stamp() const
{
    if (!entry_)
        return 0;
    std::lock_guard<std::mutex> guard(table().mutex);
    return entry_->count == 1 && entry_->lock_fd >= 0 ? entry_->stamp : 0;
}

void PackageLock::release()
{
    if (!entry_)
        return;
    Table &t = table();
    {
        std::lock_guard<std::mutex> guard(t.mutex);
        if (entry_->count > 0 && --entry_->count == 0) {
            if (entry_->lock_fd >= 0) {
                /* Unlocked explicitly: a forked child may share the open
                 * file description, so closing alone would not unlock. */
                flock(entry_->lock_fd, LOCK_UN);
                if (entry_->owns_fd)
                    ::close(entry_->lock_fd);
                entry_->lock_fd = -1;
                entry_->owns_fd = false;
            }
            forget(t, entry_);
        } else if (entry_->count > 0 && entry_->lock_fd == fd_ && !entry_->owns_fd) {
            /* Re-entries still hold the lock, but this caller's descriptor
             * (which carries the flock) is about to close: carry the flock
             * on a duplicate of it. Should no descriptor be left for one,
             * the flock ends with the caller's descriptor. */
            const int kept = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
            entry_->lock_fd = kept;
            entry_->owns_fd = kept >= 0;
        }
    }
    t.released.notify_all();
    entry_.reset();
    fd_ = -1;
}

} // namespace qvx::platform
