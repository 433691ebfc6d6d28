/*
 * write.cpp - creating directories and files, writing into files and
 * removing files and directory trees.
 *
 * Writing resolves paths in the package itself: neither mounts nor the
 * special root path apply. Each exported call is one transaction (it joins
 * a TransactionScope in progress): a call that fails after it began to
 * change the package leaves it as it was before the transaction. Before a
 * call allocates, the directory or file it changes is checked against the
 * bitmaps (write_check.h).
 */
#include "access.h"
#include "alloc.h"
#include "error.h"
#include "invariants.h"
#include "paths.h"
#include "qvx_fs_transaction.h"
#include "write_check.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace qvx::fs;

namespace {

/* Deepest directory tree rmfil descends into. */
constexpr int kMaxRemoveDepth = 1024;

bool write_count(qvx_fs_package p, InodeRecord &dir, int32_t count)
{
    unsigned char raw[4];
    put_le32(raw, count);
    return write_bytes(p, dir, 0, raw, 4) == 4;
}

bool read_count(qvx_fs_package p, InodeRecord &dir, int32_t &count)
{
    unsigned char raw[4];
    if (read_bytes(p, dir, 0, raw, 4) != 4)
        return false;
    count = get_le32(raw);
    return true;
}

/* Gives back an inode made by add_entry, with its blocks. */
void undo_new_inode(qvx_fs_package p, InodeRecord &made) { release_storage(p, made); }

/* Makes a new inode (a directory with "." and "..", or an empty file) and
 * enters it in `parent` under `name`, which is known not to be there. */
bool add_entry(qvx_fs_package p, InodeRecord &parent, const std::string &name, bool directory)
{
    InodeRecord made;
    if (!allocate_inode(p, made)) {
        set_error(QVX_FS_E_NOSPACE);
        return false;
    }
    const int64_t block = allocate(p, Bitmap::kBlocks);
    if (!block) {
        /* The new record as it would have been stored before its block. */
        store_inode(p, made);
        free_item(p, Bitmap::kInodes, made.number);
        set_error(QVX_FS_E_NOSPACE);
        return false;
    }
    /* The record is stored once, complete with its first block. */
    made.direct[0] = static_cast<int32_t>(block);
    made.change_counter = wrapping_add(made.change_counter, 1);
    made.kind = directory ? kDirectory : kRegular;
    made.size = 0;
    made.block_count = 1;
    if (!store_inode(p, made)) {
        free_item(p, Bitmap::kBlocks, block);
        free_item(p, Bitmap::kInodes, made.number);
        return false;
    }
    if (directory) {
        unsigned char dots[kRootDirSize];
        put_le32(dots, 2);
        dots[4] = 2;
        dots[5] = '.';
        dots[6] = 0;
        put_le32(dots + 7, made.number);
        dots[11] = 3;
        dots[12] = '.';
        dots[13] = '.';
        dots[14] = 0;
        put_le32(dots + 15, parent.number);
        if (!grow_file(p, made, kRootDirSize) || write_bytes(p, made, 0, dots, sizeof dots) != kRootDirSize) {
            undo_new_inode(p, made);
            return false;
        }
    }
    if (!refresh_inode(p, parent)) {
        undo_new_inode(p, made);
        return false;
    }
    const int64_t O = file_size(parent);
    const int L = static_cast<int>(name.size()) + 1;
    if (!grow_file(p, parent, O + L + 5)) {
        undo_new_inode(p, made);
        return false;
    }
    std::vector<unsigned char> entry(static_cast<std::size_t>(L) + 5);
    entry[0] = static_cast<unsigned char>(L);
    std::memcpy(entry.data() + 1, name.c_str(), static_cast<std::size_t>(L));
    put_le32(entry.data() + 1 + L, made.number);
    int32_t count = 0;
    if (write_bytes(p, parent, O, entry.data(), L + 5) != L + 5 || !read_count(p, parent, count) ||
        !write_count(p, parent, wrapping_add(count, 1)))
        return false;
    return true;
}

/* The common part of mkdir and mkfil. */
qvx_fs_file make_entry(qvx_fs_package p, const char *path, bool directory)
{
    if (!p)
        return nullptr;
    InodeRecord parent;
    std::string last;
    if (!path || !walk_path(p, path, parent, last)) {
        set_error(QVX_FS_E_PATH);
        return nullptr;
    }
    if (last.size() > static_cast<std::size_t>(kMaxName)) {
        set_error(QVX_FS_E_NAMETOOLONG);
        return nullptr;
    }
    InodeRecord found;
    if (find_entry(p, parent, last, nullptr)) {
        set_error(QVX_FS_E_EXISTS);
        return nullptr;
    }
    TransactionScope change(p);
    AllocationSession session(p);
    if (p->read_only || !check_before_change(p, parent, true) || !add_entry(p, parent, last, directory) ||
        !change.commit()) {
        set_error(directory ? QVX_FS_E_MKDIR : QVX_FS_E_MKFIL);
        return nullptr;
    }
    if (!lookup(p, parent, last, found))
        return nullptr;
    return make_file(p, found);
}

/* Takes the entry `name` out of the directory, closing up the bytes behind
 * it. */
void remove_entry(qvx_fs_package p, InodeRecord &dir, const std::string &name)
{
    if (!refresh_inode(p, dir) || dir.kind != kDirectory)
        return;
    EntryPlace at;
    if (!find_entry(p, dir, name, &at))
        return;
    const int64_t gap = at.length + 5;
    const int64_t size = file_size(dir);
    unsigned char piece[256];
    for (int64_t from = at.offset + gap; from < size; from += sizeof piece) {
        const int64_t n = std::min<int64_t>(sizeof piece, size - from);
        const int64_t got = read_bytes(p, dir, from, piece, n);
        if (got <= 0 || write_bytes(p, dir, from - gap, piece, got) != got)
            break;
    }
    int32_t count = 0;
    const bool counted = read_count(p, dir, count);
    truncate_file(p, dir, std::max<int64_t>(0, size - gap));
    if (counted)
        write_count(p, dir, wrapping_add(count, -1));
}

/* Removes `name` (naming `target`) from `parent`, a directory's contents
 * first, last entry first. `ancestors` holds the directories being removed
 * above: an entry that names one of them (a loop in a damaged package) is
 * only taken out of its directory, never released twice. */
void remove_tree(qvx_fs_package p, InodeRecord &parent, const std::string &name, InodeRecord &target,
                 std::vector<int32_t> &ancestors)
{
    const bool looped = target.number == kRootInode ||
        std::find(ancestors.begin(), ancestors.end(), target.number) != ancestors.end();
    if (looped) {
        remove_entry(p, parent, name);
        return;
    }
    if (target.kind == kDirectory && static_cast<int>(ancestors.size()) < kMaxRemoveDepth) {
        std::vector<std::string> names;
        scan_directory(p, target, [&](const EntryPlace &at, const char *stored) {
            const std::string_view entry = stored_name(at, stored);
            if (entry != "." && entry != "..")
                names.emplace_back(entry);
            return true;
        });
        ancestors.push_back(target.number);
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            InodeRecord child;
            if (lookup(p, target, *it, child))
                remove_tree(p, target, *it, child, ancestors);
        }
        ancestors.pop_back();
    }
    remove_entry(p, parent, name);
    release_storage(p, target);
}

} // namespace

