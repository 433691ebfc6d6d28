/*
 * open_close.cpp - opening, loading and closing a package; qvx_fs_mount.
 *
 * Opening: the file is opened for update (read-only when it exists but may
 * not be written), or, when it does not exist, a new package is laid down
 * under a temporary name beside it and linked into place, so that no other
 * opener ever sees a half-made package. Its first bytes are then looked at
 * before anything else happens: a file that is not a regular file, is
 * shorter than a header, or does not begin with the magic and format
 * number of a package is refused as it is, never locked and never written
 * (another program may hold a lock on it, or it may be someone's notes).
 * Then the package lock is taken (waiting as long as the mode says), the
 * header and the root record are loaded into the caches the file's other
 * handles share, and the mounts side file is read.
 */
#include "access.h"
#include "error.h"
#include "journal.h"
#include "mounts.h"
#include "new_package.h"
#include "open.h"
#include "qvx_fs_open.h"
#include "trace.h"
#include "transaction.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvx::fs {

namespace {

thread_local std::vector<std::pair<dev_t, ino_t>> t_mount_chain;

bool on_mount_chain(dev_t dev, ino_t ino)
{
    for (const auto &[d, i] : t_mount_chain)
        if (d == dev && i == ino)
            return true;
    return false;
}

enum class Created { kYes, kExists, kCannotCreate, kCannotLayDown };

/* Makes a new package at `path` unless a file appears there first, laid
 * down as `layout` says (the library's own values where it says 0). */
Created create_package(const std::string &path, const NewLayout &layout)
{
    const int32_t bs = layout.block_size ? layout.block_size : kNewPackageBlockSize;
    const int32_t inodes = layout.inodes ? layout.inodes : kRequestedCount;
    const int32_t blocks = layout.blocks ? layout.blocks : kRequestedCount;
    if (bs < 512 || bs > 65536 || (bs & (bs - 1)) != 0 || inodes < 4096 || blocks < 4096)
        return Created::kCannotLayDown;
    static std::atomic<unsigned> serial{0};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".new-%ld-%u", static_cast<long>(::getpid()), serial++);
    const std::string temporary = path + suffix;
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool linkable = fd >= 0;
    if (!linkable) {
        /* No room for a temporary name (or a name too long): make it in
         * place, exclusively. */
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return errno == EEXIST ? Created::kExists : Created::kCannotCreate;
    }
    const bool laid = lay_down_package(fd, inodes, blocks, bs);
    ::close(fd);
    if (!linkable)
        return laid ? Created::kYes : Created::kCannotLayDown;
    Created result = Created::kYes;
    if (!laid) {
        result = Created::kCannotLayDown;
    } else if (::link(temporary.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) {
            result = Created::kExists;
        } else {
            /* A file system without hard links: the temporary name goes, the
             * package is made in place. */
            ::unlink(temporary.c_str());
            int direct = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (direct < 0)
                return errno == EEXIST ? Created::kExists : Created::kCannotCreate;
            const bool ok = lay_down_package(direct, inodes, blocks, bs);
            ::close(direct);
            return ok ? Created::kYes : Created::kCannotLayDown;
        }
    }
    ::unlink(temporary.c_str());
    return result;
}

/* Opens the package file as `mode` says: for update (read-only when only
 * that is allowed) or read-only, creating a new package when there is none
 * and `mode.create`. The descriptor, or -1 with the error code to store and
 * the reason. */
int open_package_file(const std::string &path, const OpenMode &mode, bool &read_only, int &code, OpenResult &why_not)
{
    read_only = !mode.write;
    for (int attempt = 0; attempt < 8; ++attempt) {
        /* Non-blocking, so that a FIFO named as a package does not wait for
         * a writer (it is refused below); a regular file ignores the flag. */
        int fd = ::open(path.c_str(), (mode.write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0)
            return fd;
        const int why = errno;
        if (mode.write && (why == EACCES || why == EROFS || why == EPERM || why == ETXTBSY || why == EISDIR)) {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                read_only = true;
                return fd;
            }
        }
        code = QVX_FS_E_OPEN;
        if (why != ENOENT) {
            why_not = (why == EACCES || why == EPERM || why == EROFS) ? OpenResult::kNoAccess : OpenResult::kFailed;
            return -1;
        }
        if (!mode.create) {
            why_not = OpenResult::kMissing;
            return -1;
        }
        switch (create_package(path, mode.layout)) {
        case Created::kYes:
        case Created::kExists:
            continue; /* open what is there now */
        case Created::kCannotCreate:
            why_not = OpenResult::kFailed;
            return -1;
        case Created::kCannotLayDown:
            code = QVX_FS_E_INIT;
            why_not = OpenResult::kFailed;
            return -1;
        }
    }
    code = QVX_FS_E_OPEN;
    why_not = OpenResult::kFailed;
    return -1;
}

