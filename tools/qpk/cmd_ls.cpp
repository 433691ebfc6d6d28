// qpk ls [-l] [-R] PKG [PATH]: lists a directory of a package.
#include "commands.h"
#include "common.h"

#include <qvx_fs_walk.h>

#include <cstdio>

using namespace qpk;

namespace {

// Short flags l and R, the switch mounts, and one or two operands (PKG and an optional PATH).
const CommandSyntax kSyntax = {"ls [-l] [-R] [--mounts] PKG [PATH]",
                               "Lists the entries of the directory PATH (default \"/\") of the package\n"
                               "PKG in directory order; directory names end in \"/\". PATH naming a file\n"
                               "lists that file.\n"
                               "\n"
                               "  -l         show the kind (d directory, - file) and size in bytes\n"
                               "  -R         list every directory below PATH too, as full paths\n"
                               "  --mounts   follow the package's \".mounts\" side file, so that paths\n"
                               "             under a mount name list the mounted package\n",
                               "lR",
                               {"mounts"},
                               1,
                               2};

// A damaged package could loop; no real tree is this deep.
constexpr int kMaxDepth = 256;

// State for one listing: the output options, a damaged flag that sets the exit status, and the set
// of directories already listed.
struct Lister {
    qvx_fs_package package;
    bool details;
    bool recursive;
    bool damaged = false;
    qvx::fs::VisitedDirectories visited{};

    // Directory names get a trailing "/" except the root itself; with -l the kind and a size
    // padded to 10 columns come first.
    void print(const std::string &shown, const Stat &st) const
    {
        std::string text = printable(shown) + (st.directory && shown != "/" ? "/" : "");
        if (details)
            std::printf("%c %10d  %s\n", st.directory ? 'd' : '-', st.size, text.c_str());
        else
            std::printf("%s\n", text.c_str());
    }

    // Each directory's own entries are printed first, then every subdirectory is listed in turn,
    // so under -R a directory's lines come before those of the directories below it.
    void list(qvx_fs_file dir, const std::string &path, int depth)
    {
        std::vector<std::string> names = list_directory(dir);
        std::vector<std::string> subdirs;
        for (const std::string &name : names) {
            std::string child = child_path(path, name);
            // An invalid name is skipped and marks the package damaged instead of being opened.
            if (!valid_name(name)) {
                warning("%s: entry \"%s\" has an invalid name; skipped", printable(path).c_str(),
                        printable(name).c_str());
                damaged = true;
                continue;
            }
            File file(qvx_fs_file_open(package, child.c_str()));
            if (!file) {
                warning("%s: listed but cannot be opened", printable(child).c_str());
                damaged = true;
                continue;
            }
            Stat st = stat_of(file.get());
            // With -R each line shows the full path so lines from different directories can be
            // told apart; otherwise only the name.
            print(recursive ? child : name, st);
            if (recursive && st.directory)
                subdirs.push_back(child);
        }
        for (const std::string &sub : subdirs) {
            // depth is checked before recursing, so a chain deeper than kMaxDepth is reported and
            // cut off.
            if (depth >= kMaxDepth) {
                warning("%s: deeper than %d levels; not listed", printable(sub).c_str(), kMaxDepth);
                damaged = true;
                continue;
            }
            File file(qvx_fs_file_open(package, sub.c_str()));
            // A subdirectory that opened during the first pass but fails now is passed over
            // without another warning.
            if (!file)
                continue;
            // enter returns false for a directory seen before, which stops a loop or a second name
            // from being listed twice.
            if (!visited.enter(file.get())) {
                warning("%s: a directory listed already (the package is damaged: a loop or a second name); not "
                        "listed again",
                        printable(sub).c_str());
                damaged = true;
                continue;
            }
            list(file.get(), sub, depth + 1);
        }
    }
};

} // namespace

int cmd_ls(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    // With --mounts, paths under a mount name in the ".mounts" side file lead into the mounted
    // package.
    Package package = open_existing(args.operands[0], Access::kRead,
                                    args.has("mounts") ? Mounts::kFollow : Mounts::kIgnore);
    if (!package)
        return kExitFail;
    std::string path = normal_path(args.operands.size() > 1 ? args.operands[1] : "/");
    File file = open_in_package(package.get(), path);
    if (!file)
        return kExitFail;
    Lister lister{package.get(), args.has('l'), args.has('R')};
    Stat st = stat_of(file.get());
    // A PATH naming a file prints that one line, under the path given, and exits 0.
    if (!st.directory) {
        lister.print(path, st);
        return kExitOk;
    }
    // The start directory is marked first, so a loop back to it is caught.
    lister.visited.enter(file.get());
    lister.list(file.get(), path, 0);
    // Damage found while listing gives exit 1 even though everything readable was printed.
    return lister.damaged ? kExitFail : kExitOk;
}
