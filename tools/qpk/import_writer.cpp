/*
 * qpk import's writer: walks the tree once, copies each file into the new
 * package and writes its ".meta" file and the "/___cat" category tree.
 */
#include "import_writer.h"

#include "fit_layout.h"

#include "common.h"
#include "import_html.h"
#include "import_plan.h"
#include "new_package_file.h"
#include "pack.h"

#include "change.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace qpk {

namespace {

/* What the walk saw of one page. */
struct PageSeen {
    // The title, with a Sphinx tree's project suffix already cut off.
    std::string title;
    std::string brief;
    std::vector<std::string> keywords;
};

// The suffix match ignores ASCII case only, so "A.HTM" is a page and "a.xhtml" is not.
bool is_page(std::string_view path)
{
    auto ends = [&](std::string_view e) {
        if (path.size() < e.size())
            return false;
        for (std::size_t i = 0; i < e.size(); ++i) {
            char c = path[path.size() - e.size() + i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != e[i])
                return false;
        }
        return true;
    };
    return ends(".html") || ends(".htm");
}

// A path without "/" is returned whole; one ending in "/" gives an empty name.
std::string base_name(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

/* Sphinx titles end in " — PROJECT documentation": the page's own part. */
std::string page_part_of_title(std::string title)
{
    static const std::string dash = " \xE2\x80\x94 ";
    // rfind cuts at the last dash, so a dash inside the page's own title survives. The at > 0 test
    // keeps a title that begins with the dash, which would otherwise become empty.
    std::size_t at = title.rfind(dash);
    if (at != std::string::npos && at > 0)
        title.resize(at);
    return title;
}

/* A category name fit for a directory entry: no "/" or "\", not "describ",
 * at most 254 bytes. */
std::string category_name(std::string name)
{
    name = fold_blanks(name);
    for (char &c : name)
        if (c == '/' || c == '\\')
            c = '-';
    // The cut steps back to a UTF-8 lead byte, as keywords do, so no character is split.
    if (name.size() > 254) {
        std::size_t cut = 254;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    // "." and ".." would name existing directories rather than a new one.
    if (name.empty() || name == "." || name == "..")
        name = "-";
    // "describ" would clash with the file that lists a category's topics.
    if (name == "describ")
        name = "describ-";
    return name;
}

/* One line of a ".meta" file or entry of a list: no line breaks. */
std::string one_line(std::string_view text)
{
    std::string s = fold_blanks(text);
    return s;
}

class MetaWriter {
public:
    explicit MetaWriter(qvx_fs_package package) : package_(package) { }

    bool exists(const std::string &path)
    {
        // Opening is the existence test; the file is not read.
        File f(qvx_fs_file_open(package_, path.c_str()));
        return static_cast<bool>(f);
    }

    bool write(const std::string &path, const std::string &text)
    {
        File file(qvx_fs_mkfil(package_, path.c_str()));
        if (!file) {
            error("%s: %s", printable(path).c_str(), write_failure(package_, qvx_fs_last_error()).c_str());
            return false;
        }
        // Empty text still creates the file, just with no content.
        if (!text.empty() &&
            qvx_fs_file_write(file.get(), text.data(), static_cast<int>(text.size())) !=
                static_cast<int>(text.size())) {
            error("%s: %s", printable(path).c_str(), write_failure(package_, qvx_fs_last_error()).c_str());
            return false;
        }
        return true;
    }

    bool mkdir(const std::string &path)
    {
        File dir(qvx_fs_mkdir(package_, path.c_str()));
        if (!dir) {
            error("%s: %s", printable(path).c_str(), write_failure(package_, qvx_fs_last_error()).c_str());
            return false;
        }
        return true;
    }

private:
    qvx_fs_package package_;
};

/* Writes `node` as the directory `path` and everything below it; only
 * topics the package holds are listed, each once per category. */
bool write_category(MetaWriter &out, const CategoryNode &node, const std::string &path,
                    const std::map<std::string, PageSeen> &seen, long &categories)
{
    // Each call counts one category, after its directory has been made.
    if (!out.mkdir(path))
        return false;
    ++categories;
    std::string describ;
    std::set<std::string> listed;
    // Topics the walk did not pack are dropped. The listed set keeps a topic to one line per
    // category, though other categories may list it too.
    for (const std::string &t : node.topics)
        if (seen.count(t) && listed.insert(t).second)
            describ += t + "\n";
    // A category without topics gets no describ file at all.
    if (!describ.empty() && !out.write(path + "/describ", describ))
        return false;
    std::set<std::string> names;
    for (const CategoryNode &child : node.children) {
        std::string name = category_name(child.name);
        std::string unique = name;
        // Sibling names that clean to the same string are numbered from 2. For example, children
        // "A", "A", "A (2)" become "A", "A (2)" and "A (2) (2)".
        for (int n = 2; names.count(unique); ++n)
            unique = name + " (" + std::to_string(n) + ")";
        names.insert(unique);
        // The first failure ends the whole walk.
        if (!write_category(out, child, path + "/" + unique, seen, categories))
            return false;
    }
    return true;
}

/* Categories from the folders: a category per folder that holds pages
 * somewhere below it, named by its start page's title or else its name;
 * its pages in name order, the start page first. */
CategoryNode folder_categories(const std::map<std::string, PageSeen> &seen, const std::string &dir,
                               std::map<std::string, PageNotes> &notes)
{
    CategoryNode node;
    std::vector<std::string> pages;
    std::set<std::string> subdirs;
    std::string prefix = dir == "/" ? "/" : dir + "/";
    // seen is sorted, so every path under prefix lies contiguously from lower_bound. Direct pages
    // are split from the first segment of deeper paths. Only pages are in seen, so only folders
    // holding pages somewhere below become children.
    for (auto it = seen.lower_bound(prefix); it != seen.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        std::string rest = it->first.substr(prefix.size());
        std::size_t slash = rest.find('/');
        if (slash == std::string::npos)
            pages.push_back(it->first);
        else
            subdirs.insert(rest.substr(0, slash));
    }
    std::string start;
    // The start page is looked for among direct pages only, in this order of names.
    for (const char *name : {"index.html", "index.htm", "default.htm", "default.html"}) {
        std::string p = prefix + name;
        if (std::find(pages.begin(), pages.end(), p) != pages.end()) {
            start = p;
            break;
        }
    }
    // The root is left unnamed here; its name is set from the set's title later.
    node.name = dir == "/" ? std::string() : base_name(dir);
    if (!start.empty()) {
        node.topics.push_back(start);
        // This creates notes for the start page even in a plain tree, so its .meta reports
        // CatIndex:1.
        notes[start].cat_index = true;
        const std::string &t = seen.at(start).title;
        if (!t.empty() && dir != "/")
            node.name = t;
    }
    for (const std::string &p : pages)
        if (p != start)
            node.topics.push_back(p);
    // Subfolders come from a set, so they are visited in byte order.
    for (const std::string &s : subdirs)
        node.children.push_back(folder_categories(seen, prefix + s, notes));
    return node;
}

/* The levels of imported pages, beside the hand-given 1 to 4 of a written
 * manual: a page that an entry of the interface leads to is what a search
 * most often wants; an index, a table of contents or a search page only
 * leads elsewhere. */
constexpr int kLevelInterface = 3;
constexpr int kLevelPage = 2;
constexpr int kLevelIndex = 1;

/* Index and contents pages by the names documentation tools give them
 * ("index.zh-cn.html", "genindex-A.html", "py-modindex.html", Doxygen's
 * "functions_f.html"): the file name up to its first "." or "_" or "-"
 * letters, case ignored. */
bool index_page_name(std::string_view path)
{
    std::string name = base_name(path);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only "." and "_" end the stem. Dashed names are matched by the prefix rule below:
    // "genindex-a" starts with "genindex" followed by "-". "functions_f.html" has the stem
    // "functions". "searching.html" is not an index page, because "i" follows "search".
    const std::size_t stem_end = name.find_first_of("._");
    const std::string stem = name.substr(0, stem_end);
    static const char *const kIndexStems[] = {"index",   "contents",   "genindex",  "modindex", "py-modindex",
                                              "search",  "annotated",  "classes",   "files",    "functions",
                                              "globals", "namespaces", "hierarchy", "modules",  "toc"};
    for (const char *s : kIndexStems)
        if (stem == s || (stem.rfind(s, 0) == 0 && stem[std::strlen(s)] == '-'))
            return true;
    return false;
}

int imported_level(const std::string &path, const PageNotes *notes)
{
    // The interface mark wins over index names: an API page called "index.html" still gets level
    // 3.
    if (notes && notes->api)
        return kLevelInterface;
    if ((notes && notes->cat_index) || index_page_name(path))
        return kLevelIndex;
    return kLevelPage;
}

std::string meta_text(const std::string &path, const std::string &title, const PageSeen &page, const PageNotes *notes,
                      const std::string &label)
{
    std::string m = "Title:" + one_line(title) + "\n";
    if (!page.brief.empty())
        m += "Brief:" + one_line(page.brief) + "\n";
    m += "Level:" + std::to_string(imported_level(path, notes)) + "\n";
    // The Label line appears only when the set has a title to give.
    if (!label.empty())
        m += "Label:" + label + "\n";
    m += std::string("CatIndex:") + (notes && notes->cat_index ? "1" : "0") + "\n";
    std::set<std::string> keywords;
    // The page's own meta keywords are cleaned here. Keywords from the index were already cleaned
    // when they were added. The set merges both sources, sorted, each keyword once.
    for (const std::string &k : page.keywords) {
        std::string c = one_line(k);
        std::replace(c.begin(), c.end(), ';', ',');
        if (!c.empty())
            keywords.insert(c);
    }
    if (notes)
        keywords.insert(notes->keywords.begin(), notes->keywords.end());
    if (!keywords.empty()) {
        m += "Keywords:";
        bool first = true;
        for (const std::string &k : keywords) {
            m += (first ? "" : ";") + k;
            first = false;
        }
        m += "\n";
    }
    if (notes && !notes->anchors.empty()) {
        m += "Anchors:";
        bool first = true;
        // Each anchor is written as keyword#anchor. The anchor was percent-encoded, so no "#" or
        // ";" inside it can break the list.
        for (const auto &[k, a] : notes->anchors) {
            m += (first ? "" : ";") + k + "#" + a;
            first = false;
        }
        m += "\n";
    }
    return m;
}

} // namespace

int import_tree(const std::string &source, const std::string &target, const ImportOptions &options)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder is imported as that folder.
    if (::stat(source.c_str(), &st) != 0) {
        error("%s: %s", source.c_str(), std::strerror(errno));
        return kExitFail;
    }
    ImportPlan plan;
    // A file can be only a Devhelp book or a Doxygen tag file; a Sphinx tree needs its folder.
    if (!S_ISDIR(st.st_mode)) {
        /* a Devhelp book or a Doxygen tag file may be named by its file */
        if (!S_ISREG(st.st_mode) || options.plain || (!read_devhelp(source, plan) && !read_doxygen(source, plan))) {
            error("%s: not a directory, a Devhelp book or a Doxygen tag file", source.c_str());
            return kExitFail;
        }
    } else if (!options.plain) {
        // Each reader gets a fresh plan, so one that gives up midway leaves nothing behind. The
        // first to succeed wins, tried in the order Sphinx, Devhelp, Doxygen.
        for (auto reader : {read_sphinx, read_devhelp, read_doxygen}) {
            ImportPlan tried;
            if (reader(source, tried)) {
                plan = std::move(tried);
                break;
            }
        }
    }
    if (plan.kind.empty()) {
        plan.kind = "plain";
        plan.categories_from_directories = true;
    }
    // --base overrides whatever folder the book named.
    if (!options.base.empty())
        plan.pages_root = options.base;
    const std::string pages_root = plan.pages_root.empty() ? source : plan.pages_root;
    if (!plan.pages_root.empty()) {
        const bool found = ::stat(pages_root.c_str(), &st) == 0;
        // A path that exists but is not a folder is also reported as not existing.
        if (!found || !S_ISDIR(st.st_mode)) {
            error("%s: the folder of its pages %s %s; not imported", source.c_str(), pages_root.c_str(),
                  found || errno == ENOENT || errno == ENOTDIR ? "does not exist" : std::strerror(errno));
            return kExitFail;
        }
    }

    /* one look over the tree: the package is fitted to it (a ".meta" is
     * written for each page), and the progress counts its files */
    const TreeCensus census = census_tree(pages_root, true, options.limits.max_entries);
    NewPackageFile output;
    if (!output.begin(target, fit_layout(census, 1)))
        return kExitFail;
    Packer packer(output.package(), false, true, options.limits);
    // The temporary folder and the target are skipped, so a package written inside the tree is not
    // packed into itself.
    struct stat skip;
    if (output.temp_dir_stat(skip))
        packer.skip_inode(skip.st_dev, skip.st_ino);
    if (output.target_stat(skip))
        packer.skip_inode(skip.st_dev, skip.st_ino);

    std::map<std::string, PageSeen> seen;
    const bool sphinx = plan.kind == "Sphinx";
    long total = options.progress ? static_cast<long>(census.files) : 0, done = 0, shown = -1;
    packer.on_file([&](const std::string &path, std::string_view first) {
        if (is_page(path)) {
            PageSummary s = summarize_page(first);
            seen[path] = PageSeen{sphinx ? page_part_of_title(std::move(s.title)) : std::move(s.title),
                                  std::move(s.brief), std::move(s.keywords)};
        }
        ++done;
        // A line is printed whenever the whole percentage changes, and at the last file. With 250
        // files, done = 1 prints 0%, done = 2 prints nothing, and done = 3 prints 1%. max(total,
        // done) keeps the shown total from falling below the count when the census counted fewer
        // files.
        if (options.progress && (done * 100 / std::max(total, 1L) != shown || done == total)) {
            shown = done * 100 / std::max(total, 1L);
            std::printf("progress %ld %ld\n", done, std::max(total, done));
            std::fflush(stdout);
        }
    });
    if (!packer.pack(pages_root, "/")) {
        error("%s: not imported", target.c_str());
        return kExitFail;
    }
    if (seen.empty()) {
        /* a set without pages would open nothing: never a success */
        error("%s: no pages (.html or .htm files) in %s%s; not imported", source.c_str(), pages_root.c_str(),
              plan.kind == "Devhelp" && plan.pages_root.empty()
                  ? " (the book names no base folder for its pages, and none lie beside it; name their folder "
                    "with --base DIR)"
                  : plan.kind == "Doxygen" && !plan.pages_root.empty()
                  ? " (the tag file's pages are not beside it; name their folder with --base DIR)"
                  : "");
        return kExitFail;
    }

    /* the set's title */
    std::string title = options.title;
    // The title is chosen in this order: the option, the reader's title, the root start page's
    // title, then the source folder's name.
    if (title.empty())
        title = plan.title;
    for (const char *start : {"/index.html", "/index.htm"})
        if (title.empty() && seen.count(start))
            title = seen[start].title;
    if (title.empty()) {
        std::string s = source;
        // Trailing slashes are stripped so "docs/" gives "docs".
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        title = base_name(s);
    }
    title = one_line(title);
    // The label goes into every .meta, so ";" is replaced in it as in keywords.
    std::string label = title;
    std::replace(label.begin(), label.end(), ';', ',');

    /* categories */
    CategoryNode top = plan.categories_from_directories ? folder_categories(seen, "/", plan.pages) : plan.top;
    top.name = title;

    MetaWriter out(output.package());
    long metas = 0, anchored = 0, page_keywords = 0, lost = 0;
    for (const auto &[path, page] : seen) {
        const std::string meta = path + ".meta";
        // A .meta file that the tree already holds is kept. Its page gets no generated file and is
        // not counted.
        if (out.exists(meta)) {
            warning("%s: the tree has its own; kept", printable(meta).c_str());
            continue;
        }
        auto notes = plan.pages.find(path);
        const PageNotes *n = notes == plan.pages.end() ? nullptr : &notes->second;
        // The page title is chosen in this order: the page's <title>, the index's title, then the
        // file name.
        std::string t = !page.title.empty() ? page.title : n && !n->title.empty() ? n->title : base_name(path);
        /* the set's start page stands for the set: the contents name its
         * top category by this title */
        if (n && n->cat_index && !top.topics.empty() && top.topics.front() == path)
            t = title;
        if (!out.write(meta, meta_text(path, t, page, n, label))) {
            error("%s: not imported", target.c_str());
            return kExitFail;
        }
        ++metas;
        if (n) {
            anchored += static_cast<long>(n->anchors.size());
            page_keywords += static_cast<long>(n->keywords.size());
        }
    }
    // Keywords whose pages were never packed are counted as lost.
    for (const auto &[path, n] : plan.pages)
        if (!seen.count(path))
            lost += static_cast<long>(n.keywords.size() + n.anchors.size());

    long categories = 0;
    // A category tree the tree already holds is kept, and no generated one is written.
    if (out.exists("/___cat")) {
        warning("/___cat: the tree has its own category tree; kept");
    } else {
        if (!out.mkdir("/___cat") || !write_category(out, top, "/___cat/" + category_name(title), seen, categories)) {
            error("%s: not imported", target.c_str());
            return kExitFail;
        }
    }
    if (lost || plan.keywords_skipped)
        warning("%ld keywords of the index lead to pages the tree does not hold and are left out",
                lost + plan.keywords_skipped);
    // Nothing is committed until every .meta file and category has been written; each earlier
    // failure returns before this point.
    if (!output.commit())
        return kExitFail;
    if (options.counts) {
        // The counts line gives three numbers: pages with .meta, keywords including anchored ones,
        // and categories.
        std::printf("counts %ld %ld %ld\n", metas, anchored + page_keywords, categories);
        std::fflush(stdout);
    }
    if (!options.quiet) {
        const PackTotals &t = packer.totals();
        std::printf("%s: %s tree \"%s\": %ld pages with .meta, %ld keywords (%ld leading to anchors), "
                    "%ld categories; %ld files, %lld bytes\n",
                    target.c_str(), plan.kind.c_str(), title.c_str(), metas, anchored + page_keywords, anchored,
                    categories, t.files, t.bytes);
    }
    return kExitOk;
}

} // namespace qpk
