// qpk index / search / keywords: build and query the search engine's indexes
// through the same calls the viewer makes (libqvx_se).
#include "commands.h"
#include "common.h"

#include "qvx_se.h"
#include "qvx_se_intree.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace qpk;

namespace {

/* Parses a command's arguments; "--store DIR" points the engine at DIR and
 * "--sort MODE" (for `search`) must be "level", "title" or "relevance". Returns a status
 * to exit with at once, or nothing to go on. */
std::optional<int> parse(int argc, char **argv, const CommandSyntax &syntax, Arguments &out)
{
    // Help or a usage error ends the command here, before --sort is checked.
    if (auto status = parse_arguments(argc, argv, syntax, out))
        return status;
    const std::string *sort = out.value("sort");
    // Only these three modes are taken; anything else, even a prefix such as "lev", is a usage
    // error with status 2.
    if (sort && *sort != "level" && *sort != "title" && *sort != "relevance") {
        error("--sort takes \"level\", \"title\" or \"relevance\", not \"%s\"", sort->c_str());
        return kExitUsage;
    }
    // The store goes to the engine through QVX_INDEX_STORE, replacing any value already set; every
    // command calls parse before init_se.
    if (const std::string *store = out.value("store"))
        ::setenv("QVX_INDEX_STORE", store->c_str(), 1);
    return std::nullopt;
}

// Milliseconds since start as a fraction, on the steady clock so that setting the wall clock
// cannot skew it.
double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Appended to each command's help text.
const char *kStoreText = "The index store is DIR with --store, else the program directory.\n";

/* The hits on standard output, one a line: the title the index keeps, a
 * tab, then the hit's "qvfs:" address. */
void print_hits(const result_info *hits, int n)
{
    // All lines are built first and written with one fwrite; with n of 0 nothing is written.
    std::string out;
    for (int i = 0; i < n; ++i) {
        qvx::se::intree::HitTopic topic;
        // A hit whose topic has no title is printed with an empty title, with the tab and the
        // address still following.
        qvx::se::intree::result_topic(hits, i, &topic);
        out += printable(topic.title ? topic.title : "");
        out += "\tqvfs:";
        out += printable(hits[i].package_path);
        out += ':';
        out += printable(hits[i].topic_path);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

} // namespace

int cmd_index(int argc, char **argv)
{
    // Built at run time because kStoreText is a pointer; `text` must outlive `syntax`, which keeps
    // only its c_str().
    const std::string text = std::string("Builds (or rebuilds) the search index of each package PKG and prints\n"
                                         "the time it took.\n") +
        kStoreText;
    // Fields in order: no short flags, no long flags, one to any number of PKG operands, and
    // --store taking a value.
    const CommandSyntax syntax = {"index [--store DIR] PKG...", text.c_str(), "", {}, 1, SIZE_MAX, {"store"}};
    Arguments args;
    if (auto status = parse(argc, argv, syntax, args))
        return *status;
    // The engine starts once for all packages and is released after the loop.
    init_se(0);
    int status = kExitOk;
    for (const std::string &pkg : args.operands) {
        /* The index names the package by the path it is given: a full one,
         * so the "qvfs:" addresses of its hits work from anywhere. */
        std::error_code ec;
        std::filesystem::path full = std::filesystem::absolute(pkg, ec);
        // When absolute fails the path is indexed as given; otherwise "pkgs/../a.qpk" run from
        // /work becomes "/work/a.qpk".
        std::string indexed = ec ? pkg : full.lexically_normal().string();
        auto start = std::chrono::steady_clock::now();
        int r = create_indexs(indexed.c_str(), 1);
        double ms = ms_since(start);
        // Codes 1 and 2 get their own reasons and any other nonzero code reads "failed"; a failed
        // package does not stop the others, but the exit status becomes 1.
        if (r != 0) {
            error("%s: not indexed (%s)", printable(pkg).c_str(),
                  r == 1       ? "cannot read the package"
                      : r == 2 ? "cannot write the index store"
                               : "failed");
            status = kExitFail;
        } else {
            std::printf("%s: indexed in %.1f ms\n", printable(pkg).c_str(), ms);
        }
    }
    release_se();
    return status;
}

int cmd_search(int argc, char **argv)
{
    const std::string text = std::string("Runs a full-text query over every indexed package and prints each hit's\n"
                                         "title and its \"qvfs:\" address, then the count and the time the whole\n"
                                         "search took. The words of QUERY are joined by blanks (after \"--\" words\n"
                                         "may begin with \"-\"). Without --sort hits come by relevance; \"level\"\n"
                                         "orders by level, the more relevant first among equal levels. Exits 1\n"
                                         "when the store holds no index, 2 for a query over the size limits.\n") +
        kStoreText;
    const CommandSyntax syntax = {"search [--store DIR] [--sort level|title|relevance] QUERY...",
                                  text.c_str(),
                                  "",
                                  {},
                                  1,
                                  SIZE_MAX,
                                  {"store", "sort"}};
    Arguments args;
    if (auto status = parse(argc, argv, syntax, args))
        return *status;
    // Empty when --sort is absent, which leaves the hits in the order the engine returns them.
    const std::string sort_mode = args.value("sort") ? *args.value("sort") : "";
    std::string query;
    // Operands are joined by single blanks: "foo" and "bar*" give the query "foo bar*".
    for (const std::string &w : args.operands)
        query += (query.empty() ? "" : " ") + w;

    // The timer starts before init_se, so the printed time covers starting the engine, the search,
    // sorting and printing.
    auto start = std::chrono::steady_clock::now();
    init_se(0);
    if (qvx::se::intree::index_count() == 0) {
        error("there is no search index in the store; make one with \"qpk index%s PKG...\"",
              args.value("store") ? (" --store " + printable(*args.value("store"))).c_str() : "");
        release_se();
        return kExitFail;
    }
    result_info *hits = nullptr;
    // A negative count means the query broke a size limit; that is treated as a usage error,
    // status 2.
    int n = full_text_search(query.c_str(), &hits, 0);
    if (n < 0) {
        error("the query is too large: at most %d bytes and %d wildcards", QVX_SE_MAX_QUERY_BYTES,
              QVX_SE_MAX_QUERY_WILDCARDS);
        release_se();
        return kExitUsage;
    }
    // Mode names map to the engine's sort codes: level 1, relevance 2, title 4.
    if (hits && !sort_mode.empty())
        sort(sort_mode == "level" ? 1 : sort_mode == "relevance" ? 2 : 4, hits);
    print_hits(hits, n);
    if (hits)
        release_result_info(hits);
    // Zero hits still exits 0 and prints "0 hits"; a single hit prints "1 hit".
    std::printf("%d hit%s in %.2f ms\n", n, n == 1 ? "" : "s", ms_since(start));
    release_se();
    return kExitOk;
}

int cmd_keywords(int argc, char **argv)
{
    const std::string text = std::string("Lists every keyword of the indexed packages, one a line, in the order\n"
                                         "the keyword pane shows them (ascending, case ignored). With KEYWORD,\n"
                                         "looks it up as the keyword pane does and prints each hit's title and\n"
                                         "\"qvfs:\" address (with the anchor the keyword leads to); exits 1 when\n"
                                         "there is none.\n") +
        kStoreText;
    // At most one KEYWORD: none lists all keywords, one looks that keyword up.
    const CommandSyntax syntax = {"keywords [--store DIR] [KEYWORD]", text.c_str(), "", {}, 0, 1, {"store"}};
    Arguments args;
    if (auto status = parse(argc, argv, syntax, args))
        return *status;
    init_se(0);
    if (!args.operands.empty()) {
        result_info *hits = nullptr;
        int n = index_search(args.operands[0].c_str(), &hits, 0);
        print_hits(hits, n);
        if (hits)
            release_result_info(hits);
        release_se();
        // Exit 1 when the keyword has no hit, though nothing else failed.
        return n > 0 ? kExitOk : kExitFail;
    }
    index_info *list = nullptr;
    // Walking from n-1 down to 0 turns the engine's descending order into ascending; when n is 0
    // or less nothing is printed.
    int n = get_all_index(&list, 0);
    /* The engine hands them out descending; the pane inserts each at the top. */
    for (int i = n - 1; i >= 0; --i)
        std::printf("%s\n", printable(list[i].keyword).c_str());
    release_index_info(list);
    release_se();
    return kExitOk;
}
