/*
 * identity.cpp - entry_identity and category_identity: which inode of which
 * package file an open handle stands for, for walks that must not enter a
 * directory twice (qvx_fs_walk.h).
 */
#include "qvx_fs_walk.h"

#include "package.h"

namespace qvx::fs {

QVX_FS_INTREE_API bool entry_identity(qvx_fs_file file, EntryIdentity *out)
{
    if (!file || !file->package || !out)
        return false;
    CallLock call(file);
    *out = EntryIdentity{static_cast<uint64_t>(file->package->dev), static_cast<uint64_t>(file->package->ino),
                         file->record.number};
    return true;
}

QVX_FS_INTREE_API bool category_identity(qvx_fs_category category, EntryIdentity *out)
{
    return category && entry_identity(category->directory, out);
}

} // namespace qvx::fs
