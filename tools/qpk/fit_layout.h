/*
 * fit_layout.h - the header values of a new package fitted to the tree it
 * will hold (qpk create, qpk import).
 *
 * Every file takes whole blocks and every package carries an inode table of
 * 72 bytes per inode, so a tree of many small pages in a package of the
 * library's own values (8192-byte blocks, 262,144 inodes) takes many times
 * its content. The tree is looked over once (names and sizes, nothing
 * read), then the block size that gives the fewest bytes is chosen from
 * 1024 to 8192 (one where the largest file, doubled, still fits a file's
 * block map), and inode and block counts that hold the tree with room to
 * grow (half again, and at least 8192 inodes and 64 MiB of blocks). The
 * unused parts of the regions are never written: holes.
 */
#ifndef QPK_FIT_LAYOUT_H
#define QPK_FIT_LAYOUT_H

#include "qvx_fs_open.h"

#include <cstdint>
#include <string>

namespace qpk {

/* What a tree holds, as a package would store it. */
struct TreeCensus {
    int64_t files = 0;
    int64_t directories = 0; /* the top one included */
    int64_t largest = 0;     /* bytes of the largest file */
    /* blocks the files and directories take, by block size 1024, 2048, 4096,
     * 8192 (indirect blocks included) */
    int64_t blocks[4] = {0, 0, 0, 0};
};

inline constexpr int32_t kFitBlockSizes[4] = {1024, 2048, 4096, 8192};

/* Looks over the tree below the directory `dir` (following symbolic links
 * when `follow_links`, as the packer does). Entries that cannot be looked
 * at count as nothing: the packer reports them. The look stops once
 * `max_entries` files and folders are counted (a tree of links that
 * multiplies itself ends there; the packer then stops at its own limit). */
TreeCensus census_tree(const std::string &dir, bool follow_links, int64_t max_entries = INT64_MAX);

/* What a new package is laid down with for `census`. `generated_per_file`
 * is the files a run adds for each file of the tree, with one block each
 * (qpk import writes a ".meta" beside each page and a category tree). */
qvx::fs::NewLayout fit_layout(const TreeCensus &census, int generated_per_file = 0);

/* Blocks a file of `size` bytes takes in blocks of `bs` bytes: at least
 * one, and the map's indirect blocks. */
int64_t blocks_for(int64_t size, int32_t bs);

} // namespace qpk

#endif
