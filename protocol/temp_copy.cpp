/*
 * The temporary copy of a served file, so that a document component can be
 * handed a real file name. The definitions of temp_copy.h.
 */
#include "temp_copy.h"
#include "qvfs_url.h"

#include "file_io.h"
#include "process_folder.h"

#include <runtime_dir.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::linkbridge {

namespace {

constexpr char kCopyPrefix[] = "qvfs_temp";
/* A process's folder in a directory of copies: "<pid>-XXXXXX". */
constexpr std::string_view kProcessPrefix = "";

bool is_copy_name(const char *name) { return std::strncmp(name, kCopyPrefix, sizeof kCopyPrefix - 1) == 0; }

/* A directory open on `dfd` is this user's alone. */
bool is_private(int dfd)
{
    struct stat st;
    return fstat(dfd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

/* Removes the files in the folder `name` of `dfd`, then the folder. */
void remove_folder(int dfd, const char *name)
{
    int sub = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return;
    DIR *d = fdopendir(sub);
    if (!d) {
        ::close(sub);
        return;
    }
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            unlinkat(sub, e->d_name, 0);
    }
    closedir(d);
    unlinkat(dfd, name, AT_REMOVEDIR);
}

} // namespace

std::vector<std::string> temp_copy_dirs()
{
    const std::string own = "/qvfs-" + std::to_string(geteuid());
    auto trimmed = [](std::string base) {
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        return base;
    };
    std::vector<std::string> dirs;
    if (const char *temp = std::getenv("TEMP"); temp && *temp && std::strlen(temp) < 260)
        dirs.push_back(trimmed(temp) + own);
    const char *tmpdir = std::getenv("TMPDIR");
    dirs.push_back(trimmed(tmpdir && *tmpdir ? tmpdir : "/tmp") + own);
    if (std::string runtime = platform::runtime_dir(); !runtime.empty())
        dirs.push_back(runtime + "/copies");
    return dirs;
}

bool TempCopyFile::create(const std::string &dir)
{
    close();
    std::string name = dir + "/" + kCopyPrefix + ".XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0)
        name_ = name;
    return fd_ >= 0;
}

bool TempCopyFile::write_all(const std::vector<char> &data)
{
    return fd_ >= 0 && qvx::platform::write_all(fd_, data.data(), data.size());
}

bool TempCopyFile::commit(const std::string &path)
{
    if (fd_ < 0)
        return false;
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    ok = ok && ::rename(name_.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(name_.c_str());
    name_.clear();
    return ok;
}

void TempCopyFile::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(name_.c_str());
        name_.clear();
    }
}

std::string process_copies_dir(const std::string &dir)
{
    /* One folder per directory of copies, made on first use and locked
     * for the life of the process: the descriptors are never closed, not
     * even when the library is unloaded, so that no later load anywhere
     * takes the copies a document component may still read. */
    static std::mutex mutex;
    static auto *folders = new std::map<std::string, std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = folders->find(dir); it != folders->end()) {
        struct stat st;
        if (lstat(it->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            return it->second;
        folders->erase(it); /* removed under us: a new one */
    }
    if (!platform::ensure_private_dir(dir))
        return {};
    std::string path;
    if (platform::make_process_folder(dir, kProcessPrefix, path) < 0)
        return {};
    (*folders)[dir] = path;
    return path;
}

std::string write_temp_copy(TempCopyFile &file, const std::vector<char> &data, const std::string &package,
                            const std::string &path)
{
    file.close();
    const std::string folder = temp_copy_folder(package);
    const std::string name = temp_copy_name(path);
    for (const std::string &dir : temp_copy_dirs()) {
        const std::string own = process_copies_dir(dir);
        const std::string where = own + "/" + folder;
        if (own.empty() || !platform::ensure_private_dir(where))
            continue;
        if (!file.create(where))
            continue;
        if (!file.write_all(data)) {
            /* A short copy would hand a document component a damaged
             * file: drop it and try the next directory. */
            file.close();
            continue;
        }
        const std::string copy = where + "/" + name;
        if (file.commit(copy))
            return copy;
    }
    trace_message("Can't Open!!!");
    return {};
}

void purge_temp_copies()
{
    for (const std::string &dir : temp_copy_dirs()) {
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dfd < 0)
            continue;
        if (!is_private(dfd)) {
            ::close(dfd);
            continue;
        }
        DIR *d = fdopendir(dfd);
        if (!d) {
            ::close(dfd);
            continue;
        }
        /* copies of the flat layout of earlier versions, which no running
         * process of this one owns */
        while (dirent *e = readdir(d)) {
            if (!is_copy_name(e->d_name))
                continue;
            struct stat st;
            if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                remove_folder(dfd, e->d_name);
            else
                unlinkat(dfd, e->d_name, 0);
        }
        closedir(d);
        /* the folders of processes that are gone */
        platform::remove_abandoned_folders(dir, kProcessPrefix, 1);
    }
}

} // namespace qvx::linkbridge
