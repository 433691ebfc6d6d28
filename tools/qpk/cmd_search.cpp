// qpk index / search / keywords: build and query the search engine's indexes
// through the same calls the viewer makes (libqvx_se).
#include "commands.h"
#include "common.h"

#include "qvx_se.h"
#include "html_text.h"
#include "topic_meta.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace qpk;

namespace {

/* Parses a command's arguments; "--store DIR" points the engine at DIR and
 * "--sort MODE" (for `search`) must be "level" or "title". Returns a status
 * to exit with at once, or nothing to go on. */
std::optional<int> parse(int argc, char **argv, const CommandSyntax &syntax, Arguments &out)
{
    if (auto status = parse_arguments(argc, argv, syntax, out))
        return status;
    const std::string *sort = out.value("sort");
    if (sort && *sort != "level" && *sort != "title") {
        error("--sort takes \"level\" or \"title\", not \"%s\"", sort->c_str());
        return kExitUsage;
    }
    if (const std::string *store = out.value("store"))
        ::setenv("QVX_INDEX_STORE", store->c_str(), 1);
    return std::nullopt;
}

/* The title a reader sees for a hit: the topic's ".meta" "Title", else the
 * page's <title>, else the file name. Packages stay open while hits print. */
class TitleReader {
public:
    std::string title(const std::string &package, const std::string &topic)
    {
        auto it = open_.find(package);
        if (it == open_.end())
            it = open_.emplace(package, open_existing(package)).first; /* never creates one */
        qvx_fs_package p = it->second.get();
        std::string name = topic.substr(topic.rfind('/') + 1);
        if (!p)
            return name;
        qvx::se::TopicMeta meta = qvx::se::parse_topic_meta(read(p, topic + ".meta", 1 << 16));
        if (meta.has_title && !meta.title.empty())
            return meta.title;
        std::string page_title = qvx::se::html_text(read(p, topic, 1 << 16)).title;
        if (!page_title.empty())
            return page_title;
        return name;
    }

private:
    static std::string read(qvx_fs_package p, const std::string &path, int limit)
    {
        File f(qvx_fs_file_open(p, path.c_str()));
        if (!f)
            return {};
        std::string out(static_cast<std::size_t>(limit), '\0');
        int n = qvx_fs_file_read(f.get(), out.data(), limit);
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }
    std::map<std::string, Package> open_;
};

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const char *kStoreText = "The index store is DIR with --store, else the program directory.\n";

} // namespace

int cmd_index(int argc, char **argv)
{
    const std::string text = std::string("Builds (or rebuilds) the search index of each package PKG and prints\n"
                                         "the time it took.\n")
                             + kStoreText;
    const CommandSyntax syntax = {"index [--store DIR] PKG...", text.c_str(), "", {}, 1, SIZE_MAX, {"store"}};
    Arguments args;
    if (auto status = parse(argc, argv, syntax, args))
        return *status;
    init_se(0);
    int status = kExitOk;
    for (const std::string &pkg : args.operands) {
        auto start = std::chrono::steady_clock::now();
        int r = create_indexs(pkg.c_str(), 1);
        double ms = ms_since(start);
        if (r != 0) {
            error("%s: not indexed (%s)", printable(pkg).c_str(),
                  r == 1 ? "cannot read the package" : r == 2 ? "cannot write the index store" : "failed");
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
                                         "title, package and path, then the count and the time taken. The words of\n"
                                         "QUERY are joined by blanks (after \"--\" words may begin with \"-\").\n"
                                         "Without --sort hits come by relevance.\n")
                             + kStoreText;
    const CommandSyntax syntax = {
        "search [--store DIR] [--sort level|title] QUERY...", text.c_str(), "", {}, 1, SIZE_MAX, {"store", "sort"}};
    Arguments args;
    if (auto status = parse(argc, argv, syntax, args))
        return *status;
    const std::string sort_mode = args.value("sort") ? *args.value("sort") : "";
    std::string query;
    for (const std::string &w : args.operands)
        query += (query.empty() ? "" : " ") + w;

    init_se(0);
    result_info *hits = nullptr;
    auto start = std::chrono::steady_clock::now();
    int n = full_text_search(query.c_str(), &hits, 0);
    if (hits && !sort_mode.empty())
        sort(sort_mode == "level" ? 1 : 4, hits);
    double ms = ms_since(start);
    TitleReader titles;
    for (int i = 0; i < n; ++i) {
        std::printf("%s\t%s\t%s\n", printable(titles.title(hits[i].package_path, hits[i].topic_path)).c_str(),
                    printable(hits[i].package_path).c_str(), printable(hits[i].topic_path).c_str());
    }
    std::printf("%d hit%s in %.2f ms\n", n, n == 1 ? "" : "s", ms);
    if (hits)
        release_result_info(hits);
    release_se();
    return kExitOk;
}

int cmd_keywords(int argc, char **argv)
{
    const std::string text = std::string("Lists every keyword of the indexed packages, one a line, in the order\n"
                                         "the keyword pane shows them (ascending, case ignored).\n")
                             + kStoreText;
    const CommandSyntax syntax = {"keywords [--store DIR]", text.c_str(), "", {}, 0, 0, {"store"}};
    Arguments args;
    if (auto status = parse(argc, argv, syntax, args))
        return *status;
    init_se(0);
    index_info *list = nullptr;
    int n = get_all_index(&list, 0);
    /* The engine hands them out descending; the pane inserts each at the top. */
    for (int i = n - 1; i >= 0; --i)
        std::printf("%s\n", printable(list[i].keyword).c_str());
    release_index_info(list);
    release_se();
    return kExitOk;
}
