/*
 * paths.h - paths inside a package, directory lookup and path walking.
 *
 * A path's components are separated by "/" or "\" in any mixture; runs of
 * separators count as one and leading or trailing ones are ignored. "." and
 * ".." are ordinary directory entries. Every walk starts at the root and
 * scans each directory linearly.
 */
#ifndef QVX_FS_PATHS_H
#define QVX_FS_PATHS_H

#include "package.h"

#include <string>
#include <string_view>
#include <vector>

namespace qvx::fs {

std::vector<std::string_view> split_path(std::string_view path);

/* Where an entry sits in its directory. */
struct EntryPlace {
    int64_t offset = 0; /* of its length byte */
    int length = 0;     /* L: name bytes + 1 */
    int32_t inode = 0;
};

/* Calls visit(place, name) for every entry of the directory, "." and ".."
 * included, in order, until it returns false; `name` points at the
 * entry's place.length stored bytes (see stored_name, name_equals). Stops at the entry count, at
 * the directory's end and at an entry that is cut off or has no name.
 * `dir` is refreshed first; nothing is visited for a regular file. */
template <typename Visit> void scan_directory(qvx_fs_package p, InodeRecord &dir, Visit visit);

/* Looks `name` up in the directory: the first entry whose stored name
 * equals it. */
bool find_entry(qvx_fs_package p, InodeRecord &dir, std::string_view name, EntryPlace *place);

/* find_entry, then a copy of the named inode. */
bool lookup(qvx_fs_package p, InodeRecord &dir, std::string_view name, InodeRecord &found);

/* Walks every component but the last from the root; each must be a
 * directory. On success `parent` is the last directory reached and `last`
 * the final component. False when there is no component or the walk
 * breaks. */
bool walk_path(qvx_fs_package p, std::string_view path, InodeRecord &parent, std::string &last);

/* A new file handle on the record, position 0 (null when out of memory). */
qvx_fs_file make_file(qvx_fs_package p, const InodeRecord &record);

/* Opens a path with mounts, as qvx_fs_file_open does. */
qvx_fs_file open_path(qvx_fs_package p, const char *path);

/* The first entry of the mount table whose name is a byte prefix of
 * `path`, or end(). */
std::map<std::string, PackagePtr>::iterator find_mount(qvx_fs_package p, std::string_view path);

} // namespace qvx::fs

#include "paths_scan.inl"

#endif
