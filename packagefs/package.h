/*
 * package.h - the three handle types of QVX_FS and what they hold.
 *
 * Internal: shared by the library's sources and its white-box tests.
 */
#ifndef QVX_FS_PACKAGE_H
#define QVX_FS_PACKAGE_H

#include "format.h"
#include "qvx_fs.h"
#include "package_lock.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvx::fs {

struct FileTransaction;

/* Closes a package handle (and what it mounts) when the owner goes. */
struct PackageCloser {
    void operator()(qvx_fs_package package) const;
};
using PackagePtr = std::unique_ptr<qvx_fs_package_s, PackageCloser>;

/* One block of the block cache: the number of the block it holds (0: none)
 * and the block's bytes. */
struct BlockSlot {
    int64_t number = 0;
    std::unique_ptr<unsigned char[]> bytes;
};

/* The caches of one package file, shared by every handle of this process
 * that has the file open: handles are matched by the file's identity
 * (device and inode number), whatever the spelling of the path, so a change
 * stored through one handle is in the caches every other handle reads.
 * The caches live while a handle of the file is open; the first handle of
 * the file opens while no other handle of this process holds its lock, so
 * the caches start empty after anyone else may have written the file.
 *
 * `mutex` is taken by every exported call on a handle of the file (package,
 * file and category handles alike, see CallLock): calls on one package,
 * from any number of threads, run one at a time. It is recursive because
 * some calls make others (categories read their files through the exported
 * calls). */
struct PackageCaches {
    std::recursive_mutex mutex;
    bool loaded = false;    /* header and root record read in */
    PackageHeader header{}; /* as the first handle read it; later handles take it */
    int64_t block_size = 0; /* of every block slot */
    /* inode_cache: slot cache_slot(n) holds inode n when its number is n. */
    std::array<InodeRecord, kCacheSlots> inode_cache{};
    /* block_cache: the slot table is made on first use, each slot too. */
    std::unique_ptr<std::array<std::unique_ptr<BlockSlot>, kCacheSlots>> block_cache;

    ~PackageCaches(); /* gives the block slots to the pool (access.cpp) */
};

/* The caches of the file (dev, ino): the ones its other open handles in
 * this process use, or new empty ones. Null when out of memory. */
std::shared_ptr<PackageCaches> share_caches(dev_t dev, ino_t ino);

/* Bitmap pieces remembered during one call that allocates or frees (see
 * AllocationSession in alloc.h); empty outside such a call. */
struct BitmapMemory {
    int64_t piece = -1; /* byte offset of the piece inside its bitmap */
    int64_t length = 0;
    unsigned char bytes[512];
    int64_t first_open_piece = 0; /* pieces before it were seen full */
    int64_t dirty_from = 0;       /* bytes dirty_from .. dirty_to - 1 of the */
    int64_t dirty_to = 0;         /* piece are set here, not yet in the file */
};

} // namespace qvx::fs

struct qvx_fs_package_s {
    int fd = -1;
    bool read_only = false; /* opened without write access */
    std::string path;       /* as given to qvx_fs_open */
    dev_t dev = 0;          /* identity of the package file */
    ino_t ino = 0;
    qvx::platform::PackageLock lock; /* held from open to close */
    qvx::fs::PackageHeader header{};
    qvx::fs::Layout layout;
    /* The inode and block caches, shared with the other handles of the
     * same file; set once the lock is held. */
    std::shared_ptr<qvx::fs::PackageCaches> caches;
    /* mount_table: mount name -> mounted package (may be null), in plain
     * byte order of the names. */
    std::map<std::string, qvx::fs::PackagePtr> mount_table;
    int allocation_sessions = 0;            /* depth of AllocationSession scopes */
    qvx::fs::BitmapMemory bitmap_memory[2]; /* inodes, blocks */
    /* The lock's sole_stamp when the last session ended and kept the
     * bitmap memory for the next one (0: not kept). */
    unsigned long long bitmap_kept_stamp = 0;
    /* The transaction in progress that this handle takes part in (see
     * transaction.h); shared by the handles of one file. */
    qvx::fs::FileTransaction *transaction = nullptr;
    bool sync_writes = false;  /* transactions flush to the disk */
    bool journal_off = false;  /* no transactions: plain writes */
    bool journal_made = false; /* a transaction of it opened the journal */
    bool keep_journal = false; /* a roll-back failed: the journal stays hot */
    /* Non-empty: why nothing more is written through this handle (a
     * damaged header or structure, a roll-back that failed). */
    std::string write_refusal;

    ~qvx_fs_package_s();
};

struct qvx_fs_file_s {
    qvx_fs_package package = nullptr; /* not owned */
    qvx::fs::InodeRecord record{};    /* private copy, refreshed before every use */
    int32_t position = 0;             /* byte offset; the enumeration cursor of a directory */

    /* Where the next sequential read continues: the block holding bytes
     * hint_start .. hint_start + bs - 1 of the file is block hint_block, in
     * the cache slot hint_slot. Valid while the record's change counter is
     * hint_counter and the slot still holds that block. */
    int64_t hint_start = -1;
    int64_t hint_block = 0;
    int32_t hint_counter = 0;
    const qvx::fs::BlockSlot *hint_slot = nullptr;
};

struct qvx_fs_category_s {
    qvx_fs_package package = nullptr; /* not owned */
    qvx_fs_file directory = nullptr;  /* owned: the category directory */
    std::string path;                 /* as asked for, before mount mapping */
    std::vector<std::string> files;   /* the "describ" lines */
    std::size_t file_cursor = 0;
    std::vector<std::string> children; /* entry names except "describ" */
    std::size_t child_cursor = 0;
};

namespace qvx::fs {

/* Held for the length of one exported call on a handle: serialises the
 * calls on every handle of the package's file (see PackageCaches). */
class CallLock {
public:
    explicit CallLock(qvx_fs_package p) : guard_(p->caches->mutex) { }
    explicit CallLock(qvx_fs_file f) : CallLock(f->package) { }
    explicit CallLock(qvx_fs_category c) : CallLock(c->package) { }

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

} // namespace qvx::fs

#endif
