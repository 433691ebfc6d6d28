/*
 * Copies files and directory trees from the file system into an open package
 * (qpk create, qpk add). The definitions of pack.h.
 */
#include "pack.h"

#include "change.h"

#include "format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qpk {

namespace fs = qvx::fs;

namespace {

// Closes the descriptor at the end of its scope unless fd was set to -1, which is how pack hands a
// directory's descriptor over to pack_directory.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Deleter for the unique_ptr; closedir also closes the descriptor that fdopendir took over.
struct DirCloser {
    void operator()(DIR *d) const { ::closedir(d); }
};

enum class Kind { kFile, kDirectory, kOther };

// Filled from readdir before the sort; ino is d_ino, which together with the directory's device
// matches skipped inodes without a stat per entry.
struct SourceEntry {
    std::string name;
    ino_t ino;
    unsigned char type; // d_type, DT_UNKNOWN when the file system does not say
};

} // namespace

// Every --follow-outside value is appended, so the option can repeat; --max-files and --max-bytes
// replace the limits only when given, and must be a whole positive decimal number with nothing
// after it: "0", "-5", "10k" and a number too large for long long (ERANGE) each fail with a
// message.
bool read_pack_limits(const Arguments &args, PackLimits &limits)
{
    for (const auto &[name, value] : args.values)
        if (name == "follow-outside")
            limits.follow_outside.push_back(value);
    const auto number = [](const std::string *text, long long &out, const char *name) {
        if (!text)
            return true;
        char *end = nullptr;
        errno = 0;
        const long long n = std::strtoll(text->c_str(), &end, 10);
        if (errno || end == text->c_str() || *end || n <= 0) {
            error("--%s %s: not a positive number", name, text->c_str());
            return false;
        }
        out = n;
        return true;
    };
    long long files = limits.max_entries;
    if (!number(args.value("max-files"), files, "max-files") ||
        !number(args.value("max-bytes"), limits.max_bytes, "max-bytes"))
        return false;
    // max_entries is a long: where long is 32 bits, "--max-files 5000000000" becomes 2147483647
    // here instead of wrapping.
    limits.max_entries = static_cast<long>(std::min<long long>(files, LONG_MAX));
    return true;
}

