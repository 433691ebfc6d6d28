/*
 * qvx_fs_cpp.h - C++ conveniences over the package library's C calls, for
 * the programs of this repository: handles that close themselves, the
 * names of the entry kinds, and reading a whole file out of a package.
 * Header only: nothing here is exported by libQVX_FS.so.
 *
 *     qvx::fs::FilePtr file(qvx_fs_file_open(package, "/a/b.htm"));
 *     if (file && !qvx::fs::is_directory(file.get())) ...
 *     std::optional<std::string> text = qvx::fs::read_whole_file(package, "/a/b.htm");
 */
#ifndef QVX_FS_CPP_H
#define QVX_FS_CPP_H

#include "qvx_fs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace qvx::fs {

/* The values of qvx_fs_stat::kind. */
inline constexpr int32_t kStatRegular = 0;
inline constexpr int32_t kStatDirectory = 1;

/* ---- Handles that close themselves ------------------------------------- */

struct PackageCloser {
    void operator()(qvx_fs_package p) const { qvx_fs_close(p); }
};
struct FileCloser {
    void operator()(qvx_fs_file f) const { qvx_fs_file_close(f); }
};
struct CategoryCloser {
    void operator()(qvx_fs_category c) const { qvx_fs_category_close(c); }
};
using PackagePtr = std::unique_ptr<std::remove_pointer_t<qvx_fs_package>, PackageCloser>;
using FilePtr = std::unique_ptr<std::remove_pointer_t<qvx_fs_file>, FileCloser>;
using CategoryPtr = std::unique_ptr<std::remove_pointer_t<qvx_fs_category>, CategoryCloser>;

/* ---- Entry kinds -------------------------------------------------------- */

/* Size and kind of an open file or directory (zeros for a null handle). */
inline qvx_fs_stat stat_of(qvx_fs_file file)
{
    qvx_fs_stat st{};
    qvx_fs_file_info(file, &st);
    return st;
}

inline bool is_directory(const qvx_fs_stat &st) { return st.kind == kStatDirectory; }
inline bool is_directory(qvx_fs_file file) { return is_directory(stat_of(file)); }

/* ---- Whole files -------------------------------------------------------- */

struct ReadLimits {
    std::size_t max_bytes = SIZE_MAX; /* no more than this is read */
    bool stop_at_zero = false;        /* the text ends at the first zero byte (left out) */
};

/* The bytes of an open file from its position: read until the end, a
 * failed read, `limits.max_bytes` or (when asked) a zero byte. Each read
 * asks for what the file's size still claims, between 16 KiB and 1 MiB, so
 * a damaged size costs no more than the bytes really there. */
inline std::string read_open_file(qvx_fs_file file, ReadLimits limits = {})
{
    constexpr std::size_t kLeast = std::size_t(16) << 10, kMost = std::size_t(1) << 20;
    const qvx_fs_stat st = stat_of(file);
    const std::size_t claimed = st.size > 0 ? static_cast<std::size_t>(st.size) : 0;
    std::string data;
    while (data.size() < limits.max_bytes) {
        const std::size_t rest = claimed > data.size() ? claimed - data.size() : 0;
        const std::size_t want = std::min(std::clamp(rest, kLeast, kMost), limits.max_bytes - data.size());
        const std::size_t old = data.size();
        data.resize(old + want);
        const int n = qvx_fs_file_read(file, data.data() + old, static_cast<int>(want));
        const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
        data.resize(old + got);
        if (got == 0)
            break;
        if (limits.stop_at_zero) {
            if (const void *zero = std::memchr(data.data() + old, 0, got)) {
                data.resize(static_cast<std::size_t>(static_cast<const char *>(zero) - data.data()));
                break;
            }
        }
    }
    return data;
}

/* The bytes of the file at `path` in `package` (read_open_file);
 * nullopt when there is no such file or it is a directory (a directory's
 * bytes are its raw entry records, not content). */
inline std::optional<std::string> read_whole_file(qvx_fs_package package, const char *path, ReadLimits limits = {})
{
    FilePtr file(qvx_fs_file_open(package, path));
    if (!file || is_directory(file.get()))
        return std::nullopt;
    return read_open_file(file.get(), limits);
}

} // namespace qvx::fs

#endif
