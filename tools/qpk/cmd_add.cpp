// qpk add PKG SRC [INSIDE]: adds a file or a directory tree to a package.
#include "commands.h"
#include "change.h"
#include "common.h"
#include "fit_layout.h"
#include "pack.h"
#include "package_image.h"
#include "qvx_fs_transaction.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

using namespace qpk;

namespace {

// The two numbers bound the operands. PKG and SRC are required, and INSIDE is the optional third,
// which cmd_add reads as operands[2].
const CommandSyntax kSyntax = {
    "add [-q] [--sync] [--no-follow] [--follow-outside DIR] [--max-files N] [--max-bytes N] PKG SRC [INSIDE]",
    "Adds the file or directory SRC (with everything below it) to the package\n"
    "PKG, under its own name inside the package directory INSIDE (default\n"
    "\"/\"). Missing directories on the way to INSIDE are made. A file that\n"
    "exists in the package is replaced; a directory that exists is merged\n"
    "into. PKG must exist (qpk create makes a new one). Symbolic links are\n"
    "packed as what they lead to, as \"qpk create\" does. The whole addition\n"
    "is one change: when it fails or is killed, PKG is left as it was. A\n"
    "damaged PKG is refused.\n"
    "\n"
    "  -q            print nothing on success\n"
    "  --sync        flush the change to the disk before saying it is done, so\n"
    "                that it survives a power loss whole or not at all (slower)\n"
    "  --no-follow   skip symbolic links below SRC (with a warning)\n"
    "Links are followed only into SRC itself, /usr/share and the folders\n"
    "named with --follow-outside; others are skipped with a warning.\n" QPK_PACK_LIMITS_HELP,
    "q",
    {"sync", "no-follow"},
    2,
    3,
    {"follow-outside", "max-files", "max-bytes"}};

/* After an add that found no room: why, and the way out. A package is laid
 * down with room for its content and some more; it never grows its
 * inode or block count. */
void explain_full(const std::string &pkg, long long file_bytes)
{
    // Opens a separate image of the package only to read its counts. If that open fails, no
    // explanation is printed.
    std::string why;
    std::unique_ptr<PackageImage> image = PackageImage::open(pkg, why);
    if (!image)
        return;
    const fs::Layout &l = image->layout();
    const int64_t free_inodes = l.c - image->marked_inodes();
    const int64_t free_blocks = l.d - image->marked_blocks();
    // The failure is blamed on the file's size only when the file holds more bytes than one block
    // map can name while a free inode and enough free blocks remain; otherwise the package is
    // reported full.
    if (file_bytes > l.max_file_blocks() * l.bs && free_inodes > 0 &&
        free_blocks >= blocks_for(file_bytes, static_cast<int32_t>(l.bs)))
        error("%s: a file of %lld bytes is larger than a package of %" PRId64
              "-byte blocks holds: re-create the package (qpk create or qpk import) with the file in it",
              pkg.c_str(), file_bytes, l.bs);
    else
        error("%s: package full (%" PRId64 " of %" PRId64 " inodes and %" PRId64 " of %" PRId64
              " blocks in use), nothing added: re-create it (qpk create or qpk import fit a new package to its "
              "content)",
              pkg.c_str(), l.c - free_inodes, l.c, l.d - free_blocks, l.d);
}

} // namespace

int cmd_add(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    const std::string &pkg = args.operands[0];
    const std::string &source = args.operands[1];
    std::string inside = normal_path(args.operands.size() > 2 ? args.operands[2] : "/");

    struct stat st;
    // stat follows symbolic links, so a SRC that is a link must lead to something that exists.
    if (::stat(source.c_str(), &st) != 0) {
        std::perror(("qpk add: " + source).c_str());
        return kExitFail;
    }
    // A trailing slash leaves an empty filename, so the parent is taken instead. For example, "."
    // becomes "/cwd/", and then "/cwd", whose name "cwd" is used.
    std::filesystem::path abs = std::filesystem::absolute(source).lexically_normal();
    if (!abs.has_filename())
        abs = abs.parent_path();
    std::string name = abs.filename().string();
    if (name.size() > 254) {
        error("%s: name of %zu bytes is too long for a package (at most 254 bytes)", source.c_str(), name.size());
        return kExitFail;
    }
    if (!valid_name(name)) {
        error("%s: cannot name an entry of the package", source.c_str());
        return kExitFail;
    }

    // The package is opened and its structure checked before the transaction begins, so a damaged
    // package is refused before anything is written.
    Package package = open_existing(pkg, Access::kUpdate);
    if (!package || !structure_allows_change(pkg))
        return kExitFail;
    // Every return below that comes before commit leaves this transaction uncommitted. As change.h
    // describes, a failed run leaves PKG as it was, including the directories made for INSIDE.
    qvx::fs::TransactionScope change(package.get(), args.has("sync"));
    if (!make_directories(package.get(), inside))
        return kExitFail;
    // A bad limit returns the usage status only after make_directories, but nothing has been
    // committed at that point.
    PackLimits limits;
    if (!read_pack_limits(args, limits))
        return kExitUsage;
    Packer packer(package.get(), true, !args.has("no-follow"), limits);
    struct stat pkg_st;
    // Skipping the package's own file keeps it from being packed into itself when it lies inside
    // SRC.
    if (::stat(pkg.c_str(), &pkg_st) == 0)
        packer.skip_inode(pkg_st.st_dev, pkg_st.st_ino); // the package itself, when it lies inside SRC
    if (!packer.pack(source, child_path(inside, name))) {
        // Only a failure for want of room gets an explanation; other failures return with status
        // failure.
        if (packer.out_of_room())
            explain_full(pkg, packer.failed_file_bytes());
        return kExitFail;
    }
    if (!change.commit()) {
        // Passing code 0 means the reason comes from a write refusal or a system error when there
        // is one, and otherwise from describe_code(0).
        error("%s: nothing added: %s", pkg.c_str(), write_failure(package.get(), 0).c_str());
        return kExitFail;
    }
    const PackTotals &t = packer.totals();
    // Prints the totals the packer kept, with the skipped count only when it is not zero.
    if (!args.has('q'))
        std::printf("%s: added %ld files, %ld directories, %lld bytes%s\n", pkg.c_str(), t.files, t.directories,
                    t.bytes, t.skipped ? (", " + std::to_string(t.skipped) + " skipped").c_str() : "");
    return kExitOk;
}
