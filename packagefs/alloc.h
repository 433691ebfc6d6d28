/*
 * alloc.h - allocation of inodes and blocks, and growing and truncating a
 * file's block map.
 *
 * Allocation is first fit: the bitmap is scanned from its start in 512-byte
 * pieces for the first clear bit, which is set. Freeing clears the bit and
 * never touches the record or the block's bytes.
 *
 * Invariants kept here: every block a file's map names (data, single- and
 * double-indirect, second-level) has its bit set; a file holds at least one
 * block; after a growth to size S it holds (bs + S + 1) / bs blocks (when
 * blocks had to be added), after a truncation exactly max(1, ceil(S / bs)).
 */
#ifndef QVX_FS_ALLOC_H
#define QVX_FS_ALLOC_H

#include "package.h"

namespace qvx::fs {

enum class Bitmap { kInodes, kBlocks };

/* While a session lives, allocation remembers the bitmap piece it last read
 * and which pieces it found full, so a growth by many blocks reads each
 * piece once. The bits it sets reach the file before any record naming
 * them is stored and before the call returns. A session spans one exported
 * call: no other handle can change the bitmaps meanwhile. */
class AllocationSession {
public:
    explicit AllocationSession(qvx_fs_package p);
    ~AllocationSession();
    AllocationSession(const AllocationSession &) = delete;
    AllocationSession &operator=(const AllocationSession &) = delete;

private:
    qvx_fs_package p_;
};

/* Inside a session the bits allocation sets in the remembered piece are
 * written together: before a record is stored, before another piece is
 * read, before an item is freed and when the session ends. False when the
 * write fails. */
bool flush_bitmaps(qvx_fs_package p);

/* Forgets the remembered pieces and their unwritten bits. */
void forget_bitmap_memory(qvx_fs_package p);

/* The lowest free item, marked in use; 0 when none is free. */
int64_t allocate(qvx_fs_package p, Bitmap which);
/* Clears the item's bit (nothing for a number out of range). */
void free_item(qvx_fs_package p, Bitmap which, int64_t n);

/* A new inode: number, size 0, kind 0, block count 0, change counter 1
 * (other fields as the table held them). Its bit is set; the record is not
 * stored yet: the caller stores it. */
bool allocate_inode(qvx_fs_package p, InodeRecord &out);

/* Grows the file to size S (> its size); the record is refreshed first and
 * stored after. On failure stores code 10, gives back what it took and
 * leaves the record unchanged. */
bool grow_file(qvx_fs_package p, InodeRecord &record, int64_t S);

/* Truncates the file to size S (<= its size), releasing blocks from the
 * end down to max(1, ceil(S / bs)). */
bool truncate_file(qvx_fs_package p, InodeRecord &record, int64_t S);

/* Truncates to 0, frees block 0 and the inode. */
void release_storage(qvx_fs_package p, InodeRecord &record);

} // namespace qvx::fs

#endif
