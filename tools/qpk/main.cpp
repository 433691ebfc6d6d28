// qpk: creates, lists, reads, changes and checks package files (".qpk").
#include "commands.h"
#include "common.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// One entry of the dispatch table; `run` gets the arguments shifted so that its argv[0] is the
// command's own name.
struct Command {
    const char *name;
    const char *summary; // one line for "qpk --help"
    int (*run)(int argc, char **argv);
};

// One line per command.
const Command kCommands[] = {
    {"create", "pack a directory tree into a new package", cmd_create},
    {"import", "pack a documentation tree with titles, keywords and categories", cmd_import},
    {"add", "add a file or a directory tree to a package", cmd_add},
    {"ls", "list a directory of a package", cmd_ls},
    {"cat", "write a file of a package to standard output", cmd_cat},
    {"extract", "unpack a whole package into a directory", cmd_extract},
    {"rm", "remove a file or a directory tree from a package", cmd_rm},
    {"mkdir", "make directories in a package", cmd_mkdir},
    {"info", "show a package's header, counts and use", cmd_info},
    {"check", "verify a package's structure; --repair gives back leaks", cmd_check},
    {"index", "build the search index of packages", cmd_index},
    {"search", "run a full-text query over the indexed packages", cmd_search},
    {"keywords", "list the keywords of the indexed packages", cmd_keywords},
    {"find", "quick search: keywords, then full text, over the indexed packages", cmd_find},
};

// Goes to stderr when no command was given, which is a usage error, and to stdout when help was
// asked for.
void print_overview(std::FILE *out)
{
    std::fprintf(out,
                 "usage: qpk COMMAND [ARGS]\n"
                 "Works with package files (.qpk): single files holding a tree of\n"
                 "directories and files.\n\ncommands:\n");
    for (const Command &c : kCommands)
        std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\nA package another program holds is waited for at most QPK_LOCK_WAIT_MS\n"
                 "milliseconds (default 10000); then the command says it is busy.\n"
                 "\n\"qpk COMMAND --help\" describes one command.\n");
}

// Exact match against the table; null for an unknown name, which every caller reports with
// kExitUsage.
const Command *find_command(std::string_view name)
{
    for (const Command &c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    // No command at all: the overview goes to stderr and the exit status is kExitUsage.
    if (argc < 2) {
        print_overview(stderr);
        return qpk::kExitUsage;
    }
    std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        print_overview(stdout);
        return qpk::kExitOk;
    }
    if (first == "help") {
        if (argc < 3) {
            print_overview(stdout);
            return qpk::kExitOk;
        }
        const Command *c = find_command(argv[2]);
        if (!c) {
            std::fprintf(stderr, "qpk: unknown command \"%s\"\n", argv[2]);
            return qpk::kExitUsage;
        }
        // "qpk help CMD" is run as "CMD --help": the arrays are writable because argv elements are
        // char *, and the list ends in a null pointer as a real argv does, with argc 2.
        char help[] = "--help";
        char *args[] = {argv[2], help, nullptr};
        qpk::set_command_name(c->name);
        return c->run(2, args);
    }
    const Command *c = find_command(first);
    if (!c) {
        std::fprintf(stderr, "qpk: unknown command \"%s\" (\"qpk --help\" lists them)\n", argv[1]);
        return qpk::kExitUsage;
    }
    // The name is set before the command runs; argv + 1 makes the command's name its argv[0].
    qpk::set_command_name(c->name);
    return c->run(argc - 1, argv + 1);
}
