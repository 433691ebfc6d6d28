/*
 * qvx_se_quick.h - what the quick search asks the search engine: every
 * package's keywords with the package they come from, the places one
 * keyword of one package leads to, full-text hits with their relevance
 * weight (fetched only for the hits asked for), and a hit's snippet.
 *
 * Not part of the C interface of libqvx_se.so: C++ entries in the namespace
 * qvx::se::intree, exported beside the ten calls for the programs built
 * with the library. Every entry may run on any thread, beside any other
 * call; none throws.
 */
#ifndef QVX_SE_QUICK_H
#define QVX_SE_QUICK_H

#include "qvx_se_intree.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::se::intree {

/* The distinct keywords of one indexed package, in the order the index
 * keeps them. */
struct KeywordSet {
    std::string package_path; /* as given to create_indexs */
    std::vector<std::string> keywords;
};

/* Every package index of the store now, in the store's order (by folder
 * name); an index that cannot be read is left out. */
QVX_SE_INTREE_API std::vector<KeywordSet> keyword_sets();

/* `text` lower-cased as keyword matching folds it (Unicode). */
QVX_SE_INTREE_API std::string fold_keyword(std::string_view text);

/* One place a keyword leads to. */
struct KeywordTarget {
    std::string topic_path; /* with "#" and the anchor when it leads to one */
    std::string title;
};

/* The places `keyword` (case ignored) leads to in the package
 * `package_path`, in title order as index_search gives them, at most
 * `limit`. Empty when the package has no index or the keyword none. */
QVX_SE_INTREE_API std::vector<KeywordTarget> keyword_targets(const std::string &package_path,
                                                             const std::string &keyword, std::size_t limit);

/* One full-text hit with its relevance. */
struct RankedHit {
    std::string package_path;
    std::string topic_path;
    std::string title;
    int level = 0;
    double weight = 0; /* the matcher's BM25 weight; higher is more relevant */
};

/* The `limit` most relevant hits of the full-text query `query` (the
 * language of full_text_search) over the packages named in `packages`
 * (every indexed package when empty), best first. Relevance is weighed over
 * all the packages searched together. Returns the number of hits stored in
 * *out (replacing its content); -1 for a query over the limits of
 * full_text_search. Only the records of the hits returned are read. */
QVX_SE_INTREE_API int ranked_full_text(const std::string &query, const std::vector<std::string> &packages,
                                       std::size_t limit, std::vector<RankedHit> *out);

/* About `length` bytes of the page `topic_path` of the package
 * `package_path` around the words of `query`, as snippet() makes them
 * (HTML). The package is opened read-only and waited for at most two
 * seconds; empty when it or the page cannot be read, or for a page
 * document. */
QVX_SE_INTREE_API std::string topic_snippet(const std::string &package_path, const std::string &topic_path,
                                            const std::string &query, std::size_t length);

} // namespace qvx::se::intree

#endif
