/*
 * quick_search.h - the quick search: one typed text, one list over every
 * catalogued documentation set. Keywords come first in the tiers of
 * quick_rank.h, each leading to the first place it names; full-text hits
 * follow by relevance (the engine's BM25 weight), each with a snippet when
 * asked for. A text that begins with a set's short name or the start of it
 * and a colon ("py:join", "cpp: vector") searches only the sets whose short
 * name begins so; the short name is the package's file name without its
 * extension ("python3" for ".../python3.qpk").
 *
 * Widget-free, for the viewer's quick search and `qpk find` alike. A
 * QuickIndex is built once (on a worker: it reads every index) and read by
 * any number of threads after.
 */
#ifndef QVX_QUICK_SEARCH_H
#define QVX_QUICK_SEARCH_H

#include "qvx_se_quick.h"
#include "quick_rank.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::quick {

/* One documentation set: a catalogued package. */
struct DocSet {
    std::string package_path;
    std::string name; /* short name */
};

/* The short name of a package path. */
std::string short_name(std::string_view package_path);

enum class HitKind { exact, prefix, anywhere, fuzzy, text };

/* "exact", "prefix", "anywhere", "fuzzy" or "text". */
const char *kind_name(HitKind kind);

struct QuickHit {
    HitKind kind = HitKind::text;
    std::string title;  /* the keyword, or the topic's title */
    std::string detail; /* a keyword's topic title */
    std::string set;    /* the set's short name */
    std::string package_path;
    std::string topic_path; /* with "#anchor" where a keyword leads to one */
    std::string snippet;    /* HTML, full-text hits only, when asked */
    double weight = 0;      /* full-text hits: BM25 weight */
    int level = 0;

    bool is_keyword() const { return kind != HitKind::text; }
    /* "qvfs:" + package path + ":" + topic path */
    std::string address() const;
};

/* A typed text split into its scope and what is searched for. */
struct Scope {
    std::string text;       /* without the scope prefix */
    std::string prefix;     /* the scope as typed ("py"), empty for none */
    std::vector<bool> sets; /* per set: searched; empty when all are */
};

class QuickIndex {
public:
    /* Every set of the index store with its keywords (reads every index). */
    static std::shared_ptr<const QuickIndex> load();
    static std::shared_ptr<const QuickIndex> from_sets(std::vector<qvx::se::intree::KeywordSet> sets);

    const std::vector<DocSet> &sets() const { return sets_; }
    const KeywordCatalog &catalog() const { return catalog_; }

    /* The scope of a typed text: a leading word of letters, digits, "-" or
     * "+" followed by one ":" (not "::") names a scope when some set's
     * short name begins with it (case ignored); otherwise the whole text is
     * searched everywhere. */
    Scope scope(std::string_view typed) const;

    /* The best `limit` keywords, each with the first place it leads to;
     * a keyword that leads nowhere any more is left out. */
    std::vector<QuickHit> keywords(const Scope &scope, std::size_t limit) const;

    /* The `limit` most relevant full-text hits of the scope's text, with
     * snippets (about `snippet_bytes`) when that is not 0. */
    std::vector<QuickHit> full_text(const Scope &scope, std::size_t limit, std::size_t snippet_bytes) const;

private:
    QuickIndex();
    std::vector<std::string> scope_packages(const Scope &scope) const;

    std::vector<DocSet> sets_;
    KeywordCatalog catalog_;
};

/* Keywords, then full-text hits, for `typed` in one list. */
std::vector<QuickHit> quick_find(const QuickIndex &index, std::string_view typed, std::size_t keyword_limit,
                                 std::size_t text_limit, std::size_t snippet_bytes);

} // namespace qvx::quick

#endif
