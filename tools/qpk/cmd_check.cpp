// qpk check PKG: verifies a package's structure without changing it;
// with --repair gives back what leaked.
#include "change.h"
#include "check.h"
#include "commands.h"
#include "common.h"
#include "qvx_fs_repair.h"
#include "qvx_fs_transaction.h"

#include <cstdio>

using namespace qpk;

namespace {

// Operands must number exactly one (the two trailing 1s); "q" is the only short flag and "repair"
// and "sync" are the switches.
const CommandSyntax kSyntax = {"check [-q] [--repair [--sync]] PKG",
                               "Reads the package PKG byte by byte and verifies its\n"
                               "structure: every inode and block reachable from the root is marked in\n"
                               "the bitmaps, belongs to one file alone and is a valid number; block\n"
                               "counts cover sizes; each directory's entry count equals its entries,\n"
                               "its entries fill its size, its \".\" and \"..\" are right and its names are\n"
                               "valid; nothing is marked in use that nothing reaches (a leak).\n"
                               "Holds the package's lock while it reads, so a change being made by\n"
                               "another program is never judged half done; when the package stays\n"
                               "busy (see \"qpk --help\") it says \"the package is busy\" and exits 1.\n"
                               "Exits 0 when the package is sound, 1 with the list of problems. It\n"
                               "changes nothing, except that a change a killed writer left half done is\n"
                               "rolled back first, and what --repair gives back.\n"
                               "\n"
                               "  -q        print nothing when the package is sound\n"
                               "  --repair  give back the leaked inodes and blocks (and nothing else), in\n"
                               "            one change; refused when there are other problems\n"
                               "  --sync    with --repair: flush the change to the disk\n",
                               "q",
                               {"repair", "sync"},
                               1,
                               1};

// problem_count can exceed the number of texts kept in problems, so the rest is summed up in one
// line: with problem_count 12 and 10 texts, ten lines are printed and then "... and 2 more".
void print_problems(const std::string &path, const CheckResult &r)
{
    std::printf("%s: %lld problem%s\n", path.c_str(), static_cast<long long>(r.problem_count),
                r.problem_count == 1 ? "" : "s");
    for (const std::string &p : r.problems)
        std::printf("  %s\n", p.c_str());
    if (r.problem_count > static_cast<int64_t>(r.problems.size()))
        std::printf("  ... and %lld more\n",
                    static_cast<long long>(r.problem_count - static_cast<int64_t>(r.problems.size())));
}

// Frees the leaks `r` found in the open package; false after a message.
bool repair(const std::string &path, qvx_fs_package package, const CheckResult &r, bool sync)
{
    // Freeing blocks that a damaged tree may still reach could do harm, so any problem other than
    // a leak refuses the whole repair; the full list is printed first so the user sees what stands
    // in the way.
    if (r.structure_problems() > 0) {
        print_problems(path, r);
        error("%s: not repaired: only leaks are repaired, and the package has other problems", path.c_str());
        return false;
    }
    // All leaked inodes and blocks are released together, flushed to disk when sync is set; on
    // failure write_failure describes the package's last write error.
    if (!qvx::fs::release_leaks(package, r.leaked_inodes, r.leaked_blocks, sync)) {
        error("%s: not repaired: %s", path.c_str(), write_failure(package, 0).c_str());
        return false;
    }
    // The counts come from the check made before the repair, which are the numbers just released.
    std::printf("%s: repaired: %zu leaked inodes and %zu leaked blocks given back\n", path.c_str(),
                r.leaked_inodes.size(), r.leaked_blocks.size());
    return true;
}

} // namespace

// The package is held (and locked) before its bytes are read, then checked; with --repair, leaks
// are released and the package is read and checked again, and that second result alone sets the
// output and exit status.
int cmd_check(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    const std::string &path = args.operands[0];
    // The lock is held through the library while the bytes are read apart
    // from it. Opening for update rolls back a half-done change first.
    Package package;
    // A read-only hold cannot roll back a pending journal or release leaks, so update access is
    // taken whenever either is needed.
    if (args.has("repair") || qvx::fs::journal_pending(path.c_str())) {
        package = open_existing(path, Access::kUpdate);
        if (!package)
            return kExitFail;
    } else if (!hold_for_reading(path, package)) {
        return kExitFail;
    }
    std::string why;
    // The image reads the file on its own, apart from the library handle, which stays open only to
    // keep the lock; on failure "why" holds the reason.
    std::unique_ptr<PackageImage> image = PackageImage::open(path, why);
    if (!image) {
        error("%s: %s", path.c_str(), why.c_str());
        return kExitFail;
    }
    CheckResult r = check_package(*image);
    // A repair runs only when there is something to give back; without leaks the first result
    // stands, structural problems included.
    if (args.has("repair") && (!r.leaked_inodes.empty() || !r.leaked_blocks.empty())) {
        if (!repair(path, package.get(), r, args.has("sync")))
            return kExitFail;
        // The earlier image shows the file from before the change, so it is read again; a repair
        // that left anything behind still ends with exit 1 below.
        image = PackageImage::open(path, why);
        if (!image) {
            error("%s: %s", path.c_str(), why.c_str());
            return kExitFail;
        }
        r = check_package(*image);
    }
    // Exit 0 needs a problem count of zero; with -q nothing is printed then.
    if (r.problem_count == 0) {
        if (!args.has('q'))
            std::printf("%s: sound: %lld directories, %lld files, %lld bytes; %lld inodes and %lld blocks in use\n",
                        path.c_str(), static_cast<long long>(r.directories), static_cast<long long>(r.files),
                        static_cast<long long>(r.content_bytes), static_cast<long long>(r.inodes_reached),
                        static_cast<long long>(r.blocks_reached));
        return kExitOk;
    }
    print_problems(path, r);
    return kExitFail;
}
