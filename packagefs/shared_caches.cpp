/*
 * shared_caches.cpp - one set of caches per open package file in this
 * process.
 *
 * A table keyed by the file's (st_dev, st_ino) names the caches its open
 * handles share. The table holds them weakly: when the last handle of a
 * file closes, its caches go and their entry with them, so a later open
 * (after other processes may have written the file) starts empty.
 */
#include "package.h"

#include <map>
#include <mutex>
#include <new>
#include <memory>
#include <pthread.h>
#include <utility>

namespace qvx::fs {

namespace {

using FileKey = std::pair<dev_t, ino_t>;

struct CacheTable {
    std::mutex mutex;
    std::map<FileKey, std::weak_ptr<PackageCaches>> entries;
};

CacheTable &cache_table()
{
    static CacheTable *t = new CacheTable; /* never destroyed: usable during exit */
    return *t;
}

/* A forked child holds none of the parent's locks: its opens must not find
 * caches the parent fills, and the table's mutex must not stay locked by a
 * thread the child does not have. */
void prepare_fork() { cache_table().mutex.lock(); }
void parent_after_fork() { cache_table().mutex.unlock(); }
void child_after_fork()
{
    CacheTable &t = cache_table();
    t.entries.clear();
    t.mutex.unlock();
}

/* Drops the table's entry of caches that are going (unless new caches of
 * the same file have taken the entry meanwhile). */
void forget_caches(const FileKey &key)
{
    CacheTable &t = cache_table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.entries.find(key);
    if (it != t.entries.end() && it->second.expired())
        t.entries.erase(it);
}

} // namespace

std::shared_ptr<PackageCaches> share_caches(dev_t dev, ino_t ino)
{
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(prepare_fork, parent_after_fork, child_after_fork); });
    const FileKey key(dev, ino);
    CacheTable &t = cache_table();
    {
        std::lock_guard<std::mutex> guard(t.mutex);
        if (auto it = t.entries.find(key); it != t.entries.end()) {
            if (std::shared_ptr<PackageCaches> shared = it->second.lock())
                return shared;
        }
    }
    /* Made outside the table's mutex: caches that go take it (their
     * deleter forgets them). */
    std::shared_ptr<PackageCaches> made;
    std::shared_ptr<PackageCaches> theirs;
    try {
        made.reset(new PackageCaches, [key](PackageCaches *c) {
            delete c;
            forget_caches(key);
        });
        std::lock_guard<std::mutex> guard(t.mutex);
        std::weak_ptr<PackageCaches> &entry = t.entries[key];
        theirs = entry.lock();
        if (!theirs)
            entry = made;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return theirs ? theirs : made;
}

} // namespace qvx::fs