namespace {

/* `path` resolved, or empty when it cannot be. */
std::string real_path_of(const std::string &path)
{
    // realpath with a null buffer allocates the result, freed once copied; any failure, such as a
    // link to nothing, gives the empty string.
    char *real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

// A prefix test by whole components: "/usr/share" is under "/usr" but "/usrx" is not, since the
// byte after the prefix must be '/'; an empty dir holds nothing, so an unresolved root admits no
// link, and "/" holds every path.
bool is_under(const std::string &path, const std::string &dir)
{
    if (dir.empty())
        return false;
    if (dir == "/")
        return true;
    return path == dir ||
        (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

} // namespace

// Each --follow-outside folder is resolved once here; one that cannot be resolved is dropped
// without a message, so links into it are refused later. buffer_ is kChunk bytes, reused for every
// file read.
Packer::Packer(qvx_fs_package package, bool replace, bool follow_links, PackLimits limits)
    : package_(package), replace_(replace), follow_links_(follow_links), limits_(std::move(limits)), buffer_(kChunk)
{
    for (const std::string &dir : limits_.follow_outside)
        if (std::string real = real_path_of(dir); !real.empty())
            outside_real_.push_back(real);
}

// leads_to is set even when the link is refused, so the caller can tell a refused link (non-empty)
// from one that cannot be resolved (empty).
bool Packer::link_allowed(const std::string &from, std::string &leads_to) const
{
    leads_to = real_path_of(from);
    if (leads_to.empty())
        return false;
    // These four are refused first, even when they lie under the tree or under a --follow-outside
    // folder.
    for (const char *never : {"/proc", "/sys", "/dev", "/etc"})
        if (is_under(leads_to, never))
            return false;
    if (is_under(leads_to, root_real_))
        return true;
    for (const std::string &dir : outside_real_)
        if (is_under(leads_to, dir))
            return true;
    return false;
}

// Every call counts one entry toward max_entries, including a folder reached again through another
// link; bytes are counted once per device and inode, so a file reached by three links adds its
// size once. Directories pass null and add no bytes.
bool Packer::count_entry(const struct stat *file)
{
    if (++entries_ > limits_.max_entries) {
        error("more than %ld files and folders to pack: stopped (\"--max-files N\" raises the limit; links "
              "that lead to the same folders many times over multiply a tree)",
              limits_.max_entries);
        return false;
    }
    if (file && real_files_.emplace(file->st_dev, file->st_ino).second) {
        real_bytes_ += file->st_size;
        if (real_bytes_ > limits_.max_bytes) {
            error("more than %lld bytes to pack: stopped (\"--max-bytes N\" raises the limit)", limits_.max_bytes);
            return false;
        }
    }
    return true;
}

// Inodes left out of the walk, such as the package being written; skipped searches the list one
// entry at a time.
void Packer::skip_inode(dev_t dev, ino_t ino) { skip_.emplace_back(dev, ino); }

bool Packer::skipped(dev_t dev, ino_t ino) const
{
    return std::find(skip_.begin(), skip_.end(), std::make_pair(dev, ino)) != skip_.end();
}

// Opened with O_NONBLOCK so that naming a FIFO cannot hang the open; fstat then rejects anything
// neither a regular file nor a directory.
bool Packer::pack(const std::string &source, const std::string &target)
{
    // The file named on the command line is followed when it is a link,
    // whether or not links below it are.
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        return false;
    }
    FdCloser guard{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        return false;
    }
    // The named file itself may be one of the inodes to leave out, not only entries below it.
    if (skipped(st.st_dev, st.st_ino)) {
        error("%s: is the package being written", source.c_str());
        return false;
    }
    // Set before the walk: links anywhere below are judged against this tree.
    root_real_ = real_path_of(source);
    if (S_ISDIR(st.st_mode)) {
        guard.fd = -1; // pack_directory takes the descriptor over
        return pack_directory(fd, source, target);
    }
    if (S_ISREG(st.st_mode))
        return pack_file(fd, source, target);
    error("%s: not a regular file or directory", source.c_str());
    return false;
}

// Owns dirfd: closed by the DIR on every path once fdopendir succeeds, and by hand when it fails.
bool Packer::pack_directory(int dirfd, const std::string &source, const std::string &target)
{
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dirfd));
    if (!dir) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        ::close(dirfd);
        return false;
    }
    int fd = ::dirfd(dir.get());
    struct stat dir_st;
    if (::fstat(fd, &dir_st) != 0) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        return false;
    }
    // Only the folders on the current path are compared, so one folder reached twice through
    // sibling links is packed twice rather than taken for a loop; max_entries bounds such repeats.
    for (const Ancestor &a : ancestors_) {
        if (a.dev == dir_st.st_dev && a.ino == dir_st.st_ino) {
            error("%s: leads back to %s, which holds it: a loop, which a package cannot hold "
                  "(\"--no-follow\" leaves links out)",
                  source.c_str(), a.source.c_str());
            return false;
        }
    }
    // The directory counts as one entry before its contents do.
    if (!count_entry(nullptr) || !make_directory(target))
        return false;
    // Leave pops this ancestor on every return from here on, error or not.
    ancestors_.push_back({dir_st.st_dev, dir_st.st_ino, source});
    struct Leave {
        std::vector<Ancestor> &stack;
        ~Leave() { stack.pop_back(); }
    } leave{ancestors_};

    std::vector<SourceEntry> entries;
    // readdir returns null both at the end and on an error, so errno is cleared first to tell them
    // apart; all names are read before anything is packed.
    errno = 0;
    while (const dirent *e = ::readdir(dir.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        entries.push_back({e->d_name, e->d_ino, e->d_type});
    }
    if (errno != 0) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        return false;
    }
    // Byte order of the names: the same tree always packs the same way.
    std::sort(entries.begin(), entries.end(),
              [](const SourceEntry &a, const SourceEntry &b) { return a.name < b.name; });

    for (const SourceEntry &e : entries) {
        std::string from = source + "/" + e.name;
        // A bad name stops the whole pack rather than skipping the entry.
        if (e.name.size() > static_cast<size_t>(fs::kMaxName)) {
            error("%s: name of %zu bytes is too long for a package (at most %d bytes)", from.c_str(), e.name.size(),
                  fs::kMaxName);
            return false;
        }
        if (e.name.find('\\') != std::string::npos) {
            error("%s: a name in a package cannot hold \"\\\" (it separates path components)", from.c_str());
            return false;
        }
        unsigned char type = e.type;
        // Where d_type does not say (DT_UNKNOWN) an fstatat without following is done, so a link
        // is still seen as a link.
        if (type != DT_REG && type != DT_DIR && type != DT_LNK) {
            struct stat st;
            if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                error("%s: %s", from.c_str(), std::strerror(errno));
                return false;
            }
            type = S_ISREG(st.st_mode) ? DT_REG
                : S_ISDIR(st.st_mode)  ? DT_DIR
                : S_ISLNK(st.st_mode)  ? DT_LNK
                                       : DT_UNKNOWN;
        }
        // Entries to skip are known by device and inode number: for a plain
        // entry the directory's device and the number readdir gave, so no
        // entry needs a stat of its own; for a link those of what it leads to.
        dev_t dev = dir_st.st_dev;
        ino_t ino = e.ino;
        bool through_link = type == DT_LNK;
        if (through_link) {
            if (!follow_links_) {
                warning("%s: symbolic link skipped", from.c_str());
                ++totals_.skipped;
                continue;
            }
            std::string leads_to;
            // A refused link with a known target is skipped with a warning; one that cannot be
            // resolved falls through to the fstatat below, which names it a link to nothing
            // (ENOENT) or a loop (ELOOP).
            if (!link_allowed(from, leads_to) && !leads_to.empty()) {
                warning("%s: symbolic link to %s, outside the tree, skipped (\"--follow-outside DIR\" allows a "
                        "folder; never /proc, /sys, /dev or /etc)",
                        from.c_str(), leads_to.c_str());
                ++totals_.links_outside;
                ++totals_.skipped;
                continue;
            }
            struct stat st;
            // Flags 0 follows the link to its end, through any further links.
            if (::fstatat(fd, e.name.c_str(), &st, 0) != 0) {
                if (errno == ENOENT) {
                    warning("%s: symbolic link to nothing skipped", from.c_str());
                    ++totals_.skipped;
                    continue;
                }
                error("%s: %s", from.c_str(),
                      errno == ELOOP ? "symbolic links that lead round in a loop" : std::strerror(errno));
                return false;
            }
            // A link to a special file becomes DT_UNKNOWN and is skipped below, with a link's
            // device and inode being those of its target.
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            dev = st.st_dev;
            ino = st.st_ino;
        }
        if (type == DT_UNKNOWN) {
            warning("%s: special file skipped", from.c_str());
            ++totals_.skipped;
            continue;
        }
        if (!skip_.empty() && skipped(dev, ino))
            continue;
        // A failure anywhere below stops the walk of every folder above it.
        if (!pack_entry(fd, e.name, type, through_link, from, child_path(target, e.name)))
            return false;
    }
    return true;
}

