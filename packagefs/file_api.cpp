/*
 * file_api.cpp - the exported calls on paths and file handles: open, read,
 * seek, info, close.
 */
#include "access.h"
#include "paths.h"

#include <cstdint>

using namespace qvx::fs;

extern "C" {

QVX_FS_API qvx_fs_file qvx_fs_file_open(qvx_fs_package package, const char *path)
{
    if (!package || !path)
        return nullptr;
    return open_path(package, path);
}

QVX_FS_API int qvx_fs_file_read(qvx_fs_file file, void *buffer, int count)
{
    if (!file || !buffer || !refresh_inode(file->package, file->record))
        return 0;
    const int64_t wanted = static_cast<uint32_t>(count);
    const int64_t got = read_bytes(file->package, file->record, file->position, buffer, wanted);
    file->position = static_cast<int32_t>(file->position + got);
    return static_cast<int>(got);
}

QVX_FS_API int qvx_fs_file_fseek(qvx_fs_file file, int position)
{
    if (!file)
        return 0;
    refresh_inode(file->package, file->record);
    file->position = position;
    return position;
}

QVX_FS_API int qvx_fs_file_info(qvx_fs_file file, qvx_fs_stat *stat)
{
    if (!file || !stat)
        return 0;
    refresh_inode(file->package, file->record);
    stat->size = file->record.size;
    stat->kind = file->record.kind;
    return file->record.size;
}

QVX_FS_API int qvx_fs_file_close(qvx_fs_file file)
{
    if (!file)
        return 1;
    delete file;
    return 0;
}

} // extern "C"
