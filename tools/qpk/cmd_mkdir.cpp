// qpk mkdir PKG PATH...: makes directories in a package.
#include "commands.h"
#include "common.h"
#include "pack.h"

using namespace qpk;

namespace {

const CommandSyntax kSyntax = {
    "mkdir [-p] PKG PATH...",
    "Makes each directory PATH in the package PKG.\n"
    "\n"
    "  -p   make missing parent directories too, and accept a PATH that\n"
    "       exists as a directory already\n",
    "p", {}, 2, SIZE_MAX};

} // namespace

int cmd_mkdir(int argc, char **argv)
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
        if (args.has('p')) {
            if (!make_directories(package.get(), path))
                status = kExitFail;
            continue;
        }
        File dir(qvx_fs_mkdir(package.get(), path.c_str()));
        if (!dir) {
            int code = qvx_fs_last_error();
            error("%s: %s", printable(path).c_str(),
                  code == QVX_FS_E_PATH ? "parent directory not found in the package" : describe_code(code));
            status = kExitFail;
        }
    }
    return status;
}
