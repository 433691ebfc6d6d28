/* scan_directory: kept inline, it sits on every lookup's path. */
#include "access.h"

#include <algorithm>
#include <cstring>

namespace qvx::fs {

template <typename Visit>
void scan_directory(qvx_fs_package p, InodeRecord &dir, Visit visit)
{
    if (!refresh_inode(p, dir) || dir.kind == kRegular)
        return;
    unsigned char raw[4];
    if (read_bytes(p, dir, 0, raw, 4) != 4)
        return;
    int64_t count = get_le32(raw);
    /* Each entry but "." and ".." names an inode of its own, so a sound
     * directory never holds more entries than the package has inodes. */
    count = std::min<int64_t>(count, p->layout.c + 2);
    int64_t offset = 4;
    char name[256];
    for (int64_t i = 0; i < count; ++i) {
        unsigned char length;
        if (read_bytes(p, dir, offset, &length, 1) != 1 || length < 2)
            return;
        if (read_bytes(p, dir, offset + 1, name, length) != length)
            return;
        if (read_bytes(p, dir, offset + 1 + length, raw, 4) != 4)
            return;
        const std::size_t stored = strnlen(name, length);
        EntryPlace place{offset, length, get_le32(raw)};
        if (!visit(place, std::string_view(name, stored)))
            return;
        offset += length + 5;
    }
}

} // namespace qvx::fs
