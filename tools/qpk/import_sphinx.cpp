// Sphinx trees: the object inventory "objects.inv" (version 2: four header
// lines, then a zlib stream of lines "name domain:role priority uri
// dispname") gives the keywords, each leading to its anchor; the master
// table of contents ("contents.html", else "index.html") gives the
// categories.
#include "common.h"
#include "fit_layout.h"
#include "import_html.h"
#include "import_plan.h"
#include "inflate.h"

#include <algorithm>
#include <cstdlib>

namespace qpk {

namespace {

constexpr std::size_t kMaxInventory = 64u << 20; /* compressed */
/* What the inventory may inflate to: a few times the tree it describes
 * (a real one is a small part of it), never less than the floor, never
 * more than the ceiling. A zlib bomb or an inventory far larger than its
 * tree is refused once that much came out, before it costs the memory. */
constexpr std::size_t kInventoryTextFloor = 16u << 20;
constexpr std::size_t kInventoryTextCeiling = 512u << 20;
constexpr std::size_t kInventoryTextPerTreeByte = 4;
/* Longer lines are no entries; they are not gathered whole. */
constexpr std::size_t kMaxInventoryLine = 64u << 10;
constexpr std::size_t kMaxTocPage = 64u << 20;

struct InventoryLine {
    std::string name, role, uri, display;
};

/* "name domain:role priority uri dispname"; the name may hold blanks, so
 * the role is the first later word with a ":" that a number follows. */
bool parse_line(std::string_view line, InventoryLine &out)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t s = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > s)
            words.push_back(line.substr(s, i - s));
    }
    auto is_number = [](std::string_view w) {
        if (!w.empty() && w[0] == '-')
            w.remove_prefix(1);
        return !w.empty() && w.find_first_not_of("0123456789") == std::string_view::npos;
    };
    for (std::size_t k = 1; k + 2 < words.size(); ++k) {
        if (words[k].find(':') == std::string_view::npos || !is_number(words[k + 1]))
            continue;
        out.name.assign(line.substr(0, static_cast<std::size_t>(words[k].data() - line.data())));
        while (!out.name.empty() && (out.name.back() == ' ' || out.name.back() == '\t'))
            out.name.pop_back();
        out.role.assign(words[k]);
        out.uri.assign(words[k + 2]);
        std::size_t d = static_cast<std::size_t>(words[k + 2].data() - line.data()) + words[k + 2].size();
        out.display = fold_blanks(line.substr(std::min(d, line.size())));
        return true;
    }
    return false;
}

} // namespace

bool read_sphinx(const std::string &root, ImportPlan &plan)
{
    std::string raw;
    const std::string inventory = root + "/objects.inv";
    if (!read_whole_file(inventory, kMaxInventory, raw))
        return false;
    /* four header lines */
    std::string_view rest = raw;
    std::string project, version;
    for (int line = 0; line < 4; ++line) {
        std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos || rest.empty() || rest[0] != '#') {
            warning("%s: not a Sphinx inventory of version 2; imported as a plain tree", inventory.c_str());
            return false;
        }
        std::string_view text = rest.substr(0, nl);
        if (line == 0 && text.substr(0, 28) != "# Sphinx inventory version 2") {
            warning("%s: not a Sphinx inventory of version 2; imported as a plain tree", inventory.c_str());
            return false;
        }
        if (text.substr(0, 11) == "# Project: ")
            project = fold_blanks(text.substr(11));
        if (text.substr(0, 11) == "# Version: ")
            version = fold_blanks(text.substr(11));
        rest.remove_prefix(nl + 1);
    }
    /* the bytes of the tree, as a package stores them in 1 KiB blocks */
    const TreeCensus census = census_tree(root, false, 1'000'000);
    const std::size_t tree_bytes = static_cast<std::size_t>(census.blocks[0]) * 1024;
    const std::size_t bound = std::clamp(tree_bytes * kInventoryTextPerTreeByte, kInventoryTextFloor,
                                         kInventoryTextCeiling);

    plan.base = "/";
    long unreadable = 0;
    auto take_line = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            return;
        InventoryLine e;
        if (!parse_line(line, e)) {
            ++unreadable;
            return;
        }
        /* pages are found by their titles; parameters of C functions are
         * no keywords */
        if (e.role == "std:doc" || e.role == "c:functionParam")
            return;
        if (!e.uri.empty() && e.uri.back() == '$')
            e.uri = e.uri.substr(0, e.uri.size() - 1) + e.name;
        bool labelled = e.role == "std:label" || e.role == "std:term";
        std::string keyword = labelled && !e.display.empty() && e.display != "-" ? e.display : e.name;
        plan.add_keyword(keyword, e.uri, !labelled);
    };
    /* line by line as the stream inflates: only a line is held at a time */
    std::string pending;
    bool overlong = false; /* the pending line grew past kMaxInventoryLine */
    auto take_piece = [&](std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t nl = piece.find('\n');
            const std::string_view part = piece.substr(0, nl);
            if (!overlong && pending.size() + part.size() <= kMaxInventoryLine)
                pending.append(part);
            else
                overlong = true;
            if (nl == std::string_view::npos)
                return;
            piece.remove_prefix(nl + 1);
            if (overlong)
                ++unreadable;
            else
                take_line(pending);
            pending.clear();
            overlong = false;
        }
    };
    std::size_t inflated = 0;
    const Inflated outcome = inflate_each(rest, Wrapper::kZlib, bound, take_piece, &inflated);
    if (outcome == Inflated::kTooLarge) {
        warning("%s: the inventory inflates to more than %zu bytes (%zu times the %zu bytes of the tree, at least "
                "%zu); refused, imported as a plain tree",
                inventory.c_str(), bound, kInventoryTextPerTreeByte, tree_bytes, kInventoryTextFloor);
        plan = ImportPlan();
        return false;
    }
    if (outcome != Inflated::kWhole) {
        warning("%s: the inventory is damaged; imported as a plain tree", inventory.c_str());
        plan = ImportPlan();
        return false;
    }
    if (overlong)
        ++unreadable;
    else if (!pending.empty())
        take_line(pending);
    raw = std::string();
    if (unreadable)
        warning("%s: %ld lines of the inventory could not be read and are left out", inventory.c_str(), unreadable);
    plan.kind = "Sphinx";
    plan.title = project.empty() ? std::string() : version.empty() ? project : project + " " + version;

    /* the master table of contents */
    for (const char *name : {"contents.html", "index.html"}) {
        std::string page;
        if (!read_whole_file(root + "/" + name, kMaxTocPage, page))
            continue;
        std::vector<TocEntry> toc = toc_lists(page, "toctree-wrapper");
        if (toc.empty())
            continue;
        categories_from_toc(toc, "/", plan.top, plan);
        std::string master = std::string("/") + name;
        plan.top.topics.insert(plan.top.topics.begin(), master);
        plan.pages[master].cat_index = true;
        break;
    }
    return true;
}

} // namespace qpk
