/*
 * qvx_fs_walk.h - what a walk down a package's directory tree needs to end
 * on a damaged package: the identity of an open directory (the package file
 * it lies in and its inode number) and the set of directories one walk has
 * entered.
 *
 * A sound package names each directory once, so a walk that meets a
 * directory it has entered before is looking at damage: an entry that
 * leads back to an ancestor (a loop: the walk would never end) or a second
 * name for a directory (each of its files would be met twice). Every walker
 * keeps one VisitedDirectories and descends only where enter() says yes:
 *
 *     qvx::fs::VisitedDirectories visited;
 *     if (!visited.enter(dir)) { say so; do not descend; }
 *
 * Not part of the C interface of libQVX_FS.so: two C++ entries exported
 * beside the 23 C functions for the programs built with the library; the
 * set itself is header only.
 */
#ifndef QVX_FS_WALK_H
#define QVX_FS_WALK_H

#include "qvx_fs_open.h"

#include <compare>
#include <cstdint>
#include <set>

namespace qvx::fs {

/* One inode of one package file. */
struct EntryIdentity {
    uint64_t package_dev = 0;
    uint64_t package_ino = 0;
    int64_t inode = 0;
    auto operator<=>(const EntryIdentity &) const = default;
};

/* The identity of the open file or directory `file` (of a mounted package,
 * when it lies in one); false for a null handle. */
QVX_FS_INTREE_API bool entry_identity(qvx_fs_file file, EntryIdentity *out);
/* The identity of the directory behind a category; false for a null
 * handle. */
QVX_FS_INTREE_API bool category_identity(qvx_fs_category category, EntryIdentity *out);

/* The directories one walk has entered. */
class VisitedDirectories {
public:
    /* True the first time the directory is met (the walk descends into
     * it); false when it was entered before or has no identity. */
    bool enter(qvx_fs_file dir)
    {
        EntryIdentity id;
        return entry_identity(dir, &id) && seen_.insert(id).second;
    }
    bool enter(qvx_fs_category category)
    {
        EntryIdentity id;
        return category_identity(category, &id) && seen_.insert(id).second;
    }
    std::size_t size() const { return seen_.size(); }

private:
    std::set<EntryIdentity> seen_;
};

} // namespace qvx::fs

#endif
