/*
 * qvx_fs_transaction.h - changes to a package that finish whole or not at
 * all.
 *
 * Every exported write call (qvx_fs_mkdir, qvx_fs_mkfil, qvx_fs_file_write,
 * qvx_fs_rmfil) is one transaction of its own. A program of this
 * repository that makes one change out of many calls (qpk add replaces a
 * file by removing it, making it anew and writing it) opens a scope around
 * them; the calls inside join it:
 *
 *     qvx::fs::TransactionScope change(package);
 *     ... qvx_fs_rmfil, qvx_fs_mkfil, qvx_fs_file_write ...
 *     if (!change.commit()) ...   // nothing of it is in the package
 *
 * How it holds: before the package's bytes are overwritten, their original
 * bytes go to a rollback journal beside the package (the package path with
 * "-journal" appended), which is made valid before the first overwrite.
 * Commit invalidates the journal; a scope left without commit, or a call
 * inside it that fails after it began changing the package (a full disk,
 * an I/O error, a package with no room left), rolls the whole transaction
 * back at once, and the calls after it in the scope fail. A process that
 * dies in the middle leaves a valid ("hot") journal: the next open of the
 * package rolls it back under the package lock before anything else. A
 * read-only open that finds a hot journal rolls it back when the process
 * may write the package, and is refused (OpenResult::kHotJournal)
 * otherwise, so no reader ever sees half a change. A journal whose header
 * never became valid means the package was not touched; it is removed.
 *
 * Without sync, a transaction survives the death of its process (the
 * operating system keeps what was written). With sync (the scope's flag or
 * OpenMode::sync), the journal is flushed to the disk before each
 * overwrite it covers and the package before the journal is invalidated,
 * so a transaction also survives a power loss.
 *
 * The journal is found by the path the package was opened under: all
 * writers of one package should spell it so that "-journal" lands in the
 * same directory (a symbolic link elsewhere does not).
 *
 * Not part of the C interface of libQVX_FS.so: C++ entries exported beside
 * the 23 C functions for the programs built with the library.
 */
#ifndef QVX_FS_TRANSACTION_H
#define QVX_FS_TRANSACTION_H

#include "qvx_fs_open.h"

#include <cstdint>

namespace qvx::fs {

class QVX_FS_INTREE_API TransactionScope {
public:
    /* Begins a transaction on `package`, or joins the one in progress on
     * its file. `sync`: flush to the disk for power-loss safety. Nothing
     * happens on a null or read-only package. */
    explicit TransactionScope(qvx_fs_package package, bool sync = false);
    /* Rolls back when commit() was not called. */
    ~TransactionScope();
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;

    /* Ends the scope keeping its changes: the outermost scope makes the
     * transaction durable as asked and invalidates the journal. False when
     * the transaction was rolled back (by a failed call inside it) or could
     * not be finished (and was rolled back then). */
    bool commit();

private:
    qvx_fs_package package_;
    uint64_t writes_at_start_ = 0;
    bool open_ = false;
};

/* The errno of the last write that failed in this process (ENOSPC, EIO,
 * EFBIG, ...), 0 when none failed since the last outermost transaction
 * began. A failing call's QVX_FS code says what failed; this says why. */
QVX_FS_INTREE_API int last_system_error();

/* Whether a valid journal lies beside the package at `path`: a change that
 * was not finished, to be rolled back by the next open. */
QVX_FS_INTREE_API bool journal_pending(const char *path);

/* What stops writes to the package, or null when nothing does: a damaged
 * header or structure found before a write (the text names it), or a
 * roll-back that could not be finished. */
QVX_FS_INTREE_API const char *write_refusal(qvx_fs_package package);

} // namespace qvx::fs

#endif
