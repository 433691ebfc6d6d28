/*
 * Packages for tests, laid down through the package library's own write
 * calls: a path inside the package and its bytes for each file; the folders
 * on the way are made. And one kind of damage, made in the bytes: an entry
 * that names another inode.
 */
#ifndef QVX_TESTS_SUPPORT_PACKAGE_BUILDER_H
#define QVX_TESTS_SUPPORT_PACKAGE_BUILDER_H

#include "qvx_fs.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace qvx::test {

using PackageFiles = std::vector<std::pair<std::string, std::string>>; /* path, content */

/* Creates (or opens) the package at `package` and writes every file in
 * order. False when any call fails. */
inline bool make_package(const std::string &package, const PackageFiles &files)
{
    qvx_fs_package p = qvx_fs_open(package.c_str());
    if (!p)
        return false;
    bool ok = true;
    for (const auto &[path, content] : files) {
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            std::string dir = path.substr(0, slash);
            if (qvx_fs_file f = qvx_fs_file_open(p, dir.c_str()))
                qvx_fs_file_close(f);
            else if (qvx_fs_file d = qvx_fs_mkdir(p, dir.c_str()))
                qvx_fs_file_close(d);
            else
                ok = false;
        }
        qvx_fs_file f = qvx_fs_mkfil(p, path.c_str());
        if (!f) {
            ok = false;
            continue;
        }
        for (std::size_t done = 0; done < content.size();) {
            int n = qvx_fs_file_write(f, content.data() + done,
                                      static_cast<int>(std::min<std::size_t>(content.size() - done, 1 << 20)));
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        qvx_fs_file_close(f);
    }
    qvx_fs_close(p);
    return ok;
}

/* Damages the package at `package` the way a crafted one would be: the
 * directory entry named `name` (found by its bytes: its length byte, the
 * name and its zero, which must occur once in the file) is pointed at inode
 * `inode`. False when the entry is not found exactly once or the file
 * cannot be written. */
inline bool point_entry_at(const std::string &package, const std::string &name, int32_t inode)
{
    std::string bytes;
    {
        std::ifstream in(package, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string entry = std::string(1, static_cast<char>(name.size() + 1)) + name + '\0';
    const std::size_t at = bytes.find(entry);
    if (at == std::string::npos || bytes.find(entry, at + 1) != std::string::npos)
        return false;
    const uint32_t u = static_cast<uint32_t>(inode);
    const char le[4] = {static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff),
                        static_cast<char>((u >> 16) & 0xff), static_cast<char>(u >> 24)};
    std::fstream out(package, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at + entry.size()));
    out.write(le, 4);
    return static_cast<bool>(out.flush());
}

} // namespace qvx::test

#endif
