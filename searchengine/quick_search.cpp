/*
 * The quick search over the engine: the sets and their keyword catalogue,
 * scopes, and the one list of keywords then full-text hits.
 */
#include "quick_search.h"

#include "text.h"

#include <algorithm>

namespace qvx::quick {

namespace {

/* A keyword may name more places; the quick list opens the first. */
constexpr std::size_t kTargetsPerKeyword = 1;

bool scope_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '+' ||
        c == '_';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool begins_with_folded(std::string_view text, std::string_view start)
{
    // Compares ASCII letters case-insensitively. An empty `start` matches any text. Bytes outside
    // A–Z are compared as they are.
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (lower(text[i]) != lower(start[i]))
            return false;
    return true;
}

HitKind kind_of(Tier tier)
{
    switch (tier) {
    case Tier::exact:
        return HitKind::exact;
    case Tier::prefix:
        return HitKind::prefix;
    case Tier::anywhere:
        return HitKind::anywhere;
    case Tier::fuzzy:
        return HitKind::fuzzy;
    }
    // Reached only for a value outside the four named tiers.
    return HitKind::fuzzy;
}

} // namespace

// Takes the part after the last '/' or '\\' and drops a trailing ".qpk" in any case. For example,
// "docs/Manual.QPK" gives "Manual". A bare ".qpk" is left whole, because the name must be longer
// than four bytes.
std::string short_name(std::string_view package_path)
{
    std::size_t slash = package_path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? package_path : package_path.substr(slash + 1);
    if (name.size() > 4 && begins_with_folded(name.substr(name.size() - 4), ".qpk"))
        name.remove_suffix(4);
    return std::string(name);
}

const char *kind_name(HitKind kind)
{
    switch (kind) {
    case HitKind::exact:
        return "exact";
    case HitKind::prefix:
        return "prefix";
    case HitKind::anywhere:
        return "anywhere";
    case HitKind::fuzzy:
        return "fuzzy";
    case HitKind::text:
        return "text";
    }
    // Reached only for a value outside the named kinds.
    return "text";
}

// Builds "qvfs:" + package + ":" + topic. For example, package "a.qpk" and topic "x/y" give
// "qvfs:a.qpk:x/y".
std::string QuickHit::address() const { return "qvfs:" + package_path + ":" + topic_path; }

// The catalogue folds keywords with the engine's own keyword folding, so ranked lookups match the
// way the engine spells keywords.
QuickIndex::QuickIndex() : catalog_([](std::string_view t) { return qvx::se::intree::fold_keyword(t); }) { }

std::shared_ptr<const QuickIndex> QuickIndex::load() { return from_sets(qvx::se::intree::keyword_sets()); }

// Set i in `sets_` is the i-th set added to the catalogue, which is why `catalog_.set_of` can
// index `sets_` directly.
std::shared_ptr<const QuickIndex> QuickIndex::from_sets(std::vector<qvx::se::intree::KeywordSet> sets)
{
    std::shared_ptr<QuickIndex> index(new QuickIndex);
    for (auto &s : sets) {
        // Stops at 65535 sets; any later sets are not indexed.
        if (index->sets_.size() >= 0xFFFF)
            break;
        index->catalog_.add_set(s.keywords);
        index->sets_.push_back({s.package_path, short_name(s.package_path)});
        // Frees each set's keyword list once the catalogue has taken it, so the input vector holds
        // no second copy.
        std::vector<std::string>().swap(s.keywords);
    }
    return index;
}

// Recognises a leading "name:" scope. For "api: open", the prefix is "api", the text is "open",
// and the chosen sets are those whose short name begins with "api" in any case. "std::vector" gets
// no scope because of the "::". If no set name matches, the whole trimmed input, colon included,
// becomes the query text.
Scope QuickIndex::scope(std::string_view typed) const
{
    Scope out;
    std::string_view t = qvx::platform::trim(typed);
    std::size_t n = 0;
    while (n < t.size() && scope_char(t[n]))
        ++n;
    if (n > 0 && n < t.size() && t[n] == ':' && (n + 1 == t.size() || t[n + 1] != ':')) {
        const std::string_view prefix = t.substr(0, n);
        // One flag per set, in the same order as `sets_`, so the catalogue and `scope_packages`
        // can test set i.
        std::vector<bool> chosen(sets_.size(), false);
        bool any = false;
        for (std::size_t i = 0; i < sets_.size(); ++i)
            if (begins_with_folded(sets_[i].name, prefix))
                chosen[i] = any = true;
        if (any) {
            out.prefix = std::string(prefix);
            out.sets = std::move(chosen);
            out.text = std::string(qvx::platform::trim(t.substr(n + 1)));
            return out;
        }
    }
    out.text = std::string(t);
    return out;
}

// An empty `scope.sets` means no scope was typed, so every set's package is returned.
std::vector<std::string> QuickIndex::scope_packages(const Scope &scope) const
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < sets_.size(); ++i)
        if (scope.sets.empty() || (i < scope.sets.size() && scope.sets[i]))
            out.push_back(sets_[i].package_path);
    return out;
}

