/*
 * repair.cpp - release_leaks: clearing the bits of unreachable inodes and
 * blocks in one transaction.
 */
#include "qvx_fs_repair.h"

#include "alloc.h"
#include "qvx_fs_transaction.h"

namespace qvx::fs {

bool release_leaks(qvx_fs_package package, const std::vector<int64_t> &inodes, const std::vector<int64_t> &blocks,
                   bool sync)
{
    if (!package || package->read_only || !package->write_refusal.empty())
        return false;
    // Every number is checked before anything is freed, so one bad number, or the root inode,
    // leaves the package untouched.
    for (int64_t n : inodes)
        if (!package->layout.valid_inode(n) || n == kRootInode)
            return false;
    for (int64_t b : blocks)
        if (!package->layout.valid_block(b))
            return false;
    TransactionScope change(package, sync);
    // The session is made inside the transaction's scope and so ends before it, after commit has
    // run.
    AllocationSession session(package);
    for (int64_t n : inodes)
        free_item(package, Bitmap::kInodes, n);
    for (int64_t b : blocks)
        free_item(package, Bitmap::kBlocks, b);
    // The cleared bits are stored only if the transaction commits.
    return change.commit();
}

} // namespace qvx::fs
