// qpk create PKG DIR: packs a directory tree into a new package. The package
// is built in a private temporary directory beside PKG and renamed to PKG
// only when complete, so PKG never names half a package.
//
// The temporary directory is named ".qpk-create-PID-XXXXXX" after the
// process that makes it, which holds an flock on it while it runs. A run
// killed outright (SIGKILL, a power cut) leaves it behind; the next create
// beside it removes such leftovers: those whose process is gone and whose
// lock nobody holds.
#include "commands.h"
#include "common.h"
#include "pack.h"
#include "qvx_fs_open.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace qpk;

namespace {

const CommandSyntax kSyntax = {
    "create [-q] [--no-follow] PKG DIR",
    "Packs the directory DIR, with every file and directory below it, into a\n"
    "new package PKG; names and contents are kept byte for byte, empty files\n"
    "and empty directories included. A package holds no links: a symbolic\n"
    "link is packed as the file or directory it leads to; links that lead\n"
    "round in a loop stop the run, links to nothing and special files are\n"
    "skipped with a warning; a name longer than 254 bytes stops the run.\n"
    "PKG is written under a temporary name beside it and takes its name only\n"
    "when complete: an existing PKG is replaced then, and a failed or\n"
    "interrupted run leaves it as it was.\n"
    "\n"
    "  -q            print nothing on success\n"
    "  --no-follow   skip symbolic links below DIR (with a warning)\n",
    "q", {"no-follow"}, 2, 2};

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

struct Temporary {
    ~Temporary()
    {
        remove_temporary();
        g_temp_file[0] = g_temp_dir[0] = 0;
    }
};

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

int cmd_create(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    const std::string &target = args.operands[0];
    const std::string &source = args.operands[1];

    struct stat source_st;
    if (::stat(source.c_str(), &source_st) != 0) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        return kExitFail;
    }
    if (!S_ISDIR(source_st.st_mode)) {
        error("%s: not a directory", source.c_str());
        return kExitFail;
    }
    struct stat target_st;
    bool target_exists = ::stat(target.c_str(), &target_st) == 0;
    if (target_exists && S_ISDIR(target_st.st_mode)) {
        error("%s: is a directory", target.c_str());
        return kExitFail;
    }

    std::filesystem::path target_path(target);
    std::string parent = target_path.parent_path().string();
    std::string base = target_path.filename().string();
    if (base.empty()) {
        error("%s: names no file", target.c_str());
        return kExitFail;
    }
    const std::string folder = parent.empty() ? std::string(".") : parent;
    remove_leftovers(folder);
    std::string pattern = folder + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (pattern.size() + base.size() + 2 > sizeof g_temp_file) {
        error("%s: path too long", target.c_str());
        return kExitFail;
    }
    std::strcpy(g_temp_dir, pattern.c_str());
    Temporary cleanup;
    if (!::mkdtemp(g_temp_dir)) {
        error("cannot make a temporary directory beside %s: %s", target.c_str(), std::strerror(errno));
        g_temp_dir[0] = 0;
        return kExitFail;
    }
    // Held until the process ends: while it is, no other create takes the
    // directory for a leftover.
    int temp_lock = ::open(g_temp_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp_lock < 0 || ::flock(temp_lock, LOCK_EX | LOCK_NB) != 0) {
        error("cannot lock the temporary directory %s: %s", g_temp_dir, std::strerror(errno));
        return kExitFail;
    }
    std::string temp_file = std::string(g_temp_dir) + "/" + base;
    std::memcpy(g_temp_file, temp_file.c_str(), temp_file.size() + 1); // fits: checked above
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        struct sigaction old{};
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
    qvx::fs::OpenResult why = qvx::fs::OpenResult::kFailed;
    Package package(qvx::fs::open_package(g_temp_file, mode, &why));
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!package) {
        error("%s: cannot lay down a new package: %s", g_temp_file,
              why == qvx::fs::OpenResult::kFailed ? describe_code(qvx_fs_last_error()) : qvx::fs::open_result_text(why));
        return kExitFail;
    }
    Packer packer(package.get(), false, !args.has("no-follow"));
    struct stat temp_st;
    if (::stat(g_temp_dir, &temp_st) == 0)
        packer.skip_inode(temp_st.st_dev, temp_st.st_ino); // when PKG lies inside DIR
    if (target_exists)
        packer.skip_inode(target_st.st_dev, target_st.st_ino);
    bool packed = packer.pack(source, "/");
    package.reset(); // closing writes out what is still buffered
    if (!packed) {
        error("%s: not created", target.c_str());
        return kExitFail;
    }
    if (::rename(g_temp_file, target.c_str()) != 0) {
        error("%s: %s", target.c_str(), std::strerror(errno));
        return kExitFail;
    }
    g_temp_file[0] = 0;
    const PackTotals &t = packer.totals();
    if (!args.has('q'))
        std::printf("%s: %ld files, %ld directories, %lld bytes%s\n", target.c_str(), t.files, t.directories,
                    t.bytes, t.skipped ? (", " + std::to_string(t.skipped) + " skipped").c_str() : "");
    return kExitOk;
}
