/*
 * paths.cpp - splitting paths, looking names up, walking and opening paths.
 */
#include "paths.h"

#include "error.h"
#include "text.h"

#include <new>

namespace qvx::fs {

std::vector<std::string_view> split_path(std::string_view path) { return qvx::platform::split_runs(path, "/\\"); }

bool find_entry(qvx_fs_package p, InodeRecord &dir, std::string_view name, EntryPlace *place)
{
    bool found = false;
    // The visitor returns true to keep scanning and false at the first match, so only the earliest
    // entry with the name is reported and any later duplicate is never seen.
    scan_directory(p, dir, [&](const EntryPlace &at, const char *stored) {
        if (!name_equals(at, stored, name))
            return true;
        if (place)
            *place = at;
        found = true;
        return false;
    });
    return found;
}

bool lookup(qvx_fs_package p, InodeRecord &dir, std::string_view name, InodeRecord &found)
{
    EntryPlace place;
    // The && keeps place.inode from being read when no entry matched; a name found whose inode
    // cannot be copied also yields false.
    return find_entry(p, dir, name, &place) && copy_inode(p, place.inode, found);
}

bool walk_path(qvx_fs_package p, std::string_view path, InodeRecord &parent, std::string &last)
{
    std::vector<std::string_view> parts = split_path(path);
    // A path of separators only, such as "" or "//", has no components and fails before the root
    // is read.
    if (parts.empty() || !copy_inode(p, kRootInode, parent))
        return false;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        InodeRecord next;
        // A regular file met before the last component breaks the walk; for "/a/b/c" the loop
        // walks "a" then "b", and "c" is left in last unlooked-up.
        if (!lookup(p, parent, parts[i], next) || next.kind == kRegular)
            return false;
        parent = next;
    }
    last.assign(parts.back());
    return true;
}

qvx_fs_file make_file(qvx_fs_package p, const InodeRecord &record)
{
    qvx_fs_file f = new (std::nothrow) qvx_fs_file_s;
    if (!f)
        return nullptr;
    f->package = p;
    f->record = record;
    f->position = 0;
    return f;
}

std::map<std::string, PackagePtr>::iterator find_mount(qvx_fs_package p, std::string_view path)
{
    for (auto it = p->mount_table.begin(); it != p->mount_table.end(); ++it) {
        // The map runs in byte order of names, so when one mount name is a prefix of another, the
        // shorter is tried first and wins.
        if (path.substr(0, it->first.size()) == it->first)
            return it;
    }
    return p->mount_table.end();
}

qvx_fs_file open_path(qvx_fs_package p, const char *path)
{
    std::string_view wanted(path);
    if (wanted == "/") {
        InodeRecord root;
        return copy_inode(p, kRootInode, root) ? make_file(p, root) : nullptr;
    }
    auto mount = find_mount(p, wanted);
    if (mount != p->mount_table.end() && mount->second) {
        // For mount "/data", path "/data/x" leaves "/x" for the mounted package; path "/data"
        // leaves "", which becomes "/" and opens its root.
        std::string rest(wanted.substr(mount->first.size()));
        if (rest.empty())
            rest = "/";
        // A null mount entry, or a failed open inside the mounted package, falls through to
        // looking the whole path up in this package.
        if (qvx_fs_file f = open_path(mount->second.get(), rest.c_str()))
            return f;
    }
    InodeRecord parent;
    std::string last;
    if (!walk_path(p, wanted, parent, last)) {
        set_error(QVX_FS_E_PATH);
        return nullptr;
    }
    InodeRecord found;
    // Only a broken walk sets QVX_FS_E_PATH; a missing last name returns null with no error set
    // here.
    if (!lookup(p, parent, last, found))
        return nullptr;
    return make_file(p, found);
}

} // namespace qvx::fs
