/*
 * quick_rank.h - the ranking of the quick search over keywords: a compact
 * catalogue of every keyword of every documentation set, and one scan that
 * sorts the keywords a typed text finds into tiers:
 *
 *   exact     the keyword is the text (case ignored);
 *   prefix    the keyword begins with the text; shorter keywords first;
 *   anywhere  the keyword holds the text elsewhere: where the text is the
 *             keyword's last part ("join" in "os.path.join") first, then
 *             where it begins a part ("join" in "str.join_all"), then
 *             inside a word; shorter keywords first;
 *   fuzzy     the text with one or two typing slips ("unqiue_ptr" for a
 *             part "unique_ptr"), or its characters in order with little
 *             between them ("vectr" in "vector"); fewer slips and tighter
 *             matches first. Characters are whole code points, so Chinese
 *             matches by characters. Looked for only when the other tiers
 *             leave room in the list asked for.
 *
 * Ties go to the keyword that comes first without regard to case, then to
 * the set that comes first. Widget-free and engine-free: the keywords come
 * in through add_set, the folding of case through a function given once.
 */
#ifndef QVX_QUICK_RANK_H
#define QVX_QUICK_RANK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::quick {

enum class Tier : std::uint8_t { exact = 0, prefix = 1, anywhere = 2, fuzzy = 3 };

/* The name "exact", "prefix", "anywhere" or "fuzzy". */
const char *tier_name(Tier tier);

/* One keyword found: its entry in the catalogue, tier and score within the
 * tier (lower is better). */
struct KeywordMatch {
    std::uint32_t entry = 0;
    Tier tier = Tier::exact;
    std::uint32_t score = 0;
};

/* Case folding of keywords and typed text (UTF-8 in, UTF-8 out). */
using FoldFunction = std::function<std::string(std::string_view)>;

class KeywordCatalog {
public:
    explicit KeywordCatalog(FoldFunction fold);

    /* Adds a set's keywords; returns the set's number (0, 1, ...). A keyword
     * longer than 255 bytes is left out. At most 65,535 sets. */
    std::size_t add_set(const std::vector<std::string> &keywords);

    std::size_t size() const { return entries_.size(); }
    std::size_t set_count() const { return set_count_; }

    /* The keyword of an entry as the set spells it, and its set. */
    std::string_view keyword(std::uint32_t entry) const;
    std::size_t set_of(std::uint32_t entry) const { return entries_[entry].set; }

    /* The best `limit` keywords for `text`, best first, from the sets whose
     * flag in `sets` is true (all sets when `sets` is empty). */
    std::vector<KeywordMatch> rank(std::string_view text, std::size_t limit, const std::vector<bool> &sets = {}) const;

    /* Bytes the catalogue holds for its keywords (text and entries). */
    std::size_t memory_bytes() const;
    /* Bytes of the keywords as given. */
    std::size_t key_bytes() const { return key_bytes_; }

    std::string fold(std::string_view text) const { return fold_(text); }

private:
    /* One keyword: the folded text at `offset` in the arena, followed by
     * the spelling when it differs (`shown` bytes; 0 when the same). */
    struct Entry {
        std::uint32_t offset;
        std::uint8_t length;
        std::uint8_t shown;
        std::uint16_t set;
    };
    std::string_view folded(const Entry &e) const { return {arena_.data() + e.offset, e.length}; }

    FoldFunction fold_;
    std::string arena_;
    std::vector<Entry> entries_;
    std::size_t set_count_ = 0;
    std::size_t key_bytes_ = 0;
};

/* Damerau-Levenshtein distance (adjacent swaps count one) between two code
 * point strings, or `bound` + 1 once it is certain to exceed `bound`. */
unsigned typo_distance(std::u32string_view a, std::u32string_view b, unsigned bound);

/* The code points of UTF-8 text (a bad byte becomes U+FFFD). */
std::u32string code_points(std::string_view text);

} // namespace qvx::quick

#endif