extern "C" {

QVX_FS_API qvx_fs_file qvx_fs_mkdir(qvx_fs_package package, const char *path)
{
    if (!package)
        return nullptr;
    CallLock call(package);
    ParentStaysSound parent(package, path);
    return make_entry(package, path, true);
}

QVX_FS_API qvx_fs_file qvx_fs_mkfil(qvx_fs_package package, const char *path)
{
    if (!package)
        return nullptr;
    CallLock call(package);
    ParentStaysSound parent(package, path);
    return make_entry(package, path, false);
}

QVX_FS_API int qvx_fs_file_write(qvx_fs_file file, const void *data, int count)
{
    if (!file || !data || count <= 0)
        return 0;
    CallLock call(file);
    qvx_fs_package p = file->package;
    if (!refresh_inode(p, file->record) || p->read_only || file->position < 0) {
        set_error(QVX_FS_E_GROW);
        return 0;
    }
    const int64_t end = int64_t(file->position) + count;
    if (end > INT32_MAX) {
        set_error(QVX_FS_E_GROW);
        return 0;
    }
    TransactionScope change(p);
    AllocationSession session(p);
    [[maybe_unused]] const bool covered = blocks_cover_size(p->layout, file->record);
    const int64_t old_size = file_size(file->record);
    if (old_size < end) {
        if (!check_before_change(p, file->record, false)) {
            set_error(QVX_FS_E_GROW);
            return 0;
        }
        if (!grow_file(p, file->record, end))
            return 0;
    }
    assert(!covered || blocks_cover_size(p->layout, file->record));
    /* The bytes between the old end and a position past it read as zeros,
     * whatever the blocks held before. */
    static const unsigned char zeros[4096] = {};
    for (int64_t at = old_size; at < file->position;) {
        const int64_t n = std::min<int64_t>(sizeof zeros, file->position - at);
        if (write_bytes(p, file->record, at, zeros, n) != n) {
            set_error(QVX_FS_E_GROW);
            return 0;
        }
        at += n;
    }
    const int64_t written = write_bytes(p, file->record, file->position, data, count);
    if (written != count || !change.commit()) {
        set_error(QVX_FS_E_GROW);
        return 0;
    }
    file->position = static_cast<int32_t>(file->position + written);
    return static_cast<int>(written);
}

QVX_FS_API int qvx_fs_rmfil(qvx_fs_package package, const char *path)
{
    if (!package)
        return 1;
    CallLock call(package);
    ParentStaysSound parent_stays_sound(package, path);
    InodeRecord parent;
    std::string last;
    InodeRecord target;
    if (!path || !walk_path(package, path, parent, last) || last == "." || last == ".." ||
        !lookup(package, parent, last, target) || package->read_only) {
        set_error(QVX_FS_E_PATH);
        return 1;
    }
    TransactionScope change(package);
    AllocationSession session(package);
    if (!check_before_change(package, parent, true)) {
        set_error(QVX_FS_E_PATH);
        return 1;
    }
    std::vector<int32_t> ancestors;
    remove_tree(package, parent, last, target, ancestors);
    if (!change.commit()) {
        set_error(QVX_FS_E_PATH);
        return 1;
    }
    return 0;
}

} // extern "C"