// O_NOFOLLOW makes a plain entry that became a link after readdir fail to open instead of being
// followed; O_DIRECTORY makes a folder that became a file fail; O_NONBLOCK keeps a file that
// became a FIFO from hanging.
bool Packer::pack_entry(int dirfd, const std::string &name, unsigned char type, bool through_link,
                        const std::string &from, const std::string &to)
{
    int flags = O_RDONLY | O_CLOEXEC | (through_link ? 0 : O_NOFOLLOW) | (type == DT_DIR ? O_DIRECTORY : O_NONBLOCK);
    int child = ::openat(dirfd, name.c_str(), flags);
    if (child < 0) {
        error("%s: %s", from.c_str(), std::strerror(errno));
        return false;
    }
    if (type == DT_DIR)
        return pack_directory(child, from, to); // takes the descriptor over
    FdCloser guard{child};
    struct stat st;
    // What a link leads to may have changed since it was looked at.
    if (through_link && (::fstat(child, &st) != 0 || !S_ISREG(st.st_mode))) {
        error("%s: changed while being packed", from.c_str());
        return false;
    }
    return pack_file(child, from, to);
}

// "/" exists in every package. With replace_, an existing directory is used as it is and an
// existing file is an error; without it, "exists" fails like any other error. out_of_room_ keeps
// whether the failure was lack of space.
bool Packer::make_directory(const std::string &target)
{
    if (target == "/")
        return true;
    File dir(qvx_fs_mkdir(package_, target.c_str()));
    if (!dir) {
        int code = qvx_fs_last_error();
        if (code == QVX_FS_E_EXISTS && replace_) {
            File existing(qvx_fs_file_open(package_, target.c_str()));
            if (existing && stat_of(existing.get()).directory)
                return true;
            error("%s: exists in the package and is not a directory", printable(target).c_str());
            return false;
        }
        out_of_room_ = qpk::out_of_room(package_, code);
        error("%s: %s", printable(target).c_str(), write_failure(package_, code).c_str());
        return false;
    }
    ++totals_.directories;
    return true;
}