/* True when the header names this format: the magic "QVFS" and format
 * number 1. */
bool is_package_header(const PackageHeader &h)
{
    return std::memcmp(h.magic, kMagic, sizeof h.magic) == 0 && h.format == kFormatNumber;
}

/* Reads the header of the open file, without a lock, into `h`: false
 * unless it is a regular file that begins with a package header. */
bool read_package_header(int fd, const struct stat &st, PackageHeader &h)
{
    if (!S_ISREG(st.st_mode) || st.st_size < kHeaderSize)
        return false;
    ssize_t got;
    do {
        got = ::pread(fd, &h, sizeof h, 0);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof h) && is_package_header(h);
}

/* With a count that is not a multiple of 8 one bitmap's last bits fall
 * into the next region: reading works, writing would damage it. */
void refuse_writes_to_odd_counts(qvx_fs_package p)
{
    if (p->layout.c % 8 || p->layout.d % 8)
        p->write_refusal = "damaged header: inode count " + std::to_string(p->layout.c) + " or block count " +
            std::to_string(p->layout.d) + " is not a multiple of 8";
}

/* Takes the header into the handle: the one read at open for the first
 * handle of the file, which then also reads the root record into the
 * shared caches (the root's slot starts with change counter 1); the one
 * the caches keep for every later handle. False when the root record
 * cannot be read. */
bool load_package(qvx_fs_package p, const PackageHeader &read)
{
    PackageCaches &caches = *p->caches;
    CallLock call(p);
    if (caches.loaded) {
        p->header = caches.header;
        p->layout = Layout::of(caches.header);
        refuse_writes_to_odd_counts(p);
        return true;
    }
    p->header = read;
    p->layout = Layout::of(read);
    /* The inode cache is still as made: every slot empty. */
    if (p->layout.valid_inode(kRootInode) && !load_inode_page(p, kRootInode))
        return false;
    caches.inode_cache[cache_slot(kRootInode)].change_counter = 1;
    caches.header = read;
    caches.loaded = true;
    refuse_writes_to_odd_counts(p);
    return true;
}

} // namespace

MountChainScope::MountChainScope(qvx_fs_package p) { t_mount_chain.emplace_back(p->dev, p->ino); }
MountChainScope::~MountChainScope() { t_mount_chain.pop_back(); }

qvx_fs_package open_package(const char *path, const OpenMode &mode, OpenResult *result)
{
    OpenResult ignored;
    OpenResult &why = result ? *result : ignored;
    why = OpenResult::kFailed;
    if (!path) {
        set_error(QVX_FS_E_OPEN);
        return nullptr;
    }
    const std::string name(path);
    bool read_only = false;
    int code = QVX_FS_E_OPEN;
    int fd = open_package_file(name, mode, read_only, code, why);
    if (fd < 0) {
        set_error(code);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        set_error(QVX_FS_E_OPEN);
        return nullptr;
    }
    PackageHeader header;
    if (!read_package_header(fd, st, header)) {
        ::close(fd); /* never locked, never written */
        why = OpenResult::kNotPackage;
        set_error(QVX_FS_E_OPEN);
        return nullptr;
    }
    if (on_mount_chain(st.st_dev, st.st_ino)) {
        ::close(fd); /* a mount cycle: the entry stays null */
        return nullptr;
    }
    PackagePtr p(new (std::nothrow) qvx_fs_package_s);
    if (!p) {
        ::close(fd);
        set_error(QVX_FS_E_NOMEM);
        return nullptr;
    }
    p->fd = fd;
    p->read_only = read_only;
    p->path = name;
    p->dev = st.st_dev;
    p->ino = st.st_ino;
    /* When the lock cannot be had the open still goes on, unlocked; when
     * it is held elsewhere past the caller's limit, the open fails. */
    if (p->lock.acquire_within(fd, st.st_dev, st.st_ino, name, mode.lock_wait_ms) ==
        qvx::platform::PackageLock::Outcome::kBusy) {
        why = OpenResult::kBusy;
        set_error(QVX_FS_E_OPEN);
        return nullptr;
    }
    /* Under the lock and before anything is read: a change that a dead
     * process left half done is rolled back (a reader that may not write
     * the package is refused rather than shown half a change). A journal
     * of a transaction this process runs on the file is no leftover. The
     * header is never written after the package is laid down, so the one
     * read before the lock stays true across a rollback. */
    if (!transaction_in_progress(st.st_dev, st.st_ino)) {
        std::string why_not;
        if (!settle_journal(name, fd, read_only, why_not, why)) {
            set_error(QVX_FS_E_OPEN);
            return nullptr;
        }
    }
    p->sync_writes = mode.sync;
    p->journal_off = !mode.journal;
    /* Only now are the caches shared: a file no other handle of this
     * process holds may have been written by anyone since its caches went. */
    p->caches = share_caches(st.st_dev, st.st_ino);
    if (!p->caches) {
        set_error(QVX_FS_E_NOMEM);
        return nullptr;
    }
    if (!load_package(p.get(), header)) {
        set_error(QVX_FS_E_OPEN);
        why = OpenResult::kNotPackage;
        return nullptr;
    }
    if (mode.mounts) {
        MountChainScope on_chain(p.get());
        read_mounts(p.get(), mode);
    }
    why = OpenResult::kOk;
    return p.release();
}

