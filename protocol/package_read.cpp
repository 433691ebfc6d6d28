#include "qvfs_url.h"

#include <qvx_fs.h>
#include <sys/stat.h>

namespace qvx::linkbridge {

std::vector<char> read_package_file(const std::string &package, const std::string &path)
{
    std::vector<char> data;
    /* qvx_fs_open lays down a new package for a missing file: a request
     * must never create one, so only existing files are opened. */
    struct stat st;
    if (package.empty() || stat(package.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return data;
    qvx_fs_package pkg = qvx_fs_open(package.c_str());
    if (!pkg)
        return data;
    if (qvx_fs_file file = qvx_fs_file_open(pkg, path.c_str())) {
        /* A directory's bytes are its raw entry records, not a page: a
         * directory is served as a missing file. */
        qvx_fs_stat info{};
        qvx_fs_file_info(file, &info);
        char chunk[256];
        int n;
        while (info.kind != 1 && (n = qvx_fs_file_read(file, chunk, sizeof chunk)) > 0)
            data.insert(data.end(), chunk, chunk + n);
        qvx_fs_file_close(file);
    }
    qvx_fs_close(pkg);
    return data;
}

} // namespace qvx::linkbridge
