/*
 * access.h - the block and record access layer of an open package.
 *
 * Everything above this layer reads and writes the package through these
 * calls. Two direct-mapped caches serve every handle of this process on
 * the package file (PackageCaches in package.h):
 *  - the inode cache: slot cache_slot(n) holds inode n when its number
 *    field is n; inode changes are stored at once (never written back later);
 *  - the block cache: slot cache_slot(b) holds block b when its number is b;
 *    block writes go through to the file at once and refill the slot.
 * A handle's own copy of an inode record is brought up to date by
 * refresh_inode before every operation: when the slot's record differs
 * from the copy (its change counter first of all), the slot's counter goes
 * up by one and the copy takes over all 72 bytes of the slot. So two file
 * handles see each other's stored changes, also when the slot was reloaded
 * from the table meanwhile and the table's counter, which lags behind the
 * cache's, happens to equal the copy's.
 *
 * Every position is 64-bit. Numbers are checked against the header's
 * counts: inode or block 0, or one beyond the count, is never read.
 * Reads past the end of the package file deliver zeros.
 */
#ifndef QVX_FS_ACCESS_H
#define QVX_FS_ACCESS_H

#include "package.h"

#include <cstddef>
#include <cstdint>

namespace qvx::fs {

/* Raw file access; false on an I/O error (a read past the end is no error:
 * the missing bytes read as zero; `got`, when given, learns how many bytes
 * the file held). Writes fail on a read-only package. */
bool read_at(qvx_fs_package p, int64_t offset, void *buffer, std::size_t length, std::size_t *got = nullptr);
bool write_at(qvx_fs_package p, int64_t offset, const void *data, std::size_t length);

/* Drops everything the handle remembers of the package's bytes (inode
 * cache, block cache contents, allocation's bitmap memory): after a
 * roll-back the file holds other bytes. */
void forget_cached_state(qvx_fs_package p);

/* Reads inode n from the table into its cache slot. */
bool load_inode(qvx_fs_package p, int64_t n);

/* The same, reading the aligned 4 KiB page of the table around the record
 * at once: the other records of that page that carry their own number go
 * into their slots too, but only into empty slots (number 0); a slot that
 * holds an inode keeps it. Lookups load records this way. */
bool load_inode_page(qvx_fs_package p, int64_t n);

/* A copy of inode n for a new handle (from the slot, loading it first when
 * the slot holds another inode). False when n is out of range or the record
 * does not carry its own number (not an inode in use). */
bool copy_inode(qvx_fs_package p, int64_t n, InodeRecord &out);

/* Brings a handle's copy up to date (see above). False when its inode can
 * no longer be read. */
bool refresh_inode(qvx_fs_package p, InodeRecord &copy);

/* Writes the copy to the table and makes its slot hold it. */
bool store_inode(qvx_fs_package p, const InodeRecord &copy);

/* Copies `length` bytes at `offset` inside block b (never crossing its end)
 * to `destination`; returns length, or 0 when b is not a valid block. */
int64_t read_block(qvx_fs_package p, int64_t b, int64_t offset, int64_t length, void *destination);

/* Writes `length` bytes at `offset` inside block b straight into the file,
 * then refreshes the block's slot; returns length, or 0 on failure. */
int64_t write_block(qvx_fs_package p, int64_t b, int64_t offset, const void *data, int64_t length);

/* The cache slot of block b when it holds that block now, else null. */
const BlockSlot *cached_slot(qvx_fs_package p, int64_t b);

/* Entry `index` of the indirect block b (0 when b or the entry is bad). */
int32_t read_entry(qvx_fs_package p, int64_t b, int64_t index);
bool write_entry(qvx_fs_package p, int64_t b, int64_t index, int32_t value);

/* Block number of logical block k of the file, or 0 when the map does not
 * name a valid block there. */
int64_t map_block(qvx_fs_package p, const InodeRecord &record, int64_t k);

/* Reads up to `count` bytes at `position` of the file (never past its size;
 * a negative size counts as 0), block by block; stops early at a block the
 * map does not name. Returns the bytes read. The record must be fresh. */
int64_t read_bytes(qvx_fs_package p, const InodeRecord &record, int64_t position, void *buffer, int64_t count);

/* Writes up to `count` bytes at `position`, never at or past the file's
 * size; returns the bytes written. The record must be fresh. */
int64_t write_bytes(qvx_fs_package p, const InodeRecord &record, int64_t position, const void *data, int64_t count);

/* The size of the file as a non-negative number. */
inline int64_t file_size(const InodeRecord &r) { return r.size < 0 ? 0 : r.size; }

} // namespace qvx::fs

#endif
