/*
 * transaction.h - what the access layer and allocation tell the running
 * transaction (see qvx_fs_transaction.h for what a transaction is).
 *
 * The journal saves the package in pieces: below the data area, 4 KiB
 * pieces counted from the file's start (header, bitmaps, inode table);
 * inside the data area, 4 KiB pieces counted from each block's start (a
 * smaller block is one piece).
 * A piece is saved once per transaction, before its first overwrite.
 * Pieces that need no saving: those at or past the package's length when
 * the transaction began (cutting the file back restores them), and those
 * of blocks that were free when it began (rolled back, they are free again;
 * nothing reads a free block, and a block taken anew is written before it
 * is read).
 */
#ifndef QVX_FS_TRANSACTION_INTERNAL_H
#define QVX_FS_TRANSACTION_INTERNAL_H

#include "package.h"
#include "qvx_fs_open.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvx::fs {

/* Called before `length` bytes at `offset` of the package are written:
 * saves what the running transaction has not saved yet. False (errno set)
 * when the write must not happen: the journal could not be written, or
 * the transaction was rolled back. Outside a transaction: true. */
bool journal_before_write(qvx_fs_package p, int64_t offset, std::size_t length);

/* Block b was taken / given back inside the running transaction. */
void note_block_taken(qvx_fs_package p, int64_t b);
void note_block_given_back(qvx_fs_package p, int64_t b);

/* Remembers errno of a failed write for last_system_error(); with a
 * package, the transaction running on it cannot commit any more. */
void note_write_failure(int err);
void note_write_failure(qvx_fs_package p, int err);

/* Whether a transaction of this process is in progress on the file: its
 * journal is then no leftover of a dead process. */
bool transaction_in_progress(dev_t dev, ino_t ino);

/* At open, under the lock, for the package open on `package_fd`: rolls
 * back a hot journal of the package, removes a stale one and one that does
 * not belong to it (a reader leaves them). A journal that cannot be ours
 * (journal.h) is passed over by a reader, which reads the package as it
 * stands, and refuses a writer (kForeignJournal). A reader that finds a hot
 * journal opens the package for writing to roll it back, or is refused
 * (kHotJournal). False with a reason and a result when the open must fail. */
bool settle_journal(const std::string &package_path, int package_fd, bool read_only, std::string &why,
                    OpenResult &result);

/* At close: the journal file this handle made goes, unless a transaction
 * of this process still needs it or a roll-back failed. */
void close_journal(qvx_fs_package p);

} // namespace qvx::fs

#endif
