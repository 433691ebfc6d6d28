/*
 * pack.h - copies files and directory trees from the file system into an
 * open package (qpk create, qpk add).
 */
#ifndef QVX_TOOLS_QPK_PACK_H
#define QVX_TOOLS_QPK_PACK_H

#include "common.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace qpk {

struct PackTotals {
    long files = 0;
    long directories = 0;
    long long bytes = 0;
    long skipped = 0;
    long links_outside = 0; /* links skipped because they lead out of the tree */
};

/* What one run packs at most, and where its symbolic links may lead. */
struct PackLimits {
    /* Folders outside the tree that links may lead into (besides the tree
     * itself); /usr/share by default, for Debian's documentation trees,
     * whose files link to /usr/share/javascript and the like. Never /proc,
     * /sys, /dev or /etc, whatever is named here. */
    std::vector<std::string> follow_outside = {"/usr/share"};
    /* Entries (files and folders) packed, and bytes of distinct real files
     * (each (device, inode) counted once). */
    long max_entries = 250000;
    long long max_bytes = 16LL << 30;
};

/* Adds the options --follow-outside DIR (repeatable), --max-files N and
 * --max-bytes N of `args` to `limits`; false with a message for a bad value. */
bool read_pack_limits(const Arguments &args, PackLimits &limits);

/* The help text of those options, and their names. */
#define QPK_PACK_LIMITS_HELP                                                                                           \
    "  --follow-outside DIR  links may also lead into DIR (besides the tree and\n"                                     \
    "                 /usr/share); never into /proc, /sys, /dev or /etc\n"                                             \
    "  --max-files N  pack at most N files and folders (default 250000)\n"                                             \
    "  --max-bytes N  pack at most N bytes, each real file counted once (default 16 GiB)\n"

class Packer {
public:
    /* `replace`: an existing file in the package is replaced, an existing
     * directory is merged into (qpk add); otherwise every name must be new.
     * `follow_links`: a symbolic link below the source is packed as the file
     * or directory it leads to (a package holds no links); otherwise it is
     * skipped with a warning. */
    Packer(qvx_fs_package package, bool replace, bool follow_links = true, PackLimits limits = {});

    /* Entries to leave out of the tree being packed (the package being
     * written, when it lies inside the tree). */
    void skip_inode(dev_t dev, ino_t ino);

    /* Packs the file or directory `source` as `target` (a full path in the
     * package; its parent must exist). Prints what fails; false on the first
     * failure, with what was done so far left in the package. */
    bool pack(const std::string &source, const std::string &target);

    const PackTotals &totals() const { return totals_; }

    /* After a failed pack: whether it failed for want of room in the
     * package, and the size of the file it was writing then (0 for a
     * directory). */
    bool out_of_room() const { return out_of_room_; }
    long long failed_file_bytes() const { return failed_file_bytes_; }

    /* Called for every file packed, once it is written whole, with its path
     * in the package and its first bytes (up to 1 MiB; all of a smaller
     * file). */
    using FileHook = std::function<void(const std::string &target, std::string_view first_bytes)>;
    void on_file(FileHook hook) { file_hook_ = std::move(hook); }

private:
    bool pack_directory(int dirfd, const std::string &source, const std::string &target);
    bool pack_entry(int dirfd, const std::string &name, unsigned char type, bool through_link, const std::string &from,
                    const std::string &to);
    bool pack_file(int fd, const std::string &source, const std::string &target);
    bool make_directory(const std::string &target);
    File make_file(const std::string &target);
    bool skipped(dev_t dev, ino_t ino) const;
    /* Whether the link `from` (open below `dirfd` as `name`) may be
     * followed: what it leads to lies in the tree or in an allowed folder. */
    bool link_allowed(const std::string &from, std::string &leads_to) const;
    /* Counts one more entry (and the bytes of a real file met for the
     * first time); false with a message when a limit is passed. */
    bool count_entry(const struct stat *file);

    qvx_fs_package package_;
    bool replace_;
    bool follow_links_;
    PackLimits limits_;
    std::string root_real_;                        /* the tree, all links resolved */
    std::vector<std::string> outside_real_;        /* the allowed folders, resolved */
    std::set<std::pair<dev_t, ino_t>> real_files_; /* counted once each */
    long entries_ = 0;
    long long real_bytes_ = 0;
    std::vector<std::pair<dev_t, ino_t>> skip_;
    /* The directories from the source down to the one being packed: a
     * directory met again below itself (through a link or a bind mount)
     * would make the tree endless. */
    struct Ancestor {
        dev_t dev;
        ino_t ino;
        std::string source;
    };
    std::vector<Ancestor> ancestors_;
    std::vector<char> buffer_;
    std::string first_bytes_;
    FileHook file_hook_;
    PackTotals totals_;
    bool out_of_room_ = false;
    long long failed_file_bytes_ = 0;
};

/* Makes every missing directory of the package path `path`; false with a
 * message when a component is a file or cannot be made. */
bool make_directories(qvx_fs_package package, const std::string &path);

} // namespace qpk

#endif