std::vector<QuickHit> QuickIndex::keywords(const Scope &scope, std::size_t limit) const
{
    std::vector<QuickHit> out;
    if (scope.text.empty() || limit == 0)
        return out;
    // Each ranked entry names a keyword and the set it came from. Its place is then looked up in
    // that set's package.
    for (const KeywordMatch &m : catalog_.rank(scope.text, limit, scope.sets)) {
        const DocSet &set = sets_[catalog_.set_of(m.entry)];
        const std::string keyword(catalog_.keyword(m.entry));
        std::vector<qvx::se::intree::KeywordTarget> targets = qvx::se::intree::keyword_targets(
            set.package_path, keyword, kTargetsPerKeyword);
        // A keyword with no target in its package is dropped, so fewer than `limit` hits can come
        // back.
        if (targets.empty())
            continue;
        QuickHit h;
        h.kind = kind_of(m.tier);
        h.title = keyword;
        h.detail = std::move(targets.front().title);
        h.set = set.name;
        h.package_path = set.package_path;
        h.topic_path = std::move(targets.front().topic_path);
        out.push_back(std::move(h));
    }
    return out;
}

std::vector<QuickHit> QuickIndex::full_text(const Scope &scope, std::size_t limit, std::size_t snippet_bytes) const
{
    std::vector<QuickHit> out;
    if (scope.text.empty() || limit == 0)
        return out;
    /* the sets of this index only (a set left out of it is left out of
     * its full text too) */
    std::vector<std::string> packages = scope_packages(scope);
    if (packages.empty())
        return out;
    std::vector<qvx::se::intree::RankedHit> hits;
    // A result of zero or less, whether no hits or a failure, yields an empty list.
    if (qvx::se::intree::ranked_full_text(scope.text, packages, limit, &hits) <= 0)
        return out;
    for (auto &r : hits) {
        QuickHit h;
        h.kind = HitKind::text;
        h.title = std::move(r.title);
        h.set = short_name(r.package_path);
        h.package_path = std::move(r.package_path);
        h.topic_path = std::move(r.topic_path);
        h.weight = r.weight;
        h.level = r.level;
        // A snippet is read for each hit only when a nonzero size is asked for.
        if (snippet_bytes > 0)
            h.snippet = qvx::se::intree::topic_snippet(h.package_path, h.topic_path, scope.text, snippet_bytes);
        out.push_back(std::move(h));
    }
    return out;
}

// Keyword hits come first, in catalogue rank order, and full-text hits follow. The two lists are
// not merged or deduplicated.
std::vector<QuickHit> quick_find(const QuickIndex &index, std::string_view typed, std::size_t keyword_limit,
                                 std::size_t text_limit, std::size_t snippet_bytes)
{
    const Scope scope = index.scope(typed);
    std::vector<QuickHit> out = index.keywords(scope, keyword_limit);
    std::vector<QuickHit> text = index.full_text(scope, text_limit, snippet_bytes);
    out.insert(out.end(), std::make_move_iterator(text.begin()), std::make_move_iterator(text.end()));
    return out;
}

} // namespace qvx::quick