// With replace_, an existing file is removed and made anew; an existing directory is an error.
// Null is returned after a message on any failure.
File Packer::make_file(const std::string &target)
{
    File file(qvx_fs_mkfil(package_, target.c_str()));
    if (!file && qvx_fs_last_error() == QVX_FS_E_EXISTS && replace_) {
        // A file has no way to shrink: replacing it means removing it first.
        File existing(qvx_fs_file_open(package_, target.c_str()));
        if (existing && stat_of(existing.get()).directory) {
            error("%s: exists in the package and is a directory", printable(target).c_str());
            return nullptr;
        }
        // The open handle is closed before the file is removed.
        existing.reset();
        if (qvx_fs_rmfil(package_, target.c_str()) != 0) {
            error("%s: exists and could not be replaced: %s", printable(target).c_str(),
                  write_failure(package_, qvx_fs_last_error()).c_str());
            return nullptr;
        }
        file.reset(qvx_fs_mkfil(package_, target.c_str()));
    }
    if (!file) {
        out_of_room_ = qpk::out_of_room(package_, qvx_fs_last_error());
        error("%s: %s", printable(target).c_str(), write_failure(package_, qvx_fs_last_error()).c_str());
    }
    return file;
}

bool Packer::pack_file(int fd, const std::string &source, const std::string &target)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        return false;
    }
    // The size of the file under way is kept before any failure can occur.
    failed_file_bytes_ = static_cast<long long>(st.st_size);
    if (!count_entry(&st))
        return false;
    File file = make_file(target);
    if (!file)
        return false;
    ++totals_.files;
    // first_bytes_ keeps only the first read, at most kChunk bytes; an empty file hands the hook
    // no bytes.
    first_bytes_.clear();
    long long written = 0;
    for (;;) {
        ssize_t got = ::read(fd, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error("%s: %s", source.c_str(), std::strerror(errno));
            return false;
        }
        // The hook runs only once the whole file is copied, never after a failed read or write.
        if (got == 0) {
            if (file_hook_)
                file_hook_(target, first_bytes_);
            return true;
        }
        if (file_hook_ && written == 0)
            first_bytes_.assign(buffer_.data(), static_cast<size_t>(got));
        // The total is checked before each write, since a package file holds at most INT32_MAX
        // bytes and qvx_fs_file_write takes an int count.
        if (written + got > INT32_MAX) {
            error("%s: too large for a package (a file holds at most %d bytes)", source.c_str(), INT32_MAX);
            return false;
        }
        int put = qvx_fs_file_write(file.get(), buffer_.data(), static_cast<int>(got));
        // A short write counts as a failure; the partly written file stays in the package.
        if (put != got) {
            out_of_room_ = qpk::out_of_room(package_, qvx_fs_last_error());
            error("%s: %s", printable(target).c_str(), write_failure(package_, qvx_fs_last_error()).c_str());
            return false;
        }
        written += got;
        totals_.bytes += got;
    }
}

// Makes every missing directory of `path`; false with a message when a
// component is a file or cannot be made.
bool make_directories(qvx_fs_package package, const std::string &path)
{
    // Walks the components of normal_path from index 1, past the leading '/': "/a/b" makes "/a",
    // then "/a/b"; an existing directory is passed over and an existing file is an error. "/"
    // makes nothing, and nothing here adds to any Packer totals.
    std::string sofar;
    std::string normal = normal_path(path);
    size_t i = 1;
    while (i < normal.size()) {
        size_t end = normal.find('/', i);
        if (end == std::string::npos)
            end = normal.size();
        std::string name = normal.substr(i, end - i);
        sofar += "/" + name;
        i = end + 1;
        if (!valid_name(name)) {
            error("%s: \"%s\" cannot be a directory name", printable(path).c_str(), printable(name).c_str());
            return false;
        }
        File dir(qvx_fs_file_open(package, sofar.c_str()));
        if (dir) {
            if (!stat_of(dir.get()).directory) {
                error("%s: is a file in the package, not a directory", printable(sofar).c_str());
                return false;
            }
            continue;
        }
        dir.reset(qvx_fs_mkdir(package, sofar.c_str()));
        if (!dir) {
            error("%s: %s", printable(sofar).c_str(), write_failure(package, qvx_fs_last_error()).c_str());
            return false;
        }
    }
    return true;
}

} // namespace qpk
