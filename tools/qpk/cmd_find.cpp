// qpk find: the quick search from the command line: keywords of every
// indexed package (exact, prefix, anywhere, fuzzy), then full-text hits by
// relevance, one hit a line.
#include "commands.h"
#include "common.h"

#include "quick_search.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qpk;

int cmd_find(int argc, char **argv)
{
    const char *text = "Finds QUERY as the viewer's quick search does and prints one hit a line:\n"
                       "its kind, a tab, its title, a tab and its \"qvfs:\" address. Keywords\n"
                       "come first: exact (kind \"exact\"), beginning with QUERY (\"prefix\"),\n"
                       "holding it elsewhere (\"anywhere\"), then with a slip of typing or its\n"
                       "letters spread out (\"fuzzy\"); full-text hits follow by relevance\n"
                       "(\"text\"). A QUERY that begins with the start of a package's name and a\n"
                       "colon (\"py:join\") searches that package only. At most N hits (default\n"
                       "20). The words of QUERY are joined by blanks. Exits 1 when the store\n"
                       "holds no index or nothing is found, 2 for a query over the size limits.\n"
                       "The index store is DIR with --store, else the program directory.\n";
    // No short flags; one operand at least and no upper bound, so every word of the query is
    // taken.
    const CommandSyntax syntax = {
        "find [--store DIR] [--limit N] QUERY...", text, "", {}, 1, SIZE_MAX, {"store", "limit"}};
    Arguments args;
    if (auto status = parse_arguments(argc, argv, syntax, args))
        return *status;
    // The whole value must be a number: "20x" stops before the end and is refused, as are 0 and
    // anything over 100000.
    std::size_t limit = 20;
    if (const std::string *l = args.value("limit")) {
        const char *end = l->data() + l->size();
        auto [ptr, ec] = std::from_chars(l->data(), end, limit);
        if (ec != std::errc() || ptr != end || limit == 0 || limit > 100000) {
            error("--limit takes a number from 1 to 100000, not \"%s\"", printable(*l).c_str());
            return kExitUsage;
        }
    }
    // The store is handed on through the environment variable, set before init_se runs.
    if (const std::string *store = args.value("store"))
        ::setenv("QVX_INDEX_STORE", store->c_str(), 1);
    std::string query;
    // Operands are joined with single blanks: "py:join" and "x" give "py:join x".
    for (const std::string &w : args.operands)
        query += (query.empty() ? "" : " ") + w;
    // A query made only of blanks, tabs or line ends is refused as empty.
    if (query.find_first_not_of(" \t\r\n") == std::string::npos) {
        error("%s", "the query is empty: say what to find");
        return kExitUsage;
    }
    if (query.size() > QVX_SE_MAX_QUERY_BYTES) {
        error("the query is too large: at most %d bytes", QVX_SE_MAX_QUERY_BYTES);
        return kExitUsage;
    }

    // Every path after init_se calls release_se before it returns.
    init_se(0);
    if (qvx::se::intree::index_count() == 0) {
        error("there is no search index in the store; make one with \"qpk index%s PKG...\"",
              args.value("store") ? (" --store " + printable(*args.value("store"))).c_str() : "");
        release_se();
        return kExitFail;
    }
    std::shared_ptr<const qvx::quick::QuickIndex> index = qvx::quick::QuickIndex::load();
    // The result is cut to limit again after the call, so no more than limit lines are ever
    // printed.
    std::vector<qvx::quick::QuickHit> hits = qvx::quick::quick_find(*index, query, limit, limit, 0);
    if (hits.size() > limit)
        hits.resize(limit);
    // All lines are built in one string and written with one fwrite; printable is applied to
    // titles and addresses before they are written.
    std::string out;
    for (const qvx::quick::QuickHit &h : hits) {
        out += qvx::quick::kind_name(h.kind);
        out += '\t';
        out += printable(h.title);
        out += '\t';
        out += printable(h.address());
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    release_se();
    // No hits gives exit 1, as the help says.
    return hits.empty() ? kExitFail : kExitOk;
}
