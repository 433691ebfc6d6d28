// qpk import SRC PKG: a documentation tree as a package with ".meta" files
// and a category tree (import_writer.h).
#include "commands.h"
#include "common.h"
#include "import_writer.h"
#include "pack.h"

using namespace qpk;

namespace {

// Two operands exactly (SRC and PKG); the last list names the options that take a value.
const CommandSyntax kSyntax = {
    "import [-q] [--plain] [--title TEXT] [--base DIR] [--progress] [--counts] [--follow-outside DIR] [--max-files N] "
    "[--max-bytes N] SRC PKG",
    "Packs the documentation tree SRC into a new package PKG, with a \".meta\"\n"
    "file beside every page (title, first paragraph, keywords) and a category\n"
    "tree under \"/___cat\", from the richest index the tree carries:\n"
    "  Sphinx   objects.inv: keywords leading to their anchors; categories\n"
    "           from the master table of contents (contents.html, index.html)\n"
    "  Devhelp  a .devhelp2 book (SRC may name the book file): chapters as\n"
    "           categories, its keywords; the pages from the folder the\n"
    "           book's base names, else from beside the book\n"
    "  Doxygen  a tag file (*.tag, in SRC or above its html folder, or SRC\n"
    "           itself, *.tag or *.tag.xml: the pages beside it or in html/\n"
    "           beside it, or in the folder --base names): classes,\n"
    "           members and files as keywords; modules, namespaces, classes,\n"
    "           files and pages as categories\n"
    "  other    categories from the folders; titles from <title>, briefs from\n"
    "           the first paragraph, keywords from <meta name=\"keywords\">\n"
    "A damaged index is reported and the tree imported as a plain one. A tree\n"
    "that yields no page is an error. PKG is\n"
    "written under a temporary name beside it and takes its name only when\n"
    "complete.\n"
    "\n"
    "  -q             print nothing on success\n"
    "  --plain        ignore the tree's index\n"
    "  --title TEXT   the name of the set (the top category and every page's label)\n"
    "  --base DIR     the folder of the pages, when SRC is a book or tag file\n"
    "                 kept apart from them\n"
    "  --progress     print \"progress DONE TOTAL\" lines while files are packed\n"
    "  --counts       print \"counts PAGES KEYWORDS CATEGORIES\" when done\n"
    "Links are followed only into SRC itself, /usr/share and the folders\n"
    "named with --follow-outside; others are skipped with a warning.\n" QPK_PACK_LIMITS_HELP,
    "q",
    {"plain", "progress", "counts"},
    2,
    2,
    {"title", "base", "follow-outside", "max-files", "max-bytes"}};

} // namespace

// Copies the parsed flags and values into ImportOptions and returns import_tree's result as the
// exit status; all of the packing happens there.
int cmd_import(int argc, char **argv)
{
    Arguments args;
    if (auto status = parse_arguments(argc, argv, kSyntax, args))
        return *status;
    ImportOptions options;
    options.quiet = args.has('q');
    options.plain = args.has("plain");
    options.progress = args.has("progress");
    options.counts = args.has("counts");
    // Title and base are set only when given; otherwise ImportOptions keeps its own defaults.
    if (const std::string *title = args.value("title"))
        options.title = *title;
    if (const std::string *base = args.value("base"))
        options.base = *base;
    // Invalid pack limits end the run with the usage status before anything is read.
    if (!read_pack_limits(args, options.limits))
        return kExitUsage;
    // The first operand is the source tree, the second the package to write.
    return import_tree(args.operands[0], args.operands[1], options);
}
