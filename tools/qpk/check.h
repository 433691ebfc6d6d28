/*
 * check.h - verifies the structure of a package, read-only, from its bytes.
 *
 * A sound package keeps these invariants:
 *  - the root is inode 1, a directory; every inode reachable from it has its
 *    bit set in the inode bitmap, its own number in its record, kind 0 or 1
 *    and a size of at least 0;
 *  - a file holds at least one block and block count >= ceil(size / bs), no
 *    more than its block map can name;
 *  - every data, single-indirect, double-indirect and second-level block of a
 *    reachable inode is a number from 1 to the block count, has its bit set
 *    in the block bitmap and belongs to that inode alone;
 *  - a directory's bytes are its entry count followed by exactly that many
 *    entries, filling its size to the byte; the first is "." naming the
 *    directory, the second ".." naming its parent (the root's names the
 *    root); every other name is 1 to 254 bytes without "/", "\" or zero
 *    bytes, not "." or "..", and appears once; every inode is named once;
 *  - nothing is marked in a bitmap that no reachable inode uses (a leak).
 */
#ifndef QVX_TOOLS_QPK_CHECK_H
#define QVX_TOOLS_QPK_CHECK_H

#include "package_image.h"

#include <string>
#include <vector>

namespace qpk {

struct CheckResult {
    std::vector<std::string> problems; // the first ones, in the order found
    int64_t problem_count = 0;         // all of them
    int64_t directories = 0;           // reachable, the root included
    int64_t files = 0;
    int64_t content_bytes = 0; // sizes of the reachable files
    int64_t inodes_reached = 0;
    int64_t blocks_reached = 0;
    std::vector<int64_t> leaked_inodes; // marked in use, reached by nothing
    std::vector<int64_t> leaked_blocks;
    // Problems other than leaks: the structure itself is inconsistent.
    int64_t structure_problems() const
    {
        return problem_count - (leaked_inodes.empty() ? 0 : 1) - (leaked_blocks.empty() ? 0 : 1);
    }
};

CheckResult check_package(const PackageImage &image, size_t max_problems = 200);

} // namespace qpk

#endif
