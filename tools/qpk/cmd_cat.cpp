// qpk cat PKG PATH: writes a file of a package to standard output.
#include "commands.h"
#include "common.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace qpk;

namespace {

// The operand bounds of 2 and SIZE_MAX require PKG and at least one PATH, with no upper limit.
const CommandSyntax kSyntax = {"cat [--mounts] PKG PATH...",
                               "Writes the bytes of each file PATH of the package PKG to standard output.\n"
                               "\n"
                               "  --mounts   follow the package's \".mounts\" side file, so that paths\n"
                               "             under a mount name read the mounted package\n",
                               "",
                               {"mounts"},
                               2,
                               SIZE_MAX};

} // namespace

int cmd_cat(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    Package package = open_existing(args.operands[0], Access::kRead,
                                    args.has("mounts") ? Mounts::kFollow : Mounts::kIgnore);
    if (!package)
        return kExitFail;
    std::vector<char> buffer(kChunk);
    int status = kExitOk;
    // Each path is handled on its own: one that cannot be opened or is a directory sets the
    // failure status, and the remaining paths are still written.
    for (size_t i = 1; i < args.operands.size(); ++i) {
        std::string path = normal_path(args.operands[i]);
        File file = open_in_package(package.get(), path);
        if (!file) {
            status = kExitFail;
            continue;
        }
        if (stat_of(file.get()).directory) {
            error("%s: is a directory", printable(path).c_str());
            status = kExitFail;
            continue;
        }
        // Reads in kChunk pieces until qvx_fs_file_read returns 0 or less, which ends this file.
        for (int got; (got = qvx_fs_file_read(file.get(), buffer.data(), kChunk)) > 0;) {
            // A failed write to standard output ends the whole command at once, because nothing
            // more written there would arrive.
            if (!write_all(STDOUT_FILENO, buffer.data(), static_cast<size_t>(got))) {
                error("standard output: %s", std::strerror(errno));
                return kExitFail;
            }
        }
    }
    return status;
}
