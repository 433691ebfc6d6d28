/*
 * enumerate.cpp - listing a directory's entries through a file handle.
 *
 * The handle's position is the cursor: qvx_fs_file_first puts it behind the
 * first entry after "." and "..", which always starts at byte 19, and each
 * qvx_fs_file_next steps over one entry. The listing ends by the directory's
 * size, not by its entry count.
 */
#include "access.h"
#include "paths.h"

#include <cstdint>
#include <cstring>

using namespace qvx::fs;

namespace {

/* Stores the L bytes of a stored name (its zero included) in `name`, at most
 * `capacity` bytes, always zero-terminated. */
void store_name(char *name, int capacity, const char *stored, int length)
{
    if (capacity <= 0)
        return;
    std::size_t n = strnlen(stored, static_cast<std::size_t>(length));
    if (n > static_cast<std::size_t>(capacity - 1))
        n = static_cast<std::size_t>(capacity - 1);
    std::memcpy(name, stored, n);
    name[n] = '\0';
}

/* Reads the entry at `at`: its length byte and name. L, or 0 when it is cut
 * off. */
int read_entry_name(qvx_fs_file file, int64_t at, char *stored)
{
    unsigned char length;
    if (read_bytes(file->package, file->record, at, &length, 1) != 1)
        return 0;
    if (read_bytes(file->package, file->record, at + 1, stored, length) != length)
        return 0;
    return length;
}

} // namespace

extern "C" {

QVX_FS_API int qvx_fs_file_first(qvx_fs_file file, char *name, int capacity)
{
    if (!file || !name)
        return 0;
    CallLock call(file);
    if (!refresh_inode(file->package, file->record))
        return 0;
    file->position = 0;
    unsigned char raw[4];
    if (read_bytes(file->package, file->record, 0, raw, 4) != 4 || get_le32(raw) == 2)
        return 0;
    char stored[256];
    const int length = read_entry_name(file, kFirstEntryOffset, stored);
    if (length == 0)
        return 0;
    store_name(name, capacity, stored, length);
    file->position = kFirstEntryOffset + 5 + length;
    return length;
}

QVX_FS_API int qvx_fs_file_next(qvx_fs_file file, char *name, int capacity)
{
    if (!file || !name)
        return 0;
    CallLock call(file);
    if (!refresh_inode(file->package, file->record))
        return 0;
    const int64_t at = file->position;
    if (at < 0 || file->record.size < at + 6)
        return 0;
    char stored[256];
    const int length = read_entry_name(file, at, stored);
    if (length == 0 || at + length + 5 > INT32_MAX)
        return 0;
    store_name(name, capacity, stored, length);
    file->position = static_cast<int32_t>(at + length + 5);
    return length;
}

} // extern "C"
