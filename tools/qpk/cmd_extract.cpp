// qpk extract PKG DIR: unpacks a whole package into a directory.
#include "commands.h"
#include "common.h"

#include <qvx_fs_walk.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace qpk;

namespace {

const CommandSyntax kSyntax = {"extract [-q] PKG DIR [PATH]",
                               "Writes every file and directory of the package PKG (or of its directory\n"
                               "PATH) into the directory DIR, which is made when missing. Each file is\n"
                               "written under a temporary name beside it and then takes its name, so an\n"
                               "existing file (or link) of that name is replaced whole, never written\n"
                               "through; a directory of DIR that is a symbolic link is refused. Nothing\n"
                               "is written outside DIR, and no link is made. Entries whose names could\n"
                               "leave DIR (\".\", \"..\", names holding \"/\") are skipped.\n"
                               "\n"
                               "  -q   print nothing on success\n",
                               "q",
                               {},
                               2,
                               3};

// A recursion limit: a damaged package whose directories nest without end is cut off here rather
// than exhausting the stack.
constexpr int kMaxDepth = 256;

// Owns one descriptor and closes it when destroyed; copying is deleted so it is never closed
// twice, and -1 means nothing to close.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) { }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// State shared across the recursive walk: the running totals, the failed flag that sets the exit
// status, the temporary-name counter and the set of directories already entered.
struct Extractor {
    qvx_fs_package package;
    // One kChunk-sized buffer is reused for every file copied.
    std::vector<char> buffer = std::vector<char>(kChunk);
    long files = 0;
    long directories = 0;
    long long bytes = 0;
    bool failed = false;
    unsigned serial = 0; // of the temporary names
    qvx::fs::VisitedDirectories visited{};

    // Copies the package file `file` to `name` in the directory `dirfd`: into
    // a new file beside it, renamed to `name` when complete. An existing
    // `name` is replaced as a directory entry, so a link there (symbolic or
    // hard) never carries the bytes to a file outside DIR, and a failed copy
    // leaves what was there.
    bool extract_file(qvx_fs_file file, int dirfd, const std::string &name, const std::string &shown)
    {
        std::string temp;
        int fd = -1;
        // The name joins the process id and a rising serial; O_EXCL never reuses an existing name
        // and O_NOFOLLOW refuses a link there; only EEXIST leads to another try, at most 100,
        // while any other error ends the loop at once.
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            temp = ".qpk-extract-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
            fd = ::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            error("%s: %s", shown.c_str(), std::strerror(errno));
            return false;
        }
        // Only the first error is kept, so a later close or rename error does not hide the cause.
        int failure = 0; // errno of the first step that failed
        // The loop stops on the first read that returns zero or less; bytes grows only after a
        // chunk has been fully written.
        for (int got; (got = qvx_fs_file_read(file, buffer.data(), kChunk)) > 0; bytes += got) {
            if (!write_all(fd, buffer.data(), static_cast<size_t>(got))) {
                failure = errno;
                break;
            }
        }
        // Close can report a delayed write error, so it counts as a failure unless an earlier one
        // was already recorded.
        if (::close(fd) != 0 && failure == 0)
            failure = errno;
        // The rename happens only after a complete copy, and it replaces any existing name as a
        // directory entry instead of writing through it.
        if (failure == 0 && ::renameat(dirfd, temp.c_str(), dirfd, name.c_str()) != 0)
            failure = errno;
        // On any failure the temporary file is removed, so neither a half copy nor a stray name is
        // left in DIR.
        if (failure != 0) {
            error("%s: %s", shown.c_str(), std::strerror(failure));
            ::unlinkat(dirfd, temp.c_str(), 0);
            return false;
        }
        ++files;
        return true;
    }

