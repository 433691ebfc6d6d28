/*
 * import_plan.h - what qpk import learns about a documentation tree before
 * and while it packs it: the set's title, the category tree and, per page,
 * the notes that become its ".meta" file.
 *
 * Each kind of tree has its reader (import_sphinx.cpp, import_devhelp.cpp,
 * import_doxygen.cpp); a tree none of them knows is imported by its
 * directory structure (import_writer.cpp). A reader that meets a damaged
 * index says so and gives up, and the tree is imported as a plain one.
 */
#ifndef QVX_TOOLS_QPK_IMPORT_PLAN_H
#define QVX_TOOLS_QPK_IMPORT_PLAN_H

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qpk {

/* A category: a directory under "/___cat", its topics in its "describ". */
struct CategoryNode {
    std::string name;
    std::vector<std::string> topics; /* paths inside the package */
    std::vector<CategoryNode> children;
};

/* What the ".meta" file of one page says beyond what the page itself does. */
struct PageNotes {
    std::string title; /* from the index; the page's own <title> wins when it has one */
    bool cat_index = false;
    bool api = false;               /* an entry of the interface (function, class, ...) leads here */
    std::set<std::string> keywords; /* keywords of the whole page */
    std::set<std::pair<std::string, std::string>> anchors; /* keyword, anchor */
};

struct ImportPlan {
    std::string kind;  /* "Sphinx", "Devhelp", "Doxygen" or "plain" */
    std::string title; /* the set's title: the top category and every page's label */
    std::string base;  /* the directory, inside the package, that the index's links are relative to */
    /* The folder whose files become the package when it is not the folder
     * imported: a Devhelp book's <book base="..."> names where its pages
     * live, which is often not beside the book. */
    std::string pages_root;
    CategoryNode top; /* its name is set from the title when the package is written */
    bool categories_from_directories = false;
    std::map<std::string, PageNotes> pages; /* by path inside the package */
    long keywords_read = 0;                 /* entries of the index that became keywords */
    long keywords_skipped = 0;              /* entries that lead outside the tree */

    /* Adds a keyword of `href` (relative to `base`); false when the link
     * leads outside the tree. `api`: the keyword names an entry of the
     * interface (a function, class, macro, ...), not a label or a term, and
     * marks its page as one. */
    bool add_keyword(const std::string &keyword, const std::string &href, bool api = true);
};

/* The readers: each returns false when the tree is not of its kind or its
 * index is damaged (a warning says which), leaving `plan` for the next.
 * `root` is a folder, or for read_devhelp also the book file itself. */
bool read_sphinx(const std::string &root, ImportPlan &plan);
bool read_devhelp(const std::string &root, ImportPlan &plan);
bool read_doxygen(const std::string &root, ImportPlan &plan);

/* A TOC entry list turned into categories under `parent`: an entry with
 * pages below it becomes a category (its own page its first topic, marked
 * as the category's index), one without becomes a topic; entries that lead
 * into a page (an anchor) give way to the pages below them. */
struct TocEntry;
void categories_from_toc(const std::vector<TocEntry> &entries, const std::string &base_dir, CategoryNode &parent,
                         ImportPlan &plan);

/* A file's whole content, at most `limit` bytes; nothing when it cannot be
 * read or is larger. */
bool read_whole_file(const std::string &path, std::size_t limit, std::string &out);

} // namespace qpk

#endif
