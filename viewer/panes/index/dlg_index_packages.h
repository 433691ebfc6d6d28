/*
 * What the keyword index pane reads from the packages themselves, beside
 * the search engine: the category tree of a package (where each topic is
 * filed, for the location of a hit) and the collection names that its
 * topics' ".meta" files give in "Label" (the entries of the filter box).
 *
 * Everything here opens packages and reads them: it runs on the pane's
 * worker thread, never on the user-interface thread. Packages are opened
 * read-only, never created, and a package another program holds is waited
 * for two seconds at most (then it counts as missing). A damaged or looping
 * category tree is walked only within fixed bounds (depth 32, 20,000
 * categories, 200,000 entries).
 */
#ifndef QVX_SEARCH_DLG_INDEX_PACKAGES_H
#define QVX_SEARCH_DLG_INDEX_PACKAGES_H

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvx::search {

/* The category tree of one package, as topic path -> category path. */
struct PackageCategories {
    /* normalized topic path -> names of the categories below "/___cat" on
     * the way to the first category (depth first) that lists the topic,
     * joined with " / "; empty for a topic of the top category */
    std::unordered_map<std::string, std::string> category_of;
    std::vector<std::string> topics; /* every listed topic once, in walk order */
};

/* A topic path as categories, URLs and the engine may spell it, made
 * comparable: every "%20" a space, white space trimmed at both ends, a
 * leading "/" added when missing. */
std::string normalized_topic_path(std::string_view path);

/* Walks the category tree of the package file `package`. Empty when the
 * package cannot be opened or has no category tree. */
PackageCategories walk_package_categories(const std::string &package);

/* The collection names of the filter box: every distinct piece of the
 * "Label" values (split at ";", pieces taken exactly, empty pieces left
 * out) of the topics that the packages' category trees list, sorted
 * without regard to case. `stop`, when given, is asked between topics: true
 * ends the reading early (with the names found so far). */
std::vector<std::string> keyword_filter_names(const std::vector<std::string> &packages,
                                              const std::function<bool()> &stop = {});

/* The location of a hit shown by the index results pane: the package's
 * file name, then ": " and the category path when the topic is filed in a
 * category below the top one ("vx.qpk: 用户手册 / 索引"). */
std::string hit_location(const std::string &package, const PackageCategories &categories,
                         const std::string &topic_path);

} // namespace qvx::search

#endif
