// qpk create PKG DIR: packs a directory tree into a new package, written
// beside PKG and renamed to it when complete (new_package_file.h).
#include "commands.h"
#include "common.h"
#include "fit_layout.h"
#include "new_package_file.h"
#include "pack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

using namespace qpk;

namespace {

// Two operands exactly (PKG and DIR); the trailing list names the options that take a value.
const CommandSyntax kSyntax = {
    "create [-q] [--no-follow] [--standard] [--follow-outside DIR] [--max-files N] [--max-bytes N] PKG DIR",
    "Packs the directory DIR, with every file and directory below it, into a\n"
    "new package PKG; names and contents are kept byte for byte, empty files\n"
    "and empty directories included. A package holds no links: a symbolic\n"
    "link is packed as the file or directory it leads to; links that lead\n"
    "round in a loop stop the run, links to nothing and special files are\n"
    "skipped with a warning; a name longer than 254 bytes stops the run.\n"
    "PKG is written under a temporary name beside it and takes its name only\n"
    "when complete: an existing PKG is replaced then, and a failed or\n"
    "interrupted run leaves it as it was. PKG's block size and its inode and\n"
    "block counts are fitted to DIR, with room to grow (a tree of small pages\n"
    "gets small blocks); \"qpk add\" says when a package is full.\n"
    "\n"
    "  -q            print nothing on success\n"
    "  --no-follow   skip symbolic links below DIR (with a warning)\n"
    "  --standard    the library's own values instead (8192-byte blocks,\n"
    "                262144 inodes and blocks), for a package that will\n"
    "                grow much\n"
    "Links are followed only into DIR itself, /usr/share and the folders\n"
    "named with --follow-outside; others are skipped with a warning.\n" QPK_PACK_LIMITS_HELP,
    "q",
    {"no-follow", "standard"},
    2,
    2,
    {"follow-outside", "max-files", "max-bytes"}};

} // namespace

int cmd_create(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    const std::string &target = args.operands[0];
    const std::string &source = args.operands[1];

    // stat follows links, so DIR itself may be a symbolic link to a directory.
    struct stat source_st;
    if (::stat(source.c_str(), &source_st) != 0) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        return kExitFail;
    }
    if (!S_ISDIR(source_st.st_mode)) {
        error("%s: not a directory", source.c_str());
        return kExitFail;
    }
    PackLimits limits;
    // Bad --max-files or --max-bytes values are a usage error, not a failure.
    if (!read_pack_limits(args, limits))
        return kExitUsage;
    NewPackageFile output;
    // The census walks DIR first, following links unless --no-follow, within limits.max_entries,
    // and fit_layout sizes the package from its counts; --standard skips the walk and takes the
    // library defaults.
    const qvx::fs::NewLayout layout = args.has("standard") ? qvx::fs::NewLayout{}
                                                           : fit_layout(census_tree(source, !args.has("no-follow"), limits.max_entries));
    // begin opens the new package under a temporary name beside target.
    if (!output.begin(target, layout))
        return kExitFail;
    // The third argument follows links unless --no-follow was given.
    Packer packer(output.package(), false, !args.has("no-follow"), limits);
    struct stat st;
    if (output.temp_dir_stat(st))
        packer.skip_inode(st.st_dev, st.st_ino); // when PKG lies inside DIR
    // An existing PKG inside DIR is skipped as well, so the old package is not packed into the new
    // one.
    if (output.target_stat(st))
        packer.skip_inode(st.st_dev, st.st_ino);
    // Returning before commit means the temporary file never takes PKG's name, so an existing PKG
    // is left as it was.
    if (!packer.pack(source, "/")) {
        error("%s: not created", target.c_str());
        return kExitFail;
    }
    if (!output.commit())
        return kExitFail;
    const PackTotals &t = packer.totals();
    // The skipped suffix is built only when something was skipped; the temporary string lives
    // until the end of the full expression, so its c_str stays valid through printf.
    if (!args.has('q'))
        std::printf("%s: %ld files, %ld directories, %lld bytes%s\n", target.c_str(), t.files, t.directories, t.bytes,
                    t.skipped ? (", " + std::to_string(t.skipped) + " skipped").c_str() : "");
    return kExitOk;
}
