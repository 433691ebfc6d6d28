/*
 * qvx_fs_repair.h - giving back inodes and blocks that nothing uses.
 *
 * A package whose writer died before this library had a journal may hold
 * leaks: bits set in the bitmaps for inodes or blocks that no file
 * reaches. They cost room, nothing else. Finding them needs a walk of the
 * whole tree (qpk check does it from the bytes); clearing their bits is
 * this call, one transaction.
 *
 * Not part of the C interface of libQVX_FS.so: a C++ entry exported beside
 * the 23 C functions for the programs built with the library.
 */
#ifndef QVX_FS_REPAIR_H
#define QVX_FS_REPAIR_H

#include "qvx_fs_open.h"

#include <cstdint>
#include <vector>

namespace qvx::fs {

/* Clears the bits of the given inodes and blocks (each a valid number that
 * the caller found marked but unreachable), all in one transaction; `sync`
 * as for TransactionScope. False, with nothing changed, when a number is
 * out of range or the package cannot be written. */
QVX_FS_INTREE_API bool release_leaks(qvx_fs_package package, const std::vector<int64_t> &inodes,
                                     const std::vector<int64_t> &blocks, bool sync);

} // namespace qvx::fs

#endif
