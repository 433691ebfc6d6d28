/*
 * A new package written under a temporary name beside its target and renamed
 * to it only when complete (qpk create, qpk import), so the target never
 * names half a package. The definitions of new_package_file.h.
 */
#include "new_package_file.h"

#include "qvx_fs_open.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qpk {

namespace {

// The temporary package and its directory, removed on failure and on a
// terminating signal (only async-signal-safe calls in the handler).
char g_temp_file[PATH_MAX];
char g_temp_dir[PATH_MAX];

void remove_temporary()
{
    if (g_temp_file[0])
        ::unlink(g_temp_file);
    if (g_temp_dir[0])
        ::rmdir(g_temp_dir);
}

extern "C" void on_signal(int sig)
{
    remove_temporary();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

constexpr std::string_view kTempPrefix = ".qpk-create-";

// The process that made the temporary directory `name` (".qpk-create-PID-
// XXXXXX"), or 0 when the name is not one of ours.
pid_t maker_of(std::string_view name)
{
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix)
        return 0;
    name.remove_prefix(kTempPrefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6)
        return 0;
    long pid = 0;
    for (char ch : name.substr(0, dash)) {
        if (ch < '0' || ch > '9')
            return 0;
        pid = pid * 10 + (ch - '0');
    }
    return static_cast<pid_t>(pid);
}

// Empties and removes the directory `name` inside `parent_fd` when it was
// left by a create that is gone: its process does not exist, it is ours,
// and its lock can be had. Only its plain entries are removed; a directory
// inside it keeps it.
void remove_leftover(int parent_fd, const char *name, pid_t maker)
{
    if (maker == ::getpid() || ::kill(maker, 0) == 0 || errno != ESRCH)
        return; // alive, or not ours to judge
    int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    int listing = ::dup(fd);
    if (DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent *e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlinkat(fd, e->d_name, 0);
        }
        ::closedir(dir);
    } else if (listing >= 0) {
        ::close(listing);
    }
    ::unlinkat(parent_fd, name, AT_REMOVEDIR);
    ::close(fd);
}

// Removes what killed creates left in the directory `parent`.
void remove_leftovers(const std::string &parent)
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
    std::vector<std::pair<std::string, pid_t>> found;
    while (const dirent *e = ::readdir(dir)) {
        if (pid_t maker = maker_of(e->d_name))
            found.emplace_back(e->d_name, maker);
    }
    ::closedir(dir);
    for (const auto &[name, maker] : found)
        remove_leftover(parent_fd, name.c_str(), maker);
    ::close(parent_fd);
}

} // namespace

NewPackageFile::~NewPackageFile()
{
    package_.reset();
    remove_temporary();
    g_temp_file[0] = g_temp_dir[0] = 0;
    if (temp_lock_ >= 0)
        ::close(temp_lock_);
}

bool NewPackageFile::temp_dir_stat(struct stat &st) const { return g_temp_dir[0] && ::stat(g_temp_dir, &st) == 0; }

bool NewPackageFile::target_stat(struct stat &st) const
{
    if (!target_exists_)
        return false;
    st = target_st_;
    return true;
}

bool NewPackageFile::begin(const std::string &target, const qvx::fs::NewLayout &layout)
{
    target_ = target;
    target_exists_ = ::stat(target.c_str(), &target_st_) == 0;
    if (target_exists_ && S_ISDIR(target_st_.st_mode)) {
        error("%s: is a directory", target.c_str());
        return false;
    }
    std::filesystem::path target_path(target);
    std::string parent = target_path.parent_path().string();
    std::string base = target_path.filename().string();
    if (base.empty()) {
        error("%s: names no file", target.c_str());
        return false;
    }
    const std::string folder = parent.empty() ? std::string(".") : parent;
    remove_leftovers(folder);
    std::string pattern = folder + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (pattern.size() + base.size() + 2 > sizeof g_temp_file) {
        error("%s: path too long", target.c_str());
        return false;
    }
    std::strcpy(g_temp_dir, pattern.c_str());
    if (!::mkdtemp(g_temp_dir)) {
        error("cannot make a temporary directory beside %s: %s", target.c_str(), std::strerror(errno));
        g_temp_dir[0] = 0;
        return false;
    }
    // Held while the package is written: no other run takes the directory
    // for a leftover.
    temp_lock_ = ::open(g_temp_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp_lock_ < 0 || ::flock(temp_lock_, LOCK_EX | LOCK_NB) != 0) {
        error("cannot lock the temporary directory %s: %s", g_temp_dir, std::strerror(errno));
        return false;
    }
    std::string temp_file = std::string(g_temp_dir) + "/" + base;
    std::memcpy(g_temp_file, temp_file.c_str(), temp_file.size() + 1); // fits: checked above
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        struct sigaction old { };
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            std::signal(sig, on_signal);
    }

    // Laying the new package down may pass through names of the library's
    // own; signals wait until it is in place, so the cleanup knows every name.
    sigset_t stopping, before;
    sigemptyset(&stopping);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&stopping, sig);
    ::sigprocmask(SIG_BLOCK, &stopping, &before);
    // The new package is private until the rename: it needs no journal (a
    // failed or killed run throws it away whole).
    qvx::fs::OpenMode mode;
    mode.write = true;
    mode.create = true;
    mode.mounts = false;
    mode.journal = false;
    mode.layout = layout;
    qvx::fs::OpenResult why = qvx::fs::OpenResult::kFailed;
    package_.reset(qvx::fs::open_package(g_temp_file, mode, &why));
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!package_) {
        error("%s: cannot lay down a new package: %s", g_temp_file,
              why == qvx::fs::OpenResult::kFailed ? describe_code(qvx_fs_last_error())
                                                  : qvx::fs::open_result_text(why));
        return false;
    }
    return true;
}

bool NewPackageFile::commit()
{
    if (!package_)
        return false;
    package_.reset(); // closing writes out what is still buffered
    if (!qvx::fs::replace_package_file(g_temp_file, target_.c_str())) {
        error("%s: %s", target_.c_str(), std::strerror(errno));
        return false;
    }
    g_temp_file[0] = 0;
    return true;
}

} // namespace qpk