qvx_fs_package open_package(const char *path)
{
    OpenMode mode;
    mode.write = true;
    mode.create = true;
    return open_package(path, mode);
}

const char *open_result_text(OpenResult result)
{
    switch (result) {
    case OpenResult::kOk:
        return "opened";
    case OpenResult::kMissing:
        return "no such package";
    case OpenResult::kNotPackage:
        return "not a package";
    case OpenResult::kBusy:
        return "the package is busy";
    case OpenResult::kNoAccess:
        return "permission denied";
    case OpenResult::kHotJournal:
        return "an interrupted change awaits roll-back, and this process may not write the package";
    case OpenResult::kForeignJournal:
        return "its journal (the package's name followed by \"-journal\") is not trusted: not a private regular "
               "file of the package's owner; it is not opened for writing while that file is there";
    case OpenResult::kFailed:
        break;
    }
    return "the package could not be opened";
}

bool replace_package_file(const char *from, const char *target)
{
    if (!from || !target) {
        errno = EINVAL;
        return false;
    }
    /* The lock of the file the target names now: no change of it runs
     * while its journal goes and the name passes to the new file. */
    qvx::platform::PackageLock lock;
    int fd = ::open(target, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lock.acquire(fd, st.st_dev, st.st_ino, target))) {
        ::close(fd);
        fd = -1;
    }
    /* Whatever lies under the journal's name belongs to the file being
     * replaced (or to nobody): it must never be replayed into the new one.
     * A name that cannot be removed (another user's in a shared folder) is
     * left; the new file's identity keeps it from ever being replayed. */
    const std::string journal = journal_path_of(target);
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT)
        qvx::platform::fs_trace("journal %s left beside the new package: %s", journal.c_str(), std::strerror(errno));
    const bool ok = ::rename(from, target) == 0;
    const int err = errno;
    lock.release();
    if (fd >= 0)
        ::close(fd);
    errno = err;
    return ok;
}

void PackageCloser::operator()(qvx_fs_package package) const { qvx_fs_close(package); }

} // namespace qvx::fs

qvx_fs_package_s::~qvx_fs_package_s()
{
    qvx::fs::close_journal(this);
    mount_table.clear();
    /* The caches go (when this is the file's last handle) before the lock:
     * the next holder of the lock starts with empty ones. */
    caches.reset();
    /* The lock is given back while its descriptor is still open. */
    lock.release();
    if (fd >= 0)
        ::close(fd);
}

using namespace qvx::fs;

extern "C" {

QVX_FS_API qvx_fs_package qvx_fs_open(const char *path) { return open_package(path); }

QVX_FS_API int qvx_fs_close(qvx_fs_package package)
{
    delete package;
    return 0;
}

QVX_FS_API int qvx_fs_mount(qvx_fs_package package, const char *unused, const char *path)
{
    (void)unused;
    if (!package || !path)
        return 0;
    /* As qvx_fs_open would open it: for update, created when missing. */
    OpenMode mode;
    mode.write = true;
    mode.create = true;
    return mount_package(package, path, path, mode) ? 1 : 0;
}

} // extern "C"
