/*
 * write_check.h - the checks a write makes before it allocates.
 *
 * A write trusts the bitmaps to say which inodes and blocks are free. In a
 * damaged package a block that a directory still uses may be marked free:
 * allocating it would hand it to a new file and overwrite the directory.
 * So before a change, the records and bits it relies on are checked, and
 * a package found inconsistent is refused for writing from then on (the
 * handle's write_refusal names the problem); reading stays possible.
 */
#ifndef QVX_FS_WRITE_CHECK_H
#define QVX_FS_WRITE_CHECK_H

#include "package.h"

namespace qvx::fs {

/* The inode of `r` is marked in use, its kind, size and block count are
 * sane (a block count that covers the size), and the blocks its map names are valid and marked in use: every
 * block of the map when `whole_map` (a directory about to change), else
 * the map's last data block with the indirect blocks above it (a file
 * about to grow). False with p->write_refusal set otherwise. */
bool check_before_change(qvx_fs_package p, const InodeRecord &r, bool whole_map);

} // namespace qvx::fs

#endif