    // Opens (making it when missing) the directory `name` in `dirfd`,
    // refusing anything that is not a real directory.
    int open_directory(int dirfd, const std::string &name, const std::string &shown)
    {
        // EEXIST is accepted so an existing directory is reused; whether what exists is really a
        // directory is settled by the openat that follows.
        if (::mkdirat(dirfd, name.c_str(), 0777) != 0 && errno != EEXIST) {
            error("%s: %s", shown.c_str(), std::strerror(errno));
            return -1;
        }
        int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        // errno is saved because fstatat may overwrite it; fstatat only tells a symbolic link
        // apart to give a clearer message.
        const int failure = errno;
        struct stat st;
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            error("%s: refusing to write through the symbolic link there (a directory of DIR may not be a link)",
                  shown.c_str());
        else if (failure == ENOTDIR)
            error("%s: a file that is not a directory is in the way", shown.c_str());
        else
            error("%s: %s", shown.c_str(), std::strerror(failure));
        return -1;
    }

    void extract_tree(qvx_fs_file dir, const std::string &path, int dirfd, const std::string &shown, int depth)
    {
        for (const std::string &name : list_directory(dir)) {
            std::string child = child_path(path, name);
            std::string child_shown = shown + "/" + printable(name);
            // The name is checked before child is used, so ".", ".." or a name holding "/" never
            // reaches openat or mkdirat.
            if (!valid_name(name)) {
                warning("%s: entry \"%s\" has an unsafe or invalid name; skipped", printable(path).c_str(),
                        printable(name).c_str());
                failed = true;
                continue;
            }
            File file(qvx_fs_file_open(package, child.c_str()));
            if (!file) {
                warning("%s: listed but cannot be opened; skipped", printable(child).c_str());
                failed = true;
                continue;
            }
            // Anything that is not a directory is copied as a file; a failed copy marks the run
            // failed but the other entries are still extracted.
            if (!stat_of(file.get()).directory) {
                failed |= !extract_file(file.get(), dirfd, name, child_shown);
                continue;
            }
            // depth counts levels below the top; at 256 the directory is skipped with a warning,
            // and its entries are not extracted.
            if (depth >= kMaxDepth) {
                warning("%s: deeper than %d levels; skipped", printable(child).c_str(), kMaxDepth);
                failed = true;
                continue;
            }
            // enter returns false for a directory already extracted, which stops a loop or a
            // second name from being written twice.
            if (!visited.enter(file.get())) {
                warning("%s: a directory extracted already (the package is damaged: a loop or a second name); "
                        "skipped",
                        printable(child).c_str());
                failed = true;
                continue;
            }
            // The subdirectory's descriptor stays open through the recursive call and is closed
            // when sub goes out of scope after it.
            Fd sub(open_directory(dirfd, name, child_shown));
            if (sub.fd < 0) {
                failed = true;
                continue;
            }
            ++directories;
            extract_tree(file.get(), child, sub.fd, child_shown, depth + 1);
        }
    }
};

} // namespace

int cmd_extract(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    const std::string &target = args.operands[1];
    Package package = open_existing(args.operands[0], Access::kRead);
    if (!package)
        return kExitFail;
    // PATH defaults to the package root and is normalised before it is opened.
    std::string path = normal_path(args.operands.size() > 2 ? args.operands[2] : "/");
    File top = open_in_package(package.get(), path);
    if (!top)
        return kExitFail;
    // Only package is given; every other member starts at its default.
    Extractor x{package.get()};
    // DIR itself may be a symbolic link to a directory; nothing below it may.
    std::error_code ec;
    // Errors here are ignored; the open below reports them.
    std::filesystem::create_directories(target, ec);
    Fd dirfd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.fd < 0) {
        error("%s: %s", target.c_str(), std::strerror(errno));
        return kExitFail;
    }
    if (stat_of(top.get()).directory) {
        // The top directory is marked first, so a loop leading back to it is caught.
        x.visited.enter(top.get());
        x.extract_tree(top.get(), path, dirfd.fd, target, 0);
    } else {
        // A single file keeps only the part after the last "/": "/docs/a.txt" gives "a.txt".
        std::string name = path.substr(path.rfind('/') + 1);
        x.failed = !x.extract_file(top.get(), dirfd.fd, name, target + "/" + printable(name));
    }
    if (!args.has('q'))
        std::printf("%s: %ld files, %ld directories, %lld bytes\n", target.c_str(), x.files, x.directories, x.bytes);
    // A skipped or failed entry makes the exit status 1 even though the rest was extracted.
    return x.failed ? kExitFail : kExitOk;
}
