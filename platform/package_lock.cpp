#include "package_lock.h"

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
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
 * `lock_fd` (a duplicate of the descriptor it was acquired through, so the
 * flock outlives the caller's own descriptor) carries the flock. */
struct PackageLock::Entry {
    std::thread::id owner;
    int count = 0;
    int waiters = 0;
    int lock_fd = -1;
};

namespace {

using FileKey = std::pair<dev_t, ino_t>;

struct Table {
    std::mutex mutex;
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
        if (entry->lock_fd >= 0)
            ::close(entry->lock_fd);
        entry->lock_fd = -1;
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

bool PackageLock::acquire(int fd, const std::string &name)
{
    release();
    register_fork_handlers();
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return false;
    Table &t = table();
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(t.mutex);
    std::shared_ptr<Entry> &slot = t.entries[FileKey(st.st_dev, st.st_ino)];
    if (!slot)
        slot = std::make_shared<Entry>();
    std::shared_ptr<Entry> entry = slot;
    if (entry->count > 0 && entry->owner == me) {
        ++entry->count; /* re-entry by the owner */
    } else {
        ++entry->waiters;
        t.released.wait(guard, [&] { return entry->count == 0; });
        --entry->waiters;
        entry->owner = me;
        entry->count = 1;
        guard.unlock();
        /* Other threads of this process now wait on the table; wait for
         * other processes outside the table's mutex. */
        int lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock_fd >= 0) {
            while (flock(lock_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        guard.lock();
        entry->lock_fd = lock_fd;
    }
    entry_ = std::move(entry);
    name_ = name;
    return true;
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
                flock(entry_->lock_fd, LOCK_UN);
                ::close(entry_->lock_fd);
                entry_->lock_fd = -1;
            }
            if (entry_->waiters == 0) {
                for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
                    if (it->second == entry_) {
                        t.entries.erase(it);
                        break;
                    }
                }
            }
        }
    }
    t.released.notify_all();
    entry_.reset();
}

} // namespace qvx::platform
