/*
 * Devhelp books: a "NAME.devhelp2" (or ".devhelp2.gz", or the older
 * ".devhelp") XML file. The book's <sub> chapters become categories, its
 * <keyword> entries keywords leading to their anchors. The pages lie beside
 * the book, or in the folder its <book base="..."> names (absolute, or
 * relative to the book's folder): a book installed in a books folder of its
 * own often holds nothing but the book file.
 */
#include "common.h"
#include "import_html.h"
#include "import_plan.h"
#include "inflate.h"

#include <pugixml.hpp>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace qpk {

namespace {

constexpr std::size_t kMaxBook = 64u << 20;
constexpr std::size_t kMaxBookText = 256u << 20;

bool is_book_name(std::string_view n)
{
    return n.ends_with(".devhelp2") || n.ends_with(".devhelp2.gz") || n.ends_with(".devhelp") ||
           n.ends_with(".devhelp.gz");
}

/* The book file in `root`: `root` itself when it is a book file, else the
 * first name in byte order in it that ends in ".devhelp2", ".devhelp2.gz",
 * ".devhelp" or ".devhelp.gz". */
std::string find_book(const std::string &root)
{
    struct stat st;
    if (::stat(root.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return is_book_name(root) ? root : std::string();
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(root.c_str())) {
        while (const dirent *e = ::readdir(dir)) {
            std::string_view n = e->d_name;
            if (is_book_name(n))
                names.emplace_back(n);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : root + "/" + names.front();
}

/* "g_array_new ()" is looked up as "g_array_new". */
std::string keyword_of(std::string name)
{
    name = fold_blanks(name);
    if (name.ends_with(" ()"))
        name.resize(name.size() - 3);
    else if (name.ends_with("()"))
        name.resize(name.size() - 2);
    return name;
}

const char *local_name(const pugi::xml_node &node)
{
    const char *n = node.name();
    const char *colon = std::strrchr(n, ':');
    return colon ? colon + 1 : n;
}

void chapters(const pugi::xml_node &parent, CategoryNode &into, ImportPlan &plan, int depth)
{
    for (pugi::xml_node sub : parent.children()) {
        if (std::strcmp(local_name(sub), "sub") != 0)
            continue;
        std::string name = fold_blanks(sub.attribute("name").as_string());
        std::string anchor;
        std::optional<std::string> path = resolve_link(plan.base, sub.attribute("link").as_string(), &anchor);
        CategoryNode node{name, {}, {}};
        if (depth < 64)
            chapters(sub, node, plan, depth + 1);
        if (!path || !anchor.empty()) {
            /* a chapter that is a place inside a page: its pages join the parent */
            for (std::string &t : node.topics)
                into.topics.push_back(std::move(t));
            for (CategoryNode &c : node.children)
                into.children.push_back(std::move(c));
            continue;
        }
        PageNotes &notes = plan.pages[*path];
        if (notes.title.empty())
            notes.title = name;
        if (node.topics.empty() && node.children.empty()) {
            into.topics.push_back(*path);
            continue;
        }
        node.topics.insert(node.topics.begin(), *path);
        notes.cat_index = true;
        into.children.push_back(std::move(node));
    }
}

} // namespace

bool read_devhelp(const std::string &root, ImportPlan &plan)
{
    std::string book = find_book(root);
    if (book.empty())
        return false;
    std::string raw;
    if (!read_whole_file(book, kMaxBook, raw)) {
        warning("%s: cannot be read; imported as a plain tree", book.c_str());
        return false;
    }
    if (book.ends_with(".gz")) {
        std::string text;
        if (!inflate_bounded(raw, Wrapper::kGzip, kMaxBookText, text)) {
            warning("%s: the book is damaged; imported as a plain tree", book.c_str());
            return false;
        }
        raw = std::move(text);
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(raw.data(), raw.size(), pugi::parse_default);
    pugi::xml_node top = doc.document_element();
    if (!parsed || std::strcmp(local_name(top), "book") != 0) {
        warning("%s: the book is damaged (%s); imported as a plain tree", book.c_str(),
                parsed ? "no <book>" : parsed.description());
        return false;
    }
    plan.kind = "Devhelp";
    plan.base = "/";
    const std::size_t slash = book.rfind('/');
    const std::string book_dir = slash == std::string::npos ? "." : slash == 0 ? "/" : book.substr(0, slash);
    std::string base = top.attribute("base").as_string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (!base.empty())
        plan.pages_root = base.front() == '/' ? base : book_dir + "/" + base;
    else if (book_dir != root)
        plan.pages_root = book_dir; /* the book file was named: its folder */
    plan.title = fold_blanks(top.attribute("title").as_string());
    std::string anchor;
    if (std::optional<std::string> start = resolve_link("/", top.attribute("link").as_string(), &anchor)) {
        plan.top.topics.push_back(*start);
        plan.pages[*start].cat_index = true;
    }
    for (pugi::xml_node section : top.children()) {
        std::string_view name = local_name(section);
        if (name == "chapters") {
            chapters(section, plan.top, plan, 0);
        } else if (name == "functions") {
            for (pugi::xml_node k : section.children()) {
                if (std::strcmp(local_name(k), "keyword") == 0 || std::strcmp(local_name(k), "function") == 0)
                    plan.add_keyword(keyword_of(k.attribute("name").as_string()), k.attribute("link").as_string());
            }
        }
    }
    return true;
}

} // namespace qpk
