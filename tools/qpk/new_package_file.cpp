/*
 * A new package written under a temporary name beside its target and renamed
 * to it only when complete (qpk create, qpk import), so the target never
 * names half a package. The definitions of new_package_file.h.
 */
#include "new_package_file.h"

#include "process_folder.h"
#include "qvx_fs_open.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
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
    // What killed creates left here: folders whose process is gone and
    // whose lock nobody holds.
    qvx::platform::remove_abandoned_folders(folder, kTempPrefix);
    const std::string pattern = folder + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (pattern.size() + base.size() + 2 > sizeof g_temp_file) {
        error("%s: path too long", target.c_str());
        return false;
    }
    // Signals wait from before the temporary directory exists until the
    // new package is laid down, so the cleanup knows every name it must
    // remove (a signal between the two left the directory behind).
    sigset_t stopping, before;
    sigemptyset(&stopping);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&stopping, sig);
    ::sigprocmask(SIG_BLOCK, &stopping, &before);
    // Locked while the package is written: no other run takes the
    // directory for a leftover.
    std::string temp_dir;
    temp_lock_ = qvx::platform::make_process_folder(folder, kTempPrefix, temp_dir);
    if (temp_lock_ < 0) {
        const int err = errno;
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        error("cannot make a temporary directory beside %s: %s", target.c_str(), std::strerror(err));
        return false;
    }
    std::memcpy(g_temp_dir, temp_dir.c_str(), temp_dir.size() + 1); // fits: checked above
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
    // own; signals still wait until it is in place.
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
