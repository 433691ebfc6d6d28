#include "temp_copy.h"
#include "qvfs_url.h"

#include "file_io.h"

#include <runtime_dir.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::linkbridge {

namespace {
constexpr char kCopyPrefix[] = "qvfs_temp";
}

std::string temp_copy_dir()
{
    std::string base;
    if (const char *temp = std::getenv("TEMP"); temp && *temp && std::strlen(temp) < 260)
        base = temp;
    else if (const char *tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        base = tmpdir;
    else
        base = "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string dir = base + "/qvfs-" + std::to_string(geteuid());
    return platform::ensure_private_dir(dir) ? dir : std::string();
}

std::string temp_copy_path(const std::string &path)
{
    std::string dir = temp_copy_dir();
    return dir.empty() ? dir : dir + "/" + temp_copy_name(path);
}

bool TempCopyFile::create(const std::string &path)
{
    close();
    if (path.empty())
        return false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

bool TempCopyFile::write_all(const std::vector<char> &data)
{
    return fd_ >= 0 && qvx::platform::write_all(fd_, data.data(), data.size());
}

void TempCopyFile::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string write_temp_copy(TempCopyFile &file, const std::vector<char> &data, const std::string &path)
{
    file.close();
    std::string name = temp_copy_path(path);
    if (!file.create(name)) {
        trace_message("Can't Open!!!");
        return {};
    }
    bool written = file.write_all(data);
    file.close();
    if (!written) {
        /* A short copy would hand a document component a damaged file. */
        unlink(name.c_str());
        trace_message("Can't Write!!!");
        return {};
    }
    return name;
}

void purge_temp_copies()
{
    std::string dir = temp_copy_dir();
    if (dir.empty())
        return;
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return;
    DIR *d = fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    while (dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, kCopyPrefix, sizeof kCopyPrefix - 1) == 0)
            unlinkat(dfd, e->d_name, 0);
    }
    closedir(d);
}

} // namespace qvx::linkbridge
