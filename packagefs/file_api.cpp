/*
 * file_api.cpp - the exported calls on paths and file handles: open, read,
 * seek, info, close.
 */
#include "access.h"
#include "paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace qvx::fs;

extern "C" {

QVX_FS_API qvx_fs_file qvx_fs_file_open(qvx_fs_package package, const char *path)
{
    if (!package || !path)
        return nullptr;
    CallLock call(package);
    return open_path(package, path);
}

QVX_FS_API int qvx_fs_file_read(qvx_fs_file file, void *buffer, int count)
{
    if (!file || !buffer)
        return 0;
    CallLock call(file);
    if (!refresh_inode(file->package, file->record))
        return 0;
    qvx_fs_package p = file->package;
    // The count is read as unsigned, so a negative count becomes a large request that the file
    // size then limits.
    const int64_t wanted = static_cast<uint32_t>(count);
    const int64_t position = file->position;
    const int64_t size = file_size(file->record);
    if (position >= size || wanted == 0)
        return 0;
    /* A read inside the block the last read ended in is a copy from its
     * cache slot. */
    const int64_t bs = p->layout.bs;
    // The hint counts only if the record has not changed since it was set, the position is not
    // before the hinted block, and the cache slot still holds that block and has not been reused
    // for another.
    if (file->hint_slot && file->hint_counter == file->record.change_counter && position >= file->hint_start &&
        file->hint_slot->number == file->hint_block) {
        const int64_t in = position - file->hint_start;
        const int64_t n = std::min(wanted, size - position);
        // The whole read must fit in the block. For example, with bs 8192, hint_start 8192,
        // position 9000 and n 500, in is 808.
        if (in + n <= bs) {
            std::memcpy(buffer, file->hint_slot->bytes.get() + in, static_cast<std::size_t>(n));
            file->position = static_cast<int32_t>(position + n);
            return static_cast<int>(n);
        }
    }
    const int64_t got = read_bytes(p, file->record, position, buffer, wanted);
    file->position = static_cast<int32_t>(position + got);
    // The old hint is dropped, then set again for the block the new position lies in, but only if
    // that block is cached.
    file->hint_slot = nullptr;
    if (got > 0 && file->position < size) {
        const int64_t k = file->position / bs;
        const int64_t b = map_block(p, file->record, k);
        if (const BlockSlot *slot = cached_slot(p, b)) {
            file->hint_start = k * bs;
            file->hint_block = b;
            file->hint_counter = file->record.change_counter;
            file->hint_slot = slot;
        }
    }
    return static_cast<int>(got);
}

QVX_FS_API int qvx_fs_file_fseek(qvx_fs_file file, int position)
{
    if (!file)
        return 0;
    CallLock call(file);
    refresh_inode(file->package, file->record);
    // The position is stored without checks; a position at or past the end makes the next read
    // return 0.
    file->position = position;
    return position;
}

QVX_FS_API int qvx_fs_file_info(qvx_fs_file file, qvx_fs_stat *stat)
{
    if (!file || !stat)
        return 0;
    CallLock call(file);
    refresh_inode(file->package, file->record);
    stat->size = file->record.size;
    stat->kind = file->record.kind;
    // Returns the size as well as filling stat; a refresh that fails leaves the old record in
    // place.
    return file->record.size;
}

QVX_FS_API int qvx_fs_file_close(qvx_fs_file file)
{
    // A null handle gives 1; a handle is freed without taking the call lock.
    if (!file)
        return 1;
    delete file;
    return 0;
}

} // extern "C"
