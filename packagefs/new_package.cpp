/*
 * Laying down a new, empty package. The definitions of new_package.h.
 */
#include "new_package.h"
#include "file_io.h"
#include "format.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qvx::fs {

namespace {

bool put(int fd, int64_t offset, const void *data, std::size_t length)
{
    return qvx::platform::pwrite_all(fd, data, length, offset);
}

} // namespace

bool lay_down_package(int fd, int32_t requested_inodes, int32_t requested_blocks, int32_t bs)
{
    PackageHeader h{};
    std::memcpy(h.magic, kMagic, sizeof h.magic);
    h.format = kFormatNumber;
    h.flag = kHeaderFlag;
    h.block_size = bs;
    h.inode_count = round_pow2(requested_inodes);
    h.block_count = round_pow2(requested_blocks);
    const Layout l = Layout::of(h);
    if (!l.usable())
        return false;

    /* The regions up to the data area, then block 1: the bytes in between
     * stay holes that read as zero. */
    if (::ftruncate(fd, static_cast<off_t>(l.block_offset(2))) != 0)
        return false;

    InodeRecord root{};
    root.number = kRootInode;
    root.size = kRootDirSize;
    root.kind = kDirectory;
    root.change_counter = 1;
    root.block_count = 1;
    root.direct[0] = 1;

    /* count 2, "." naming inode 1, ".." naming inode 1 */
    static const unsigned char root_dir[kRootDirSize] = {
        0x02, 0x00, 0x00, 0x00, 0x02, '.', 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, '.', '.', 0x00, 0x01, 0x00, 0x00, 0x00,
    };
    const unsigned char in_use = 0x01; /* bit of item 1 */
    return put(fd, 0, &h, sizeof h) && put(fd, l.inode_bit_byte(1), &in_use, 1) &&
        put(fd, l.block_bit_byte(1), &in_use, 1) && put(fd, l.inode_offset(1), &root, sizeof root) &&
        put(fd, l.block_offset(1), root_dir, sizeof root_dir);
}

} // namespace qvx::fs
