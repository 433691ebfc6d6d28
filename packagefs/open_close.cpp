/*
 * open_close.cpp - opening, loading and closing a package; qvx_fs_mount.
 *
 * Opening: the file is opened for update (read-only when it exists but may
 * not be written), or, when it does not exist, a new package is laid down
 * under a temporary name beside it and linked into place, so that no other
 * opener ever sees a half-made package. Then the package lock is taken
 * (waiting without limit), the length is checked, the header and the root
 * record are loaded, and the mounts side file is read.
 */
#include "access.h"
#include "error.h"
#include "mounts.h"
#include "new_package.h"
#include "open.h"
#include "qvx_fs_open.h"
#include "transaction.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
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

/* Makes a new package at `path` unless a file appears there first. */
Created create_package(const std::string &path)
{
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
    const bool laid = lay_down_package(fd, kRequestedCount, kRequestedCount, kNewPackageBlockSize);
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
            const bool ok = lay_down_package(direct, kRequestedCount, kRequestedCount, kNewPackageBlockSize);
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
int open_package_file(const std::string &path, const OpenMode &mode, bool &read_only, int &code,
                      OpenResult &why_not)
{
    read_only = !mode.write;
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.c_str(), (mode.write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        const int why = errno;
        if (mode.write && (why == EACCES || why == EROFS || why == EPERM || why == ETXTBSY)) {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                read_only = true;
                return fd;
            }
        }
        code = QVX_FS_E_OPEN;
        if (why != ENOENT) {
            why_not = (why == EACCES || why == EPERM || why == EROFS) ? OpenResult::kNoAccess
                                                                    : OpenResult::kFailed;
            return -1;
        }
        if (!mode.create) {
            why_not = OpenResult::kMissing;
            return -1;
        }
        switch (create_package(path)) {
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

/* Reads the header and the root record: the root's slot starts with change
 * counter 1. A file too short to hold a header is no package. */
bool load_package(qvx_fs_package p)
{
    std::size_t got = 0;
    if (!read_at(p, 0, &p->header, sizeof p->header, &got) || got < sizeof p->header)
        return false;
    p->layout = Layout::of(p->header);
    /* The inode cache is still as made: every slot empty. */
    if (p->layout.valid_inode(kRootInode) && !load_inode_page(p, kRootInode))
        return false;
    p->inode_cache[cache_slot(kRootInode)].change_counter = 1;
    drop_block_cache(p); /* made on first use */
    /* With a count that is not a multiple of 8 one bitmap's last bits fall
     * into the next region: reading works, writing would damage it. */
    if (p->layout.c % 8 || p->layout.d % 8)
        p->write_refusal = "damaged header: inode count " + std::to_string(p->layout.c) + " or block count "
            + std::to_string(p->layout.d) + " is not a multiple of 8";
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
    if (p->lock.acquire_within(fd, st.st_dev, st.st_ino, name, mode.lock_wait_ms)
        == qvx::platform::PackageLock::Outcome::kBusy) {
        why = OpenResult::kBusy;
        set_error(QVX_FS_E_OPEN);
        return nullptr;
    }
    /* Under the lock and before anything is read: a change that a dead
     * process left half done is rolled back (a reader that may not write
     * the package is refused rather than shown half a change). A journal
     * of a transaction this process runs on the file is no leftover. */
    if (!transaction_in_progress(st.st_dev, st.st_ino)) {
        std::string why_not;
        if (!settle_journal(name, read_only ? -1 : fd, !read_only, why_not)) {
            why = OpenResult::kHotJournal;
            set_error(QVX_FS_E_OPEN);
            return nullptr;
        }
    }
    p->sync_writes = mode.sync;
    p->journal_off = !mode.journal;
    /* The header is read under the lock, so a package being laid down by
     * another opener is never judged half-made. */
    if (!load_package(p.get())) {
        set_error(QVX_FS_E_OPEN);
        why = OpenResult::kNotPackage;
        return nullptr;
    }
    if (mode.mounts) {
        MountChainScope on_chain(p.get());
        read_mounts(p.get());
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
    case OpenResult::kOk: return "opened";
    case OpenResult::kMissing: return "no such package";
    case OpenResult::kNotPackage: return "not a package";
    case OpenResult::kBusy: return "the package is busy";
    case OpenResult::kNoAccess: return "permission denied";
    case OpenResult::kHotJournal:
        return "an interrupted change awaits roll-back, and this process may not write the package";
    case OpenResult::kFailed: break;
    }
    return "the package could not be opened";
}

void PackageCloser::operator()(qvx_fs_package package) const { qvx_fs_close(package); }

} // namespace qvx::fs

qvx_fs_package_s::~qvx_fs_package_s()
{
    qvx::fs::drop_block_cache(this);
    qvx::fs::close_journal(this);
    mount_table.clear();
    /* The lock is given back while its descriptor is still open. */
    lock.release();
    if (fd >= 0)
        ::close(fd);
}

using namespace qvx::fs;

extern "C" {

QVX_FS_API qvx_fs_package qvx_fs_open(const char *path)
{
    return open_package(path);
}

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
    return mount_package(package, path, path) ? 1 : 0;
}

} // extern "C"
