/*
 * invariants.h - debug-build checks of the invariants a write keeps.
 *
 * The format's invariants (format.h) are checked where a change ends: a
 * write that starts from a sound directory or file leaves it sound. What a
 * damaged package held before the change is not judged (that is qpk
 * check's job, and a damaged package must never stop the library), so each
 * check compares the state after a call with the state before it. Without
 * NDEBUG only; release builds compile nothing of it.
 */
#ifndef QVX_FS_INVARIANTS_H
#define QVX_FS_INVARIANTS_H

#include "access.h"
#include "paths.h"

#include <cassert>
#include <string>

namespace qvx::fs {

/* A file holds at least one block, and its block count covers its size. */
inline bool blocks_cover_size(const Layout &l, const InodeRecord &r)
{
    return l.bs > 0 && r.block_count >= 1 && r.block_count >= (file_size(r) + l.bs - 1) / l.bs;
}

/* A directory's entry count equals the entries packed in its bytes, and
 * they fill its size to the byte. */
inline bool entries_fill_directory(qvx_fs_package p, InodeRecord dir)
{
    unsigned char raw[4];
    if (dir.kind != kDirectory || read_bytes(p, dir, 0, raw, 4) != 4)
        return false;
    int64_t seen = 0;
    int64_t end = 4;
    scan_directory(p, dir, [&](const EntryPlace &at, const char *) {
        ++seen;
        end = at.offset + at.length + 5;
        return true;
    });
    return seen == get_le32(raw) && end == file_size(dir);
}

/* For the length of a call that changes the directory holding the last
 * component of `path`: asserts that a parent directory that kept the
 * entry-count invariant before the call keeps it after. */
class ParentStaysSound {
public:
#ifdef NDEBUG
    ParentStaysSound(qvx_fs_package, const char *) { }
#else
    ParentStaysSound(qvx_fs_package p, const char *path) : p_(p), path_(path ? path : "")
    {
        sound_before_ = parent_sound();
    }
    ~ParentStaysSound() { assert(!sound_before_ || parent_sound()); }

private:
    bool parent_sound()
    {
        InodeRecord parent;
        std::string last;
        return walk_path(p_, path_, parent, last) && refresh_inode(p_, parent) && entries_fill_directory(p_, parent);
    }

    qvx_fs_package p_;
    std::string path_;
    bool sound_before_ = false;
#endif
};

} // namespace qvx::fs

#endif
