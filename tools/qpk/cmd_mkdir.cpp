// qpk mkdir PKG PATH...: makes directories in a package.
#include "commands.h"
#include "change.h"
#include "common.h"
#include "pack.h"
#include "qvx_fs_transaction.h"

using namespace qpk;

namespace {

// At least two operands (PKG and one PATH) and no upper bound.
const CommandSyntax kSyntax = {"mkdir [-p] [--sync] PKG PATH...",
                               "Makes each directory PATH in the package PKG, all in one change. A\n"
                               "damaged PKG is refused.\n"
                               "\n"
                               "  -p      make missing parent directories too, and accept a PATH that\n"
                               "          exists as a directory already\n"
                               "  --sync  flush the change to the disk before saying it is done, so that\n"
                               "          it survives a power loss whole or not at all (slower)\n",
                               "p",
                               {"sync"},
                               2,
                               SIZE_MAX};

} // namespace

int cmd_mkdir(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    Package package = open_existing(args.operands[0], Access::kUpdate);
    // A package whose structure is damaged is refused before any change begins.
    if (!package || !structure_allows_change(args.operands[0]))
        return kExitFail;
    // Every PATH below is made inside this one change, which takes effect only at commit.
    qvx::fs::TransactionScope change(package.get(), args.has("sync"));
    int status = kExitOk;
    // A failed PATH does not stop the others; status records it, and the change is still committed
    // with the directories that were made.
    for (size_t i = 1; i < args.operands.size(); ++i) {
        std::string path = normal_path(args.operands[i]);
        if (args.has('p')) {
            if (!make_directories(package.get(), path))
                status = kExitFail;
            continue;
        }
        File dir(qvx_fs_mkdir(package.get(), path.c_str()));
        if (!dir) {
            // A missing parent gets its own message; any other error is described by write_failure
            // with that code.
            int code = qvx_fs_last_error();
            error("%s: %s", printable(path).c_str(),
                  code == QVX_FS_E_PATH ? "parent directory not found in the package"
                                        : write_failure(package.get(), code).c_str());
            status = kExitFail;
        }
    }
    // A failed commit means none of the PATHs were made, whatever the loop reported.
    if (!change.commit()) {
        error("%s: nothing made: %s", args.operands[0].c_str(), write_failure(package.get(), 0).c_str());
        return kExitFail;
    }
    return status;
}
