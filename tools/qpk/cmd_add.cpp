// qpk add PKG SRC [INSIDE]: adds a file or a directory tree to a package.
#include "commands.h"
#include "common.h"
#include "pack.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

using namespace qpk;

namespace {

const CommandSyntax kSyntax = {
    "add [-q] [--no-follow] PKG SRC [INSIDE]",
    "Adds the file or directory SRC (with everything below it) to the package\n"
    "PKG, under its own name inside the package directory INSIDE (default\n"
    "\"/\"). Missing directories on the way to INSIDE are made. A file that\n"
    "exists in the package is replaced; a directory that exists is merged\n"
    "into. PKG is created when it does not exist. Symbolic links are packed as\n"
    "what they lead to, as \"qpk create\" does.\n"
    "\n"
    "  -q            print nothing on success\n"
    "  --no-follow   skip symbolic links below SRC (with a warning)\n",
    "q", {"no-follow"}, 2, 3};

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
    if (::stat(source.c_str(), &st) != 0) {
        std::perror(("qpk add: " + source).c_str());
        return kExitFail;
    }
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

    Package package = open_or_create(pkg);
    if (!package || !make_directories(package.get(), inside))
        return kExitFail;
    Packer packer(package.get(), true, !args.has("no-follow"));
    struct stat pkg_st;
    if (::stat(pkg.c_str(), &pkg_st) == 0)
        packer.skip_inode(pkg_st.st_dev, pkg_st.st_ino); // the package itself, when it lies inside SRC
    if (!packer.pack(source, child_path(inside, name)))
        return kExitFail;
    const PackTotals &t = packer.totals();
    if (!args.has('q'))
        std::printf("%s: added %ld files, %ld directories, %lld bytes%s\n", pkg.c_str(), t.files, t.directories,
                    t.bytes, t.skipped ? (", " + std::to_string(t.skipped) + " skipped").c_str() : "");
    return kExitOk;
}
