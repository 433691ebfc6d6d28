// qpk rm PKG PATH...: removes files and directory trees from a package.
#include "commands.h"
#include "change.h"
#include "common.h"
#include "qvx_fs_transaction.h"

using namespace qpk;

namespace {

// Positional fields: no one-letter flags, one long flag "sync", at least two operands (PKG and one
// PATH) and no upper bound on PATHs.
const CommandSyntax kSyntax = {"rm [--sync] PKG PATH...",
                               "Removes each file PATH, or directory PATH with everything below it,\n"
                               "from the package PKG. The root cannot be removed. All removals are one\n"
                               "change: when a write fails or the run is killed, PKG is left as it\n"
                               "was. A damaged PKG is refused.\n"
                               "\n"
                               "  --sync  flush the change to the disk before saying it is done, so that\n"
                               "          it survives a power loss whole or not at all (slower)\n",
                               "",
                               {"sync"},
                               2,
                               SIZE_MAX};

} // namespace

int cmd_rm(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    Package package = open_existing(args.operands[0], Access::kUpdate);
    // Both checks run on PKG before any change is opened, so a refused package makes the command
    // exit 1 with nothing touched.
    if (!package || !structure_allows_change(args.operands[0]))
        return kExitFail;
    // Every removal in the loop belongs to this one scope, which is committed once after the loop;
    // a failing PATH is reported and the remaining ones still go on.
    qvx::fs::TransactionScope change(package.get(), args.has("sync"));
    int status = kExitOk;
    for (size_t i = 1; i < args.operands.size(); ++i) {
        // normal_path turns "a//b/" into "/a/b" and "" into "/", so the root test below catches
        // every spelling of the root.
        std::string path = normal_path(args.operands[i]);
        if (path == "/") {
            error("the root directory cannot be removed");
            status = kExitFail;
            continue;
        }
        // The normal path always begins with "/", so rfind finds one: "/a/.." gives "..", caught
        // here because normal_path keeps such components as they are.
        std::string last = path.substr(path.rfind('/') + 1);
        if (last == "." || last == "..") {
            error("%s: \".\" and \"..\" cannot be removed", printable(path).c_str());
            status = kExitFail;
            continue;
        }
        // On failure the path is reopened only to tell a missing path from one that exists but
        // could not be removed.
        if (qvx_fs_rmfil(package.get(), path.c_str()) != 0) {
            File still(qvx_fs_file_open(package.get(), path.c_str()));
            error("%s: %s", printable(path).c_str(),
                  still ? ("could not be removed: " + write_failure(package.get(), qvx_fs_last_error())).c_str()
                        : "not found in the package");
            status = kExitFail;
        }
    }
    if (!change.commit()) {
        error("%s: nothing removed: %s", args.operands[0].c_str(), write_failure(package.get(), 0).c_str());
        return kExitFail;
    }
    return status;
}
