/*
 * The contents tree: the category trees of the catalogued packages joined
 * into one tree of folders and pages, filtered by a collection and sorted
 * in the natural order. Plain data, built off the user-interface thread and
 * shown by CContentsModel.
 *
 * Build rules for each child category of a package's "/___cat", recursively:
 *  - the category's first entry (the first line of its "describ") has its
 *    metadata read; when it says CatIndex, that page stands for the
 *    category: a node with the entry's title and URL, under which the
 *    category's other entries and subcategories go. With a filter the
 *    topic's label does not pass, no node is made and they go under the
 *    parent instead.
 *  - otherwise (or without entries) a folder named after the category, with
 *    no URL; its first entry, if any, is its first page, whatever the filter.
 *  - every further entry is a page under the category's node when the
 *    filter is empty or the topic's label holds the collection exactly.
 * The entries of "/___cat" itself are not shown. A node's URL is "qvfs:" +
 * the package name as catalogued + ":" + the entry as it stands.
 *
 * Order: the children of every node are sorted by their sort keys in the
 * natural order (natural_order.h); a page's key is its text, a folder's the
 * empty text, so folders come first, among themselves in package order.
 * Pages of one key are ordered by their texts.
 *
 * Bounds against damaged or hostile packages: categories nest at most
 * kMaxDepth deep, a package gives at most kMaxCategories categories and
 * the tree at most kMaxNodes nodes; a node's text is cut to kMaxText bytes
 * (at a character boundary). What lies beyond is left out.
 *
 * The package is walked through PackageMetaReader (one open per package);
 * what a package gave is kept for its package state, so building again
 * (another filter, the same catalogue) opens nothing that did not change.
 */
#ifndef QVX_CONTENTS_CONTENTS_TREE_H
#define QVX_CONTENTS_CONTENTS_TREE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvx::contents {

inline constexpr int kMaxDepth = 64;
inline constexpr std::size_t kMaxCategories = 100'000;
inline constexpr std::size_t kMaxNodes = 1'000'000;
inline constexpr std::size_t kMaxText = 1024;

/* One catalogued package: its name as the catalogue lists it (it goes into
 * the URLs) and the path it is opened at. */
struct ContentsPackage {
    std::string name;
    std::string path;
    bool operator==(const ContentsPackage &) const = default;
};

struct ContentsNode {
    std::string text;
    std::string url;                    /* empty: a folder that opens nothing */
    std::int32_t parent = -1;           /* index in ContentsTree::nodes; -1 at the top */
    std::int32_t row = 0;               /* place among its siblings, after the sort */
    std::vector<std::int32_t> children; /* in display order */
    bool operator==(const ContentsNode &) const = default;
};

struct ContentsTree {
    std::vector<ContentsNode> nodes;      /* in the order they were made */
    std::vector<std::int32_t> top;        /* top-level nodes in display order */
    std::vector<std::string> collections; /* collection names of the packages' labels */
    bool operator==(const ContentsTree &) const = default;
};

/* Builds the tree of `packages` in their order with the collection
 * `filter` (empty: every topic), and its collection names. A package that
 * cannot be opened or has no "/___cat" adds nothing. */
ContentsTree build_contents_tree(const std::vector<ContentsPackage> &packages, const std::string &filter);

/* The same in two steps, each package opened once for both: the tree
 * (without collection names) first, so it can be shown at once, then the
 * collection names (qvx::shell::collection_names of the packages). */
class ContentsBuilder {
public:
    explicit ContentsBuilder(std::vector<ContentsPackage> packages);
    ~ContentsBuilder(); /* closes what is still open */
    ContentsBuilder(const ContentsBuilder &) = delete;
    ContentsBuilder &operator=(const ContentsBuilder &) = delete;

    ContentsTree tree(const std::string &filter);
    /* Closes each package after it. */
    std::vector<std::string> collections();

private:
    struct Readers;
    std::vector<ContentsPackage> packages_;
    std::unique_ptr<Readers> readers_;
};

/* How locate compares URLs: every "%20" made a space, a catalogued
 * package named as the catalogue names it, without the "#anchor"
 * (package_names.h). */
std::string locate_form(const std::string &url);

/* Forgets what was kept of the packages (tests, benchmarks). */
void clear_contents_cache();

} // namespace qvx::contents

#endif
