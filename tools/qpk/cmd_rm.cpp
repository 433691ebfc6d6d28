// qpk rm PKG PATH...: removes files and directory trees from a package.
#include "commands.h"
#include "common.h"

using namespace qpk;

namespace {

const CommandSyntax kSyntax = {
    "rm PKG PATH...",
    "Removes each file PATH, or directory PATH with everything below it,\n"
    "from the package PKG. The root cannot be removed.\n",
    "", {}, 2, SIZE_MAX};

} // namespace

int cmd_rm(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    Package package = open_existing(args.operands[0], Access::kUpdate);
    if (!package)
        return kExitFail;
    int status = kExitOk;
    for (size_t i = 1; i < args.operands.size(); ++i) {
        std::string path = normal_path(args.operands[i]);
        if (path == "/") {
            error("the root directory cannot be removed");
            status = kExitFail;
            continue;
        }
        std::string last = path.substr(path.rfind('/') + 1);
        if (last == "." || last == "..") {
            error("%s: \".\" and \"..\" cannot be removed", printable(path).c_str());
            status = kExitFail;
            continue;
        }
        if (qvx_fs_rmfil(package.get(), path.c_str()) != 0) {
            File still(qvx_fs_file_open(package.get(), path.c_str()));
            error("%s: %s", printable(path).c_str(),
                  still ? "could not be removed (is the package read-only?)" : "not found in the package");
            status = kExitFail;
        }
    }
    return status;
}
