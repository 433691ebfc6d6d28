/*
 * What a documentation package must hold to be read well by the viewer. The
 * definitions of doc_check.h.
 */
#include "doc_check.h"

#include "qvx_fs_cpp.h"
#include "qvx_fs_open.h"
#include "topic_meta.h"

#include <memory>
#include <regex>

namespace qvx::test {

namespace {

using Package = fs::PackagePtr;
using Category = fs::CategoryPtr;

// Fills out.files with every regular file under `dir`, keyed by its full in-package path. Anything
// that opens but is not a regular file is taken as a directory and walked, down to 32 levels below
// the root; deeper entries are dropped without any problem being reported.
void read_tree(qvx_fs_package p, const std::string &dir, DocPackage &out, int depth)
{
    qvx_fs_file d = qvx_fs_file_open(p, dir.c_str());
    if (!d)
        return;
    // The names are gathered and the listing handle closed before any child is opened or walked.
    std::vector<std::string> names;
    char name[256];
    for (int n = qvx_fs_file_first(d, name, sizeof name); n > 0; n = qvx_fs_file_next(d, name, sizeof name))
        names.emplace_back(name);
    qvx_fs_file_close(d);
    for (const std::string &n : names) {
        // The root adds no separator of its own: "/" with "A" gives "/A", and "/A" with "b.htm"
        // gives "/A/b.htm".
        const std::string child = (dir == "/" ? "" : dir) + "/" + n;
        const fs::FilePtr f(qvx_fs_file_open(p, child.c_str()));
        // An entry that cannot be opened is skipped and leaves no trace in out.
        if (!f)
            continue;
        if (fs::stat_of(f.get()).kind != fs::kStatRegular) {
            if (depth < 32)
                read_tree(p, child, out, depth + 1);
            continue;
        }
        // emplace keeps the first bytes if a path came up twice.
        out.files.emplace(child, fs::read_open_file(f.get()));
    }
}

std::string category_name(qvx_fs_category c)
{
    qvx_fs_category_desc desc{};
    qvx_fs_category_info(c, &desc);
    return desc.name;
}

// Depth first: a category's own topics go into out.topics before those of its children, each
// paired with the category path. A child's path is the parent's path, "/" and the child's name.
// The top category has path "", so its child "A" gets "/A" and A's child "B" gets "/A/B".
void read_categories(qvx_fs_category c, const std::string &path, DocPackage &out)
{
    char line[256];
    // Passing 255 leaves one byte of the 256 spare.
    for (int n = qvx_fs_category_first_file(c, line, 255); n > 0; n = qvx_fs_category_next_file(c, line, 255))
        out.topics.emplace_back(path, line);
    for (Category child(qvx_fs_category_first_child(c)); child; child.reset(qvx_fs_category_next_child(c)))
        read_categories(child.get(), path + "/" + category_name(child.get()), out);
}

// Case-sensitive: "/X.HTM" is not a page, and its links go unchecked.
bool is_page(const std::string &path) { return path.ends_with(".htm") || path.ends_with(".html"); }

/* The scheme of a link ("http" for "http://x"), empty for a relative one. */
std::string scheme_of(const std::string &link)
{
    // A colon after the first '/', '?' or '#' is part of a path, not a scheme. So "a/b:c" and
    // "x.htm?t=1:2" give "", while "qvfs:other.qpk:/o.htm" gives "qvfs".
    std::size_t colon = link.find(':');
    if (colon == std::string::npos || link.find_first_of("/?#") < colon)
        return {};
    return link.substr(0, colon);
}

bool has_anchor(const std::string &page, const std::string &anchor)
{
    // A plain text search for id="anchor" or name="anchor", with double quotes and no spaces
    // around '='; any other spelling of the attribute is not found.
    return page.find("id=\"" + anchor + "\"") != std::string::npos ||
        page.find("name=\"" + anchor + "\"") != std::string::npos;
}

} // namespace

// `out` is filled, not cleared first. Its name is the last path part, so "/x/vx.qpk" gives
// "vx.qpk", the key check_doc_package looks up for "qvfs:" links. A package without a top category
// reads with no topics, which check_doc_package then reports.
bool read_doc_package(const std::string &path, DocPackage &out, std::string &error)
{
    fs::OpenMode mode;
    mode.mounts = false;
    mode.lock_wait_ms = 10000;
    fs::OpenResult why{};
    Package p(fs::open_package(path.c_str(), mode, &why));
    if (!p) {
        error = path + ": " + fs::open_result_text(why);
        return false;
    }
    std::size_t slash = path.rfind('/');
    out.name = slash == std::string::npos ? path : path.substr(slash + 1);
    read_tree(p.get(), "/", out, 0);
    if (Category top{qvx_fs_category_top(p.get())})
        read_categories(top.get(), "", out);
    return true;
}

std::vector<std::string> links_of(const std::string &path, const std::string &text)
{
    // Matches either quote form of href or src, in any case. Each alternative is its own group,
    // and the first group that took part in the match is the link. Unquoted attribute values are
    // not matched.
    static const std::regex attribute(R"re(\b(?:href|src)\s*=\s*(?:"([^"]*)"|'([^']*)'))re", std::regex::icase);
    // Matches url() in a style sheet: double-quoted, single-quoted, or bare up to the closing ')'.
    // Spaces inside the parentheses are dropped, so url( "c.svg" ) gives "c.svg".
    static const std::regex css_url(R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^)'"\s]*))\s*\))re");
    std::vector<std::string> links;
    const std::regex &re = path.ends_with(".css") ? css_url : attribute;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        for (std::size_t g = 1; g < it->size(); ++g) {
            if ((*it)[g].matched) {
                std::string link = (*it)[g].str();
                // Only "&amp;" is decoded. Each pass searches again from the start, so "&amp;amp;"
                // ends as "&".
                for (std::size_t at; (at = link.find("&amp;")) != std::string::npos;)
                    link.replace(at, 5, "&");
                links.push_back(link);
                break;
            }
        }
    }
    return links;
}

// Example: page "/A/b/c.htm" with link "../style/x.css#k" gives target "../style/x.css" and whole
// "/A/b/../style/x.css". The pieces "", "A", "b", "..", "style", "x.css" leave A, style, x.css,
// giving "/A/style/x.css".
std::string resolve_link(const std::string &page, const std::string &link)
{
    std::string target = link.substr(0, link.find_first_of("?#"));
    std::vector<std::string> parts;
    auto push = [&parts](const std::string &piece) {
        if (piece.empty() || piece == ".")
            return true;
        if (piece == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
            return true;
        }
        parts.push_back(piece);
        return true;
    };
    // For a page with no '/', rfind gives npos and npos + 1 is 0, so dir is empty.
    std::string dir = page.substr(0, page.rfind('/') + 1);
    std::string whole = dir + target;
    std::size_t start = 0;
    // Running the loop up to i == size pushes the last piece, which has no '/' after it.
    for (std::size_t i = 0; i <= whole.size(); ++i) {
        if (i == whole.size() || whole[i] == '/') {
            // A ".." with nothing left to pop means the link climbs above the root, e.g.
            // "/A/c.htm" with "../../x.htm".
            if (!push(whole.substr(start, i - start)))
                return {};
            start = i + 1;
        }
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    // A link that folds to nothing, such as "." from "/c.htm", gives the root.
    return out.empty() ? "/" : out;
}

// Problems come in a fixed order: topics in pkg.topics order, then files in path order (the
// map's), and within a page or style sheet its links in document order. Each line begins with
// pkg.name.
std::vector<std::string> check_doc_package(const DocPackage &pkg,
                                           const std::map<std::string, const DocPackage *> &others)
{
    std::vector<std::string> problems;
    auto problem = [&](const std::string &text) { problems.push_back(pkg.name + ": " + text); };

    if (pkg.topics.empty())
        problem("the category tree lists no topic");
    for (const auto &[category, topic] : pkg.topics) {
        const std::string where = "category \"" + category + "\" lists " + topic;
        if (!pkg.files.count(topic))
            problem(where + ", which does not exist");
        else if (!pkg.files.count(topic + ".meta"))
            problem(where + ", which has no .meta");
    }

    for (const auto &[path, bytes] : pkg.files) {
        // For "/d/gone.htm.meta" the topic is "/d/gone.htm"; a ".meta" file is never scanned for
        // links.
        if (path.ends_with(".meta")) {
            const std::string topic = path.substr(0, path.size() - 5);
            se::TopicMeta meta = se::parse_topic_meta(bytes);
            if (!meta.has_title || meta.title.empty())
                problem(path + " has no title");
            if (!pkg.files.count(topic))
                problem(path + " describes a missing topic");
            continue;
        }
        // Images, PDFs and other files are only ever link targets.
        if (!is_page(path) && !path.ends_with(".css"))
            continue;
        for (const std::string &link : links_of(path, bytes)) {
            const std::string scheme = scheme_of(link);
            const std::string where = path + ": link \"" + link + "\"";
            // The anchor is everything after the first '#'.
            const std::string anchor = link.find('#') == std::string::npos ? "" : link.substr(link.find('#') + 1);
            const DocPackage *in = &pkg;
            std::string target;
            // These links are not checked at all.
            if (scheme == "http" || scheme == "https" || scheme == "mailto") {
                continue;
            } else if (scheme == "qvfs") {
                // For "qvfs:other.qpk:/o.htm" the last colon is at 14, so the package is the 9
                // characters from 5, "other.qpk", and the target is "/o.htm" up to any '?' or '#'.
                // The target is used as written, not folded through resolve_link.
                std::size_t last = link.rfind(':');
                const std::string package = link.substr(5, last - 5);
                auto other = others.find(package);
                if (other == others.end()) {
                    problem(where + " names an unknown package");
                    continue;
                }
                in = other->second;
                // When there is no '?' or '#', npos minus the offset still reaches past the end,
                // so substr takes the rest.
                target = link.substr(last + 1, link.find_first_of("?#", last) - last - 1);
            } else if (!scheme.empty()) {
                problem(where + " has a scheme the viewer does not open");
                continue;
            } else if (!link.empty() && link[0] == '/') {
                problem(where + " begins with \"/\", which does not resolve to the package root");
                continue;
            } else if (link.empty() || link[0] == '#') {
                target = path;
            } else {
                target = resolve_link(path, link);
            }
            // `in` is pkg, or the package a "qvfs:" link named, so both the file and its anchor
            // are looked up there.
            auto file = in->files.find(target);
            if (target.empty() || file == in->files.end()) {
                problem(where + " does not resolve");
                continue;
            }
            // Anchors are checked only in pages; "x.css#a" passes as long as x.css exists.
            if (!anchor.empty() && is_page(target) && !has_anchor(file->second, anchor))
                problem(where + " names an anchor missing from " + target);
        }
    }
    return problems;
}

} // namespace qvx::test
