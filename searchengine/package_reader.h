/*
 * Reading a package for the indexer, through the package library's read
 * calls only, without keeping the package for the whole run.
 *
 * The package is opened read-only (never created, its ".mounts" side file
 * not followed: a mounted package is indexed as a package of its own) only
 * while files are read, and closed again as soon as it has been held for
 * kHoldMs, so a page of it can be read by anybody else while it is being
 * indexed. Every time it is opened again the file must still be the one
 * first seen (same device, inode, size and modification time); when it is
 * not, the reader says the package changed and reads nothing more.
 */
#ifndef QVX_SE_PACKAGE_READER_H
#define QVX_SE_PACKAGE_READER_H

#include "file_io.h"
#include "qvx_fs.h"
#include "qvx_fs_open.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvx::se {

/* Identity of a package file on disk, to notice it changing. */
using qvx::platform::FileStamp;

class PackageReader {
public:
    /* Longest time the package is kept open between two release points. */
    static constexpr std::chrono::milliseconds kHoldMs{10};
    /* Longest wait for the package lock at each opening. */
    static constexpr int kLockWaitMs = 30000;

    /* Checks that `path` is a package that can be read, and notes its
     * identity; the package is closed again on return. nullopt with the
     * reason in *why otherwise. */
    static std::optional<PackageReader> open(const std::string &path, qvx::fs::OpenResult *why = nullptr);

    PackageReader(PackageReader &&other) noexcept;
    PackageReader &operator=(PackageReader &&) = delete;
    PackageReader(const PackageReader &) = delete;
    ~PackageReader();

    /* The whole content of the file at `path`, at most `limit` bytes;
     * nullopt when it cannot be opened or reads short of its size (a damaged
     * page), or the package changed. `truncated` is set when the file was
     * longer than `limit`. */
    std::optional<std::string> read_file(const std::string &path, std::size_t limit, bool *truncated = nullptr);

    /* Every regular file below the root, depth first in directory order,
     * leaving out the folder `skip` at the top. An entry or folder that
     * cannot be read is left out and named in `unreadable`. nullopt when
     * the package itself cannot be read: its root cannot be listed, it
     * changed, or it holds more entries than a sound package can. */
    std::optional<std::vector<std::string>> list_files(const std::string &skip, std::vector<std::string> &unreadable);

    /* Closes the package when it has been held for kHoldMs or more. Called
     * between two files. */
    void release_if_held_long();

    /* Closes the package now. */
    void release();

    /* True once the package was found changed on disk (or gone) at a
     * reopening; nothing is read from it after that. */
    bool changed() const { return changed_; }

    /* Compares the package file on disk with the one first seen. */
    bool still_same() const;

private:
    PackageReader(std::string path, FileStamp stamp) : path_(std::move(path)), stamp_(stamp) { }
    qvx_fs_package acquire();

    std::string path_;
    FileStamp stamp_;
    qvx_fs_package package_ = nullptr;
    std::chrono::steady_clock::time_point held_since_{};
    bool changed_ = false;
};

} // namespace qvx::se

#endif
