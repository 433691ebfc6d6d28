/*
 * Doxygen output with a tag file (a "*.tag" XML file <tagfile> in the tree
 * or the directory above it, or named itself): classes, namespaces, files
 * and their members become keywords leading to their anchors; groups
 * (modules), namespaces, classes, files and pages become categories
 * listing their pages. A tag file named itself finds its pages beside it,
 * or in the "html" folder beside it (as Doxygen and Debian lay them out);
 * `qpk import --base DIR` names another folder.
 */
#include "common.h"
#include "import_html.h"
#include "import_plan.h"

#include <pugixml.hpp>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace qpk {

namespace {

constexpr std::size_t kMaxTagFile = 256u << 20;

/* The tag files in `dir`, in byte order. */
std::vector<std::string> tag_files(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (const dirent *e = ::readdir(d)) {
            std::string_view n = e->d_name;
            // Only names longer than ".tag" that end in it count, so a file named just ".tag" is
            // passed over, and a ".tag.xml" name is taken only when named itself.
            if (n.size() > 4 && n.substr(n.size() - 4) == ".tag")
                names.push_back(dir + "/" + std::string(n));
        }
        ::closedir(d);
    }
    // Byte order fixes which file wins: the loop below takes the first that parses with a
    // <tagfile> root, so of valid "a.tag" and "b.tag", "a.tag" is used.
    std::sort(names.begin(), names.end());
    return names;
}

/* Doxygen writes file names with or without ".html". */
std::string html_name(std::string name)
{
    std::size_t slash = name.rfind('/');
    // The dot is looked for only after the last slash: "classFoo" and "v1.2/page" both gain
    // ".html", while "index.html" is kept.
    if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        name += ".html";
    return name;
}

struct KindCategory {
    const char *kind;
    const char *name;
};
// Kinds not listed here get no category; class, struct and union share one.
const KindCategory kCategories[] = {
    {"group", "Modules"}, {"namespace", "Namespaces"}, {"class", "Classes"}, {"struct", "Classes"},
    {"union", "Classes"}, {"file", "Files"},           {"page", "Pages"},
};

} // namespace

bool read_doxygen(const std::string &root, ImportPlan &plan)
{
    struct stat st;
    const bool named = ::stat(root.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::vector<std::string> files;
    if (named) {
        auto ends = [&](std::string_view e) {
            // The length must exceed the suffix, so a bare ".tag" is not a tag file.
            return root.size() > e.size() && root.compare(root.size() - e.size(), e.size(), e) == 0;
        };
        if (!ends(".tag") && !ends(".tag.xml"))
            return false;
        files.push_back(root);
    } else {
        files = tag_files(root);
        if (files.empty()) {
            /* Doxygen's html folder with the tag file one level up */
            std::string above = root;
            // Example: "/doc/x/html/" loses its trailing slash, its last part is exactly "html",
            // and "/doc/x" is looked over; "/html" looks over "/".
            while (above.size() > 1 && above.back() == '/')
                above.pop_back();
            const std::size_t slash = above.rfind('/');
            if (slash != std::string::npos && above.compare(slash + 1, std::string::npos, "html") == 0)
                files = tag_files(slash == 0 ? "/" : above.substr(0, slash));
        }
    }
    if (files.empty())
        return false;
    pugi::xml_document doc;
    std::string chosen;
    // One document is reused; load_buffer copies `raw`, so the parse outlives each iteration's
    // buffer, and the break leaves the chosen file's tree in `doc`.
    for (const std::string &f : files) {
        std::string raw;
        // Files that cannot be read are skipped with no warning of their own here.
        if (!read_whole_file(f, kMaxTagFile, raw))
            continue;
        pugi::xml_parse_result parsed = doc.load_buffer(raw.data(), raw.size(), pugi::parse_default);
        if (parsed && std::strcmp(doc.document_element().name(), "tagfile") == 0) {
            chosen = f;
            break;
        }
        warning("%s: not a readable tag file (%s)", f.c_str(), parsed ? "no <tagfile>" : parsed.description());
    }
    if (chosen.empty()) {
        warning("%s: no readable tag file; imported as a plain tree", root.c_str());
        return false;
    }
    plan.kind = "Doxygen";
    plan.base = "/";
    if (named) {
        const std::size_t slash = root.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : root.substr(0, slash);
        struct stat page;
        const bool beside = ::stat((dir + "/index.html").c_str(), &page) == 0;
        const bool in_html = ::stat((dir + "/html/index.html").c_str(), &page) == 0;
        // The html folder is used only when index.html is there and not beside the tag file; when
        // neither holds one, the tag file's own folder is kept.
        plan.pages_root = !beside && in_html ? dir + "/html" : dir;
    }
    // The map only gathers entries; the order of categories comes from the fixed list at the end.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_category; /* category -> (name, page) */
    for (pugi::xml_node compound : doc.document_element().children("compound")) {
        std::string kind = compound.attribute("kind").as_string();
        std::string name = fold_blanks(compound.child_value("name"));
        std::string title = fold_blanks(compound.child_value("title"));
        std::string file = compound.child_value("filename");
        if (file.empty() || name.empty())
            continue;
        file = html_name(file);
        std::string page;
        // With base "/", "classFoo.html" becomes "/classFoo.html"; a name with a scheme or
        // climbing above the top yields nothing, and the compound with all its members is dropped.
        if (std::optional<std::string> p = resolve_link("/", file, nullptr))
            page = *p;
        else
            continue;
        // Pages and directories get no keyword, though pages still get a category below.
        if (kind != "page" && kind != "dir")
            plan.add_keyword(name, file);
        for (const KindCategory &c : kCategories)
            if (kind == c.kind)
                by_category[c.name].emplace_back(title.empty() ? name : title, page);
        // Members of classes, structs, unions and namespaces are qualified: member "push" of
        // "Stack" becomes "Stack::push"; members of files and groups stay bare.
        std::string scope = kind == "class" || kind == "struct" || kind == "union" || kind == "namespace"
            ? name + "::"
            : std::string();
        for (pugi::xml_node member : compound.children("member")) {
            std::string mname = fold_blanks(member.child_value("name"));
            std::string anchorfile = member.child_value("anchorfile");
            std::string anchor = member.child_value("anchor");
            if (mname.empty() || anchorfile.empty())
                continue;
            // Anchorfile "classStack" with anchor "abc" gives "classStack.html#abc".
            std::string href = html_name(anchorfile) + (anchor.empty() ? "" : "#" + anchor);
            plan.add_keyword(scope + mname, href);
        }
    }
    plan.title = fold_blanks(doc.document_element().attribute("project").as_string());
    // The top always starts at "/index.html", whether or not the tree holds it.
    plan.top.topics.push_back("/index.html");
    plan.pages["/index.html"].cat_index = true;
    for (const char *name : {"Modules", "Namespaces", "Classes", "Files", "Pages"}) {
        auto it = by_category.find(name);
        if (it == by_category.end())
            continue;
        // Entries sort by display title, then by page, so each category lists alphabetically.
        std::sort(it->second.begin(), it->second.end());
        CategoryNode node{name, {}, {}};
        for (const auto &[title, page] : it->second) {
            node.topics.push_back(page);
            PageNotes &notes = plan.pages[page];
            // A page already titled, by an earlier category or entry, keeps its first title.
            if (notes.title.empty())
                notes.title = title;
        }
        plan.top.children.push_back(std::move(node));
    }
    return true;
}

} // namespace qpk
