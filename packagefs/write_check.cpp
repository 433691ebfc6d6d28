/*
 * The checks a write makes before it allocates. The definitions of
 * write_check.h.
 */
#include "write_check.h"

#include "access.h"

#include <string>

namespace qvx::fs {

namespace {

// Keeps a change from allocating over blocks a damaged package still uses, by checking an inode
// record and the blocks its map names against the bitmaps first. check_before_change checks the
// inode's bit, its kind, and its size against its block count. It then walks the map positions,
// checking each data block and each indirect block once where its range begins. Each block check
// tests the number's range and its bit in the block bitmap. Any failure goes through refuse, which
// sets the handle's write_refusal, so every later check fails at once.
bool marked(qvx_fs_package p, int64_t byte_offset, int64_t n)
{
    unsigned char byte = 0;
    // Numbers count from 1, so n = 9 tests bit 0 of its byte.
    return read_at(p, byte_offset, &byte, 1) && (byte & (1u << ((n - 1) % 8)));
}

bool refuse(qvx_fs_package p, const InodeRecord &r, const std::string &problem)
{
    p->write_refusal = "damaged package: inode " + std::to_string(r.number) + " " + problem;
    return false;
}

/* Block b named by the map of `r` as `what`. */
bool block_in_use(qvx_fs_package p, const InodeRecord &r, int64_t b, const char *what)
{
    if (!p->layout.valid_block(b))
        return refuse(p, r, std::string("names ") + what + " " + std::to_string(b) + ", not a block number");
    if (!marked(p, p->layout.block_bit_byte(b), b))
        return refuse(p, r,
                      std::string("uses ") + what + " " + std::to_string(b) + ", which the block bitmap marks free");
    return true;
}

} // namespace

bool check_before_change(qvx_fs_package p, const InodeRecord &r, bool whole_map)
{
    if (!p->write_refusal.empty())
        return false;
    const Layout &l = p->layout;
    if (!l.valid_inode(r.number))
        return refuse(p, r, "is not an inode number");
    if (!marked(p, l.inode_bit_byte(r.number), r.number))
        return refuse(p, r, "is in use but marked free in the inode bitmap");
    if (r.kind != kRegular && r.kind != kDirectory)
        return refuse(p, r, "has the unknown kind " + std::to_string(r.kind));
    // Size rounded up to whole blocks: with bs 4096, a size of 4097 needs 2.
    const int64_t needed = (file_size(r) + l.bs - 1) / l.bs;
    if (r.size < 0 || r.block_count < 1 || r.block_count < needed || r.block_count > l.max_file_blocks() ||
        (r.kind == kDirectory && r.size < kRootDirSize))
        return refuse(p, r,
                      "has the size " + std::to_string(r.size) + " and the block count " +
                          std::to_string(r.block_count) + ", which do not fit together");
    const int64_t P = l.per_block();
    // Without whole_map only the last position is walked, so `k == first` below makes the indirect
    // blocks above it checked there too.
    const int64_t first = whole_map ? 0 : r.block_count - 1;
    for (int64_t k = first; k < r.block_count; ++k) {
        if (k >= kDirectBlocks + P && (k == kDirectBlocks + P || k == first) &&
            !block_in_use(p, r, r.double_indirect, "the double-indirect block"))
            return false;
        // Each second-level block covers P positions, so it is checked at the first position of
        // its group, (k - kDirectBlocks - P) / P naming its slot in the double-indirect block.
        if (k >= kDirectBlocks + P && ((k - kDirectBlocks - P) % P == 0 || k == first) &&
            !block_in_use(p, r, read_entry(p, r.double_indirect, (k - kDirectBlocks - P) / P), "a second-level block"))
            return false;
        if (k >= kDirectBlocks && k < kDirectBlocks + P && (k == kDirectBlocks || k == first) &&
            !block_in_use(p, r, r.single_indirect, "the single-indirect block"))
            return false;
        int64_t b = k < kDirectBlocks ? r.direct[k] : 0;
        if (k >= kDirectBlocks)
            b = map_block(p, r, k);
        if (!block_in_use(p, r, b, "the data block"))
            return false;
    }
    return true;
}

} // namespace qvx::fs
