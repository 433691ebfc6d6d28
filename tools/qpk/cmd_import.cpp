// qpk import SRC PKG: a documentation tree as a package with ".meta" files
// and a category tree (import_writer.h).
#include "commands.h"
#include "common.h"
#include "import_writer.h"
#include "pack.h"

using namespace qpk;

namespace {

const CommandSyntax kSyntax = {
    "import [-q] [--plain] [--title TEXT] [--progress] [--follow-outside DIR] [--max-files N] [--max-bytes N] SRC PKG",
    "Packs the documentation tree SRC into a new package PKG, with a \".meta\"\n"
    "file beside every page (title, first paragraph, keywords) and a category\n"
    "tree under \"/___cat\", from the richest index the tree carries:\n"
    "  Sphinx   objects.inv: keywords leading to their anchors; categories\n"
    "           from the master table of contents (contents.html, index.html)\n"
    "  Devhelp  a .devhelp2 book: chapters as categories, its keywords\n"
    "  Doxygen  a tag file (*.tag): classes, members and files as keywords;\n"
    "           modules, namespaces, classes, files and pages as categories\n"
    "  other    categories from the folders; titles from <title>, briefs from\n"
    "           the first paragraph, keywords from <meta name=\"keywords\">\n"
    "A damaged index is reported and the tree imported as a plain one. PKG is\n"
    "written under a temporary name beside it and takes its name only when\n"
    "complete.\n"
    "\n"
    "  -q             print nothing on success\n"
    "  --plain        ignore the tree's index\n"
    "  --title TEXT   the name of the set (the top category and every page's label)\n"
    "  --progress     print \"progress DONE TOTAL\" lines while files are packed\n"
    "Links are followed only into SRC itself, /usr/share and the folders\n"
    "named with --follow-outside; others are skipped with a warning.\n" QPK_PACK_LIMITS_HELP,
    "q",
    {"plain", "progress"},
    2,
    2,
    {"title", "follow-outside", "max-files", "max-bytes"}};

} // namespace

int cmd_import(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    ImportOptions options;
    options.quiet = args.has('q');
    options.plain = args.has("plain");
    options.progress = args.has("progress");
    if (const std::string *title = args.value("title"))
        options.title = *title;
    if (!read_pack_limits(args, options.limits))
        return kExitUsage;
    return import_tree(args.operands[0], args.operands[1], options);
}
