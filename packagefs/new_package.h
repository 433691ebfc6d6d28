/*
 * new_package.h - laying down a new, empty package.
 */
#ifndef QVX_FS_NEW_PACKAGE_H
#define QVX_FS_NEW_PACKAGE_H

#include <cstdint>

namespace qvx::fs {

/* Lays down an empty package in the empty file open on `fd`: inode and block
 * counts round_pow2(requested), block size `bs`. The file is extended
 * sparsely to its full length, then the header, the two bitmap bits of
 * inode 1 and block 1, the root's record and the root directory's 19 bytes
 * are written; every other byte is zero. False on any I/O failure. */
bool lay_down_package(int fd, int32_t requested_inodes, int32_t requested_blocks, int32_t bs);

} // namespace qvx::fs

#endif
