/*
 * Walking a package for the indexer, through the package library's read
 * calls only.
 */
#ifndef QVX_SE_PACKAGE_READER_H
#define QVX_SE_PACKAGE_READER_H

#include "qvx_fs.h"

#include <functional>
#include <optional>
#include <string>

namespace qvx::se {

/* An open package, closed when this goes out of scope. */
class PackageReader {
public:
    /* Opens an existing package file with its own tree only (mounts are not
     * followed); never creates one. */
    static std::optional<PackageReader> open(const std::string &path);

    PackageReader(PackageReader &&other) noexcept;
    PackageReader &operator=(PackageReader &&) = delete;
    PackageReader(const PackageReader &) = delete;
    ~PackageReader();

    /* The whole content of the file at `path`, at most `limit` bytes;
     * nullopt when it cannot be opened or reads short of its size (a damaged
     * package). `truncated` is set when the file was longer than `limit`. */
    std::optional<std::string> read_file(const std::string &path, std::size_t limit, bool *truncated = nullptr) const;

    /* True when a file (not a directory) exists at `path`. */
    bool has_file(const std::string &path) const;

    /* Visits every regular file below the root, depth first in directory
     * order, skipping the folder `skip` at the top. Returns false when the
     * tree cannot be walked (root unreadable, an entry that cannot be opened,
     * nesting deeper than a sound package can hold). */
    bool walk(const std::string &skip, const std::function<bool(const std::string &path)> &visit) const;

private:
    explicit PackageReader(qvx_fs_package package) : package_(package) {}
    bool walk_dir(const std::string &dir, const std::string &skip, int depth,
                  const std::function<bool(const std::string &)> &visit, long &budget) const;

    qvx_fs_package package_ = nullptr;
};

} // namespace qvx::se

#endif
