/*
 * Folders that belong to one running process. The definitions of
 * process_folder.h.
 */
#include "process_folder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvx::platform {

namespace {

// mkdtemp replaces exactly six trailing X's, and process_folder_owner accepts only names with
// exactly this many characters after the dash.
constexpr std::size_t kRandomPart = 6; /* the "XXXXXX" of mkdtemp */

/* Removes the entries of the folder open on `fd`: plain entries, and
 * folders down to `depth` levels with what is in them. */
void empty_folder(int fd, int depth)
{
    // closedir closes the descriptor it was given, so the listing runs on a duplicate and `fd`
    // stays open for the fstatat, unlinkat and openat calls and for the caller.
    int listing = ::dup(fd);
    DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    std::vector<std::string> folders;
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        // With AT_SYMLINK_NOFOLLOW, a link to a folder is seen as a link and unlinked, never
        // descended into.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            folders.emplace_back(e->d_name);
        else
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
    // At depth 0 subfolders are left in place, so the caller's later AT_REMOVEDIR of this folder
    // fails and the folder stays; at depth 1 the folders directly inside are emptied of plain
    // entries and removed.
    if (depth <= 0)
        return;
    for (const std::string &name : folders) {
        int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        // The listing is already closed here, so descending keeps one folder descriptor open per
        // level, not a directory stream as well.
        empty_folder(sub, depth - 1);
        ::close(sub);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

int make_process_folder(const std::string &parent, std::string_view prefix, std::string &path)
{
    // The pid in the name lets a later process find the owner through process_folder_owner and
    // test whether it still runs; mkdtemp makes the folder with mode 0700.
    std::string pattern = parent + "/" + std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return -1;
    int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved because close and rmdir may overwrite it before the caller sees it.
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        ::rmdir(pattern.c_str());
        errno = err;
        return -1;
    }
    path = std::move(pattern);
    return fd;
}

pid_t process_folder_owner(std::string_view name, std::string_view prefix)
{
    // For prefix "q" and name "q4242-Ab12Cd", the rest is "4242-Ab12Cd": the dash is at 4 and six
    // characters follow, so the result is 4242. An empty pid or more than nine digits is rejected,
    // so the value cannot overflow.
    if (name.substr(0, prefix.size()) != prefix)
        return 0;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != kRandomPart)
        return 0;
    long pid = 0;
    for (char ch : name.substr(0, dash)) {
        if (ch < '0' || ch > '9')
            return 0;
        pid = pid * 10 + (ch - '0');
    }
    return static_cast<pid_t>(pid);
}

void remove_abandoned_folders(const std::string &parent, std::string_view prefix, int depth)
{
    int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0)
        return;
    int listing = ::dup(parent_fd);
    DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        ::close(parent_fd);
        return;
    }
    // Names are gathered first, so nothing is removed while the listing is still being read.
    std::vector<std::pair<std::string, pid_t>> found;
    while (const dirent *e = ::readdir(dir)) {
        if (pid_t owner = process_folder_owner(e->d_name, prefix))
            found.emplace_back(e->d_name, owner);
    }
    ::closedir(dir);
    for (const auto &[name, owner] : found) {
        // Only ESRCH (no such process) lets a folder be removed; EPERM means the process exists
        // under another user, and the folder is kept.
        if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue; /* alive, or not ours to judge */
        int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // The nonblocking flock fails while any descriptor on the folder still holds the lock, so
        // a live holder's folder is left alone; the folder is emptied first because AT_REMOVEDIR
        // removes only empty folders.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            empty_folder(fd, depth);
            ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
        }
        ::close(fd);
    }
    ::close(parent_fd);
}

} // namespace qvx::platform
