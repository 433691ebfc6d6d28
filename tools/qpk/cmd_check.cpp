// qpk check PKG: verifies a package's structure without changing it.
#include "check.h"
#include "commands.h"
#include "common.h"

#include <cstdio>

using namespace qpk;

namespace {

const CommandSyntax kSyntax = {
    "check [-q] PKG",
    "Reads the package PKG byte by byte, without changing it, and verifies its\n"
    "structure: every inode and block reachable from the root is marked in\n"
    "the bitmaps, belongs to one file alone and is a valid number; block\n"
    "counts cover sizes; each directory's entry count equals its entries,\n"
    "its entries fill its size, its \".\" and \"..\" are right and its names are\n"
    "valid; nothing is marked in use that nothing reaches (a leak).\n"
    "Holds the package's lock while it reads, so a change being made by\n"
    "another program is never judged half done; when the package stays\n"
    "busy (see \"qpk --help\") it says \"the package is busy\" and exits 1.\n"
    "Exits 0 when the package is sound, 1 with the list of problems.\n"
    "\n"
    "  -q   print nothing when the package is sound\n",
    "q", {}, 1, 1};

} // namespace

int cmd_check(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    const std::string &path = args.operands[0];
    // The lock is held through the library; the bytes are read apart from it.
    Package held;
    if (!hold_for_reading(path, held))
        return kExitFail;
    std::string why;
    std::unique_ptr<PackageImage> image = PackageImage::open(path, why);
    if (!image) {
        error("%s: %s", path.c_str(), why.c_str());
        return kExitFail;
    }
    CheckResult r = check_package(*image);
    if (r.problem_count == 0) {
        if (!args.has('q'))
            std::printf("%s: sound: %lld directories, %lld files, %lld bytes; %lld inodes and %lld blocks in use\n",
                        path.c_str(), static_cast<long long>(r.directories), static_cast<long long>(r.files),
                        static_cast<long long>(r.content_bytes), static_cast<long long>(r.inodes_reached),
                        static_cast<long long>(r.blocks_reached));
        return kExitOk;
    }
    std::printf("%s: %lld problem%s\n", path.c_str(), static_cast<long long>(r.problem_count),
                r.problem_count == 1 ? "" : "s");
    for (const std::string &p : r.problems)
        std::printf("  %s\n", p.c_str());
    if (r.problem_count > static_cast<int64_t>(r.problems.size()))
        std::printf("  ... and %lld more\n", static_cast<long long>(r.problem_count - static_cast<int64_t>(r.problems.size())));
    return kExitFail;
}
