/*
 * Category walks and collection names of packages for the keyword index
 * pane: the walk (bounded), the Label pieces of the listed topics, and the
 * location text of a hit.
 */
#include "dlg_index_packages.h"

#include "topic_meta_file.h"

#include <qvx_fs_open.h>
#include <qvx_fs_walk.h>
#include <text.h>
#include <trace.h>

#include <QString>

#include <algorithm>
#include <set>

namespace qvx::search {

namespace {

// A package held by another program is waited for this long; if the open still fails,
// walk_package_categories returns an empty result.
constexpr int kPackageLockWaitMs = 2000;
// These bounds cover the whole package, not each category: nesting depth below the top, categories
// counted on entry, and file entries read in all categories together.
constexpr int kMaxDepth = 32;
constexpr long kMaxCategories = 20000;
constexpr long kMaxEntries = 200000;

/* A category handle closed when it goes out of scope. */
struct Category {
    // A null handle closes nothing. The child loop in Walk closes each child itself and then nulls
    // the handle, so the destructor only closes a handle that is still set when the loop ends
    // early.
    qvx_fs_category handle = nullptr;
    explicit Category(qvx_fs_category h) : handle(h) { }
    ~Category()
    {
        if (handle)
            qvx_fs_category_close(handle);
    }
    Category(const Category &) = delete;
    Category &operator=(const Category &) = delete;
};

// Holds the state of one package walk. The counters are shared by the whole recursion, so each
// bound stops the rest of the walk once it is reached.
struct Walk {
    PackageCategories out;
    long categories = 0;
    long entries = 0;

    qvx::fs::VisitedDirectories entered;

    // The walk is depth first. A category's own files are recorded before its children are
    // entered, so a topic listed both here and in a descendant keeps this category's path. Between
    // siblings, the earlier one wins.
    void category(qvx_fs_category cat, const std::string &path, int depth)
    {
        // The count is taken before the test. The category that passes kMaxCategories is already
        // refused, and the child loop below also stops once the bound is met.
        if (++categories > kMaxCategories)
            return;
        // When enter refuses a category as one met before, it is neither read nor descended into.
        // Without this, a cyclic tree would only be stopped by the depth and count bounds.
        if (!entered.enter(cat)) {
            /* a damaged package whose categories lead back up */
            qvx::platform::fs_trace("keywords: the category %s was met before; not walked again", path.c_str());
            return;
        }
        // The calls are given 255 of the 256 bytes, and byte 255 is zeroed after each call. The
        // text therefore always ends inside the buffer, even when a call fills every byte it was
        // given.
        char line[256];
        for (int n = qvx_fs_category_first_file(cat, line, 255); n > 0 && entries < kMaxEntries;
             n = qvx_fs_category_next_file(cat, line, 255)) {
            ++entries;
            line[255] = '\0';
            // Normalizing means "a%20b.htm" listed here and "/a b.htm" from the engine land on the
            // same key.
            std::string topic = normalized_topic_path(line);
            // emplace refuses a topic already mapped. topics therefore gets each topic once, in
            // the order it was first met.
            if (out.category_of.emplace(topic, path).second)
                out.topics.push_back(std::move(topic));
        }
        // A category at depth 32 still has its files read, but its children are not entered.
        if (depth >= kMaxDepth)
            return;
        // The child loop also ends when the category bound is reached. The handle of the child
        // fetched last is then closed by Category's destructor.
        for (Category child(qvx_fs_category_first_child(cat)); child.handle && categories < kMaxCategories;
             child.handle = qvx_fs_category_next_child(cat)) {
            // desc is zeroed first. When qvx_fs_category_info fails, the name stays empty and the
            // path gets an empty piece, such as "A / ".
            qvx_fs_category_desc desc{};
            std::string name;
            if (qvx_fs_category_info(child.handle, &desc) == 0) {
                // Forces the fixed name field to end inside its bounds before it is copied.
                desc.name[sizeof desc.name - 1] = '\0';
                name = desc.name;
            }
            // The top category passes an empty path, so its children get their bare name,
            // grandchildren "A / B", and so on. Topics of the top category map to an empty path.
            category(child.handle, path.empty() ? name : path + " / " + name, depth + 1);
            qvx_fs_category_close(child.handle);
            child.handle = nullptr;
        }
    }
};

/* Text comparison without regard to case (case-folded), then exact. */
bool folded_less(const std::string &a, const std::string &b)
{
    // Case-folded texts decide first. Only texts that fold equal, like "Abc" and "abc", fall back
    // to byte order, so the sort still has one fixed order for them.
    const QString fa = QString::fromUtf8(a).toCaseFolded(), fb = QString::fromUtf8(b).toCaseFolded();
    return fa != fb ? fa < fb : a < b;
}

} // namespace

// Worked example: " x%20y.htm " becomes " x y.htm ", is trimmed to "x y.htm", then gets the slash
// and becomes "/x y.htm". An empty or all-blank path becomes "/".
std::string normalized_topic_path(std::string_view path)
{
    std::string p;
    // The extra byte leaves room for the leading slash that may be inserted.
    p.reserve(path.size() + 1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Near the end, substr gives fewer than three characters. A trailing "%2" therefore never
        // matches and is copied as it is.
        if (path.substr(i, 3) == "%20") {
            p += ' ';
            i += 2;
        } else {
            p += path[i];
        }
    }
    p = std::string(qvx::platform::trim(p));
    if (p.empty() || p.front() != '/')
        p.insert(p.begin(), '/');
    return p;
}

PackageCategories walk_package_categories(const std::string &package)
{
    qvx::fs::OpenMode mode;
    mode.lock_wait_ms = kPackageLockWaitMs;
    qvx_fs_package p = qvx::fs::open_package(package.c_str(), mode);
    if (!p)
        return {};
    Walk walk;
    {
        Category top(qvx_fs_category_top(p));
        if (top.handle)
            walk.category(top.handle, std::string(), 0);
    }
    qvx_fs_close(p);
    return std::move(walk.out);
}

// stop is asked before each package and before each topic. A true inside the topic loop leaves
// only that loop; the next package's check then asks stop again.
std::vector<std::string> keyword_filter_names(const std::vector<std::string> &packages,
                                              const std::function<bool()> &stop)
{
    // The set keeps one copy of each exact text. Names that differ only in case both stay, and the
    // case-folded sort places them side by side.
    std::set<std::string> names;
    for (const std::string &package : packages) {
        if (stop && stop())
            break;
        const PackageCategories cats = walk_package_categories(package);
        for (const std::string &topic : cats.topics) {
            if (stop && stop())
                break;
            topic_meta meta;
            meta.topic_path = topic;
            meta.package = package;
            // A topic whose .meta file cannot be read adds no names.
            if (!read_topic_meta(meta))
                continue;
            for (std::string &name : qvx::shell::label_collections(meta.label))
                names.emplace(std::move(name));
        }
    }
    std::vector<std::string> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(), folded_less);
    return sorted;
}

std::string hit_location(const std::string &package, const PackageCategories &categories, const std::string &topic_path)
{
    // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept.
    // With a path like "/opt/orkan/vx.qpk" it is "vx.qpk".
    std::string location = package.substr(package.find_last_of('/') + 1);
    // The engine's spelling of the topic path may differ from the category listing, so it is
    // normalized with the same rule as the walk's keys.
    auto it = categories.category_of.find(normalized_topic_path(topic_path));
    if (it != categories.category_of.end() && !it->second.empty())
        location += ": " + it->second;
    return location;
}

} // namespace qvx::search
