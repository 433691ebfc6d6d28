/*
 * qvx_fs_open.h - the in-tree open of a package, with explicit modes.
 *
 * qvx_fs_open keeps its contract for outside callers: it opens for update,
 * creates a missing package and follows the ".mounts" side file. The
 * programs of this repository (the protocol handler, the search engine,
 * the viewer's topic metadata, qpk) say what they want instead, so that a
 * reader never creates a package, never writes, and never waits for ever:
 *
 *     qvx::fs::OpenMode mode;               // read-only, no create, mounts
 *     mode.lock_wait_ms = 2000;             // give up after two seconds
 *     qvx::fs::OpenResult why;
 *     qvx_fs_package p = qvx::fs::open_package(path, mode, &why);
 *
 * The handle is an ordinary one: every qvx_fs_* call takes it and
 * qvx_fs_close closes it. A read-only handle refuses every write call.
 *
 * Not part of the C interface of libQVX_FS.so: one C++ entry, exported
 * beside the 23 C functions for the programs built with the library.
 */
#ifndef QVX_FS_OPEN_MODE_H
#define QVX_FS_OPEN_MODE_H

#include "qvx_fs.h"

#include <cstdint>

#define QVX_FS_INTREE_API __attribute__((visibility("default")))

namespace qvx::fs {

/* The header values of a package laid down by an open with `create`: block
 * size and the inode and block counts asked for (each rounded up to a power
 * of two). 0 stands for the library's own value (8192 bytes, 244141). A
 * package whose content is known in advance (qpk create, qpk import) is laid
 * down with values fitted to it; qvx_fs_open always uses the library's own. */
struct NewLayout {
    int32_t block_size = 0; /* a power of two from 512 to 65536 */
    int32_t inodes = 0;     /* at least 4096 */
    int32_t blocks = 0;     /* at least 4096 */
};

struct OpenMode {
    bool write = false;    /* open for update (else read-only) */
    bool create = false;   /* lay down a new package when none exists */
    NewLayout layout;      /* what a new package is laid down with */
    bool mounts = true;    /* read the ".mounts" side file */
    int lock_wait_ms = -1; /* -1: wait for the package lock without limit */
    bool sync = false;     /* every write call flushes journal and package to
                             * the disk (see qvx_fs_transaction.h) */
    bool journal = true;   /* false: writes keep no rollback journal and are
                             * not crash-safe; only for a package nobody else
                             * sees yet, and for measuring what the journal
                             * costs */
};

enum class OpenResult {
    kOk,
    kMissing,        /* no such file (and no create asked for) */
    kNotPackage,     /* the file is no package: too short, wrong magic or format */
    kBusy,           /* the package lock was not had within lock_wait_ms */
    kNoAccess,       /* the file may not be opened in the asked mode */
    kFailed,         /* anything else: no memory, unreadable header, cannot create */
    kHotJournal,     /* an interrupted change awaits roll-back, and this process
                   * may not write the package to roll it back */
    kForeignJournal, /* opening for writing: the journal beside the package
                      * cannot be ours (a link, not a regular file, another
                      * user's, writable by others), so nothing is written */
};

/* Opens `path` as `mode` says. Null on failure, with the reason in *result
 * when given, and the error code qvx_fs_open would store kept by
 * qvx_fs_last_error. */
QVX_FS_INTREE_API qvx_fs_package open_package(const char *path, const OpenMode &mode, OpenResult *result = nullptr);

/* Gives the complete, closed package file `from` the name `target`
 * (rename), under the lock of the package `target` names now when it is
 * one. The journal beside the target is removed first, so that no change
 * of the replaced package is ever replayed into the new one. False with
 * errno when the rename fails. */
QVX_FS_INTREE_API bool replace_package_file(const char *from, const char *target);

/* A short English text for a result ("no such package", ...). */
QVX_FS_INTREE_API const char *open_result_text(OpenResult result);

} // namespace qvx::fs

#endif
