/*
 * Reading a served file out of its package (read_package_file, qvfs_url.h):
 * read-only, never creating, with a bounded wait for the package lock, and
 * the name before a "?" when the whole name is no file.
 */
#include "qvfs_url.h"

#include <qvx_fs.h>
#include <qvx_fs_cpp.h>
#include <qvx_fs_open.h>

namespace qvx::linkbridge {

namespace {

/* Reads the file `path` of the open package `pkg` into `data`; false when
 * there is no such file or it is a directory (a directory's bytes are its
 * raw entry records, not a page). */
bool read_file(qvx_fs_package pkg, const std::string &path, std::vector<char> &data)
{
    const std::optional<std::string> bytes = fs::read_whole_file(pkg, path.c_str());
    if (!bytes)
        return false;
    data.assign(bytes->begin(), bytes->end());
    return true;
}

} // namespace

PackageRead read_package_file(const std::string &package, const std::string &path)
{
    PackageRead read;
    if (package.empty())
        return read;
    /* Read-only and never created: a request must not lay down a package
     * for a name that has none, nor wait for ever for one that another
     * program holds. */
    fs::OpenMode mode;
    mode.lock_wait_ms = kPackageLockWaitMs;
    fs::OpenResult why = fs::OpenResult::kFailed;
    qvx_fs_package pkg = fs::open_package(package.c_str(), mode, &why);
    if (!pkg) {
        read.outcome = why == fs::OpenResult::kBusy ? PackageRead::kBusy : PackageRead::kNoPackage;
        return read;
    }
    read.outcome = PackageRead::kNoFile;
    if (read_file(pkg, path, read.data)) {
        read.outcome = PackageRead::kRead;
        read.name = path;
    } else if (std::size_t query = path.find('?'); query != std::string::npos) {
        if (read_file(pkg, path.substr(0, query), read.data)) {
            read.outcome = PackageRead::kRead;
            read.name = path.substr(0, query);
        }
    }
    qvx_fs_close(pkg);
    return read;
}

} // namespace qvx::linkbridge
