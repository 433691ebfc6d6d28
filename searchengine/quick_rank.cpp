/*
 * The keyword ranking of the quick search: the catalogue's layout and the
 * scan (see quick_rank.h for the tiers).
 *
 * The scan looks at every keyword once with one substring search of the
 * folded text, which settles the first three tiers; the fuzzy tier costs
 * more per keyword and is looked for in a second pass only when the first
 * three leave room in the list asked for, since no fuzzy match can come
 * before one of them.
 */
#include "quick_rank.h"

#include "text.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qvx::quick {

namespace {

constexpr std::size_t kMaxKeywordBytes = 255;
/* Longer texts are not looked for with slips or spread letters. */
constexpr std::size_t kMaxFuzzyQuery = 64;

/* A character that separates the parts of a keyword ("os.path.join",
 * "std::vector", "push_back", "Queue join"). */
inline bool is_separator(char32_t c)
{
    /* one bit per separator below 64 (' ', '#', '$', '(', ')', ',', '-',
     * '.', '/', ':', '<', '>') and per one from 64 to 127 ('@', '[', '_') */
    constexpr std::uint64_t kLow = (1ull << ' ') | (1ull << '#') | (1ull << '$') | (1ull << '(') | (1ull << ')') |
        (1ull << ',') | (1ull << '-') | (1ull << '.') | (1ull << '/') | (1ull << ':') | (1ull << '<') | (1ull << '>');
    constexpr std::uint64_t kHigh = (1ull << ('@' - 64)) | (1ull << ('[' - 64)) | (1ull << ('_' - 64));
    if (c < 64)
        return (kLow >> c) & 1;
    if (c < 128)
        return (kHigh >> (c - 64)) & 1;
    return false;
}

/* Whether `x` has more than `most` bits set; clears the lowest set bit at
 * most `most` + 1 times, which is cheap for the small bounds asked here. */
inline bool more_bits_than(std::uint64_t x, unsigned most)
{
    for (unsigned i = 0; i < most && x; ++i)
        x &= x - 1;
    return x != 0;
}

/* Score of an "anywhere" match at byte `pos` of `key`: 0 when the text is
 * the key's last part, 1 when it begins a part, 2 inside a word. */
std::uint32_t anywhere_class(std::string_view key, std::size_t pos, std::size_t length)
{
    const bool begins_part = is_separator(static_cast<unsigned char>(key[pos - 1]));
    if (!begins_part)
        return 2;
    return pos + length == key.size() ? 0 : 1;
}

/* A character of a key as a code point: a key of ASCII only is read as
 * bytes, with no copy into code points. */
inline char32_t code_point(char c) { return static_cast<unsigned char>(c); }
inline char32_t code_point(char32_t c) { return c; }

/* typo_distance for a key of code points or of ASCII bytes. */
template <class Text> unsigned typo_distance_of(Text a, std::u32string_view b, unsigned bound)
{
    const std::size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > bound)
        return bound + 1;
    /* three rows of the optimal-string-alignment table; short texts on the
     * stack, as the fuzzy pass calls this for many keywords */
    constexpr std::size_t kStack = 128;
    unsigned stack[3][kStack + 1];
    std::vector<unsigned> heap;
    unsigned *before = stack[0], *row = stack[1], *next = stack[2];
    if (m > kStack) {
        heap.resize(3 * (m + 1));
        before = heap.data();
        row = before + m + 1;
        next = row + m + 1;
    }
    for (std::size_t j = 0; j <= m; ++j)
        row[j] = static_cast<unsigned>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        next[0] = static_cast<unsigned>(i);
        unsigned least = next[0];
        for (std::size_t j = 1; j <= m; ++j) {
            const unsigned cost = code_point(a[i - 1]) == b[j - 1] ? 0 : 1;
            unsigned v = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + cost});
            if (i > 1 && j > 1 && code_point(a[i - 1]) == b[j - 2] && code_point(a[i - 2]) == b[j - 1])
                v = std::min(v, before[j - 2] + 1);
            next[j] = v;
            least = std::min(least, v);
        }
        if (least > bound)
            return bound + 1;
        unsigned *spare = before;
        before = row;
        row = next;
        next = spare;
    }
    return std::min(row[m], bound + 1);
}

/* The fuzzy score of `key` for `query` (both code points), or max when it
 * does not match. Lower is better: one or two typing slips against a whole
 * part of the key, then the query's characters in order within a short
 * stretch of the key. */
template <class Text> std::uint32_t fuzzy_score(Text key, std::u32string_view query)
{
    /* a sketch of the query's code points (each one bit, code point mod 64) */
    std::uint64_t query_mask = 0;
    for (char32_t c : query)
        query_mask |= std::uint64_t{1} << (c & 63);
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const std::size_t n = query.size();
    const unsigned bound = n >= 8 ? 2 : n >= 4 ? 1 : 0;
    std::uint32_t best = kNone;
    /* typing slips against each run of whole parts ("unique_ptr" and
     * "ptr" of "std::unique_ptr"), and the whole key */
    if (bound > 0) {
        /* the parts' starts and ends; on the stack, as this runs for many
         * keywords a keystroke (a keyword of 255 bytes has at most 256) */
        std::uint8_t starts[kMaxKeywordBytes + 2], ends[kMaxKeywordBytes + 2];
        std::size_t parts = 1;
        starts[0] = 0;
        const std::size_t length = std::min(key.size(), kMaxKeywordBytes);
        for (std::size_t i = 0; i < length; ++i) {
            if (!is_separator(code_point(key[i])))
                continue;
            starts[parts] = static_cast<std::uint8_t>(i + 1);
            ends[parts - 1] = static_cast<std::uint8_t>(i);
            ++parts;
        }
        ends[parts - 1] = static_cast<std::uint8_t>(length);
        /* a run begins at a part's start and ends at the end of the same
         * or a later part; the ends grow, so the runs from one start are
         * walked in order, the sketch of each grown from the one before */
        for (std::size_t si = 0; si < parts; ++si) {
            const std::size_t s = starts[si];
            std::uint64_t run_mask = 0;
            std::size_t sketched = s;
            for (std::size_t ei = si; ei < parts; ++ei) {
                const std::size_t e = ends[ei];
                if (e > s + n + bound)
                    break;
                for (; sketched < e; ++sketched)
                    run_mask |= std::uint64_t{1} << (code_point(key[sketched]) & 63);
                if (e <= s || e - s + bound < n)
                    continue;
                /* a run that lacks more of the query's characters than
                 * the slips allowed cannot match: cheaper to see than to count */
                if (more_bits_than(query_mask & ~run_mask, bound))
                    continue;
                const unsigned d = typo_distance_of(key.substr(s, e - s), query, bound);
                if (d <= bound)
                    best = std::min<std::uint32_t>(best, d);
            }
        }
    }
    /* the query's characters in order: the tightest stretch that holds them */
    if (best == kNone && n >= 2 && key.size() >= n) {
        std::size_t tightest = std::numeric_limits<std::size_t>::max();
        for (std::size_t s = 0; s + n <= key.size(); ++s) {
            if (code_point(key[s]) != query[0])
                continue;
            std::size_t j = 1, i = s + 1;
            for (; i < key.size() && j < n; ++i)
                if (code_point(key[i]) == query[j])
                    ++j;
            if (j < n)
                break; /* no later start can hold them all either */
            tightest = std::min(tightest, i - s);
        }
        const std::size_t allowed = n + std::max<std::size_t>(2, n / 2);
        if (tightest <= allowed)
            best = 2 + static_cast<std::uint32_t>(tightest - n);
    }
    return best;
}

/* A 64-bit sketch of the characters of a text: bit (byte mod 64) of each
 * byte, so a character the text lacks may look present (then the fuzzy
 * test runs in vain) but one it has never looks absent. */
std::uint64_t byte_mask(std::string_view text)
{
    std::uint64_t mask = 0;
    for (unsigned char c : text)
        mask |= std::uint64_t{1} << (c & 63);
    return mask;
}

/* Whether the key lacks more than `most` of the query characters (one per
 * distinct sketch bit): a typing slip mends at most one of them, letters
 * in order mend none. */
bool lacks_more_than(std::uint64_t query, std::uint64_t key, unsigned most)
{
    return more_bits_than(query & ~key, most);
}

/* The ASCII characters of a text, each with a bit of its own: `bits[c]`
 * is the bit of byte c (0 for a byte the text lacks; kWide for every byte
 * of a wider character, so that a key's bits also tell whether it is
 * ASCII only), `all` every bit of the text's characters. A key lacks at least as many code
 * points of the text as the bits it does not hold, so a key that lacks
 * more bits than the typing slips allowed cannot match. Exact where the
 * byte sketch above lets characters share a bit (digits share theirs with
 * letters), and it needs no room kept per keyword. */
struct AsciiSet {
    static constexpr std::uint64_t kWide = std::uint64_t{1} << 63;
    std::array<std::uint64_t, 256> bits{};
    std::uint64_t all = 0;

    explicit AsciiSet(std::string_view text)
    {
        for (std::size_t c = 0x80; c < 256; ++c)
            bits[c] = kWide;
        unsigned next = 0;
        for (unsigned char c : text)
            if (c < 0x80 && !bits[c] && next < 63) {
                bits[c] = std::uint64_t{1} << next++;
                all |= bits[c];
            }
    }
    /* The bits of the text's characters that `key` holds, and kWide when
     * it holds a wider character. */
    std::uint64_t held(std::string_view key) const
    {
        /* four bytes a step into four words: this runs over most keys on
         * each keystroke that needs the fuzzy pass */
        const auto *p = reinterpret_cast<const unsigned char *>(key.data());
        const std::size_t n = key.size();
        std::uint64_t a = 0, b = 0, c = 0, d = 0;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            a |= bits[p[i]];
            b |= bits[p[i + 1]];
            c |= bits[p[i + 2]];
            d |= bits[p[i + 3]];
        }
        for (; i < n; ++i)
            a |= bits[p[i]];
        return a | b | c | d;
    }
};

void decode_into(std::string_view text, std::u32string &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        const int extra = c >= 0xF8 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
}

} // namespace

const char *tier_name(Tier tier)
{
    switch (tier) {
    case Tier::exact:
        return "exact";
    case Tier::prefix:
        return "prefix";
    case Tier::anywhere:
        return "anywhere";
    case Tier::fuzzy:
        return "fuzzy";
    }
    return "fuzzy";
}

std::u32string code_points(std::string_view text)
{
    std::u32string out;
    decode_into(text, out);
    return out;
}

unsigned typo_distance(std::u32string_view a, std::u32string_view b, unsigned bound)
{
    return typo_distance_of(a, b, bound);
}

KeywordCatalog::KeywordCatalog(FoldFunction fold) : fold_(std::move(fold)) { }

std::size_t KeywordCatalog::add_set(const std::vector<std::string> &keywords)
{
    const std::size_t set = set_count_++;
    for (const std::string &k : keywords) {
        if (k.empty() || k.size() > kMaxKeywordBytes)
            continue;
        std::string f = fold_(k);
        if (f.empty() || f.size() > kMaxKeywordBytes ||
            arena_.size() + f.size() + k.size() > std::numeric_limits<std::uint32_t>::max())
            continue;
        Entry e;
        e.offset = static_cast<std::uint32_t>(arena_.size());
        e.length = static_cast<std::uint8_t>(f.size());
        e.shown = f == k ? 0 : static_cast<std::uint8_t>(k.size());
        e.set = static_cast<std::uint16_t>(std::min<std::size_t>(set, 0xFFFF));
        arena_ += f;
        if (e.shown)
            arena_ += k;
        entries_.push_back(e);
        key_bytes_ += k.size();
    }
    /* the catalogue is built once and kept: no room held in reserve */
    arena_.shrink_to_fit();
    entries_.shrink_to_fit();
    return set;
}

std::string_view KeywordCatalog::keyword(std::uint32_t entry) const
{
    const Entry &e = entries_[entry];
    if (!e.shown)
        return folded(e);
    return {arena_.data() + e.offset + e.length, e.shown};
}

std::size_t KeywordCatalog::memory_bytes() const { return arena_.capacity() + entries_.capacity() * sizeof(Entry); }

std::vector<KeywordMatch> KeywordCatalog::rank(std::string_view text, std::size_t limit,
                                               const std::vector<bool> &sets) const
{
    std::vector<KeywordMatch> out;
    const std::string query = fold_(qvx::platform::trim(text));
    if (query.empty() || limit == 0)
        return out;
    const bool all_sets = sets.empty();
    auto wanted = [&](const Entry &e) { return all_sets || (e.set < sets.size() && sets[e.set]); };

    const std::string_view q(query);
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Entry &e = entries_[i];
        if (e.length < q.size() || !wanted(e))
            continue;
        const std::string_view k = folded(e);
        const std::size_t pos = k.find(q);
        if (pos == std::string_view::npos)
            continue;
        KeywordMatch m;
        m.entry = static_cast<std::uint32_t>(i);
        if (pos == 0) {
            m.tier = k.size() == q.size() ? Tier::exact : Tier::prefix;
            m.score = static_cast<std::uint32_t>(k.size());
        } else {
            m.tier = Tier::anywhere;
            m.score = (anywhere_class(k, pos, q.size()) << 16) | static_cast<std::uint32_t>(k.size());
        }
        out.push_back(m);
    }

    if (out.size() < limit) {
        const std::size_t found = out.size();
        const std::u32string qc = code_points(q);
        bool wide = false;
        for (char32_t c : qc)
            wide = wide || c >= 0x80;
        /* a multi-byte character spreads over several sketch bits */
        const std::uint64_t query_mask = byte_mask(q);
        const AsciiSet query_set(q);
        const unsigned bound = qc.size() >= 8 ? 2 : qc.size() >= 4 ? 1 : 0;
        const unsigned allowed_missing = wide ? bound * 3 : bound;
        if (qc.size() >= (wide ? 2u : 3u) && qc.size() <= kMaxFuzzyQuery) {
            std::u32string kc;
            for (std::size_t i = 0; i < count; ++i) {
                /* the cheap tests first: the length (a code point is at
                 * least one byte), then which of the text's characters
                 * the key holds */
                const Entry &e = entries_[i];
                if (e.length + std::size_t{2} < qc.size() || !wanted(e))
                    continue;
                const std::string_view k = folded(e);
                const std::uint64_t held = query_set.held(k);
                if (more_bits_than(query_set.all & ~held, bound))
                    continue; /* lacks too many of the text's ASCII characters */
                /* for a text of ASCII only the test above is the sharper
                 * one: each sketch bit the key lacks is an ASCII character
                 * it lacks */
                if (wide && lacks_more_than(query_mask, byte_mask(k), allowed_missing))
                    continue; /* lacks too many of the text's characters */
                if (std::any_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(found),
                                [i](const KeywordMatch &m) { return m.entry == i; }))
                    continue; /* found above (fewer than the limit) */
                /* a key of ASCII only is scored on its bytes */
                std::size_t points = k.size();
                std::uint32_t s;
                if (!(held & AsciiSet::kWide)) {
                    s = fuzzy_score(k, qc);
                } else {
                    decode_into(k, kc);
                    points = kc.size();
                    if (points + 2 < qc.size())
                        continue;
                    s = fuzzy_score(std::u32string_view(kc), qc);
                }
                if (s == std::numeric_limits<std::uint32_t>::max())
                    continue;
                out.push_back({static_cast<std::uint32_t>(i), Tier::fuzzy,
                               (s << 16) | static_cast<std::uint32_t>(std::min<std::size_t>(points, 0xFFFF))});
            }
        }
    }

    auto better = [this](const KeywordMatch &a, const KeywordMatch &b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (a.score != b.score)
            return a.score < b.score;
        const Entry &ea = entries_[a.entry], &eb = entries_[b.entry];
        const int c = folded(ea).compare(folded(eb));
        if (c != 0)
            return c < 0;
        if (ea.set != eb.set)
            return ea.set < eb.set;
        return a.entry < b.entry;
    };
    if (out.size() > limit) {
        std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(limit), out.end(), better);
        out.resize(limit);
    } else {
        std::sort(out.begin(), out.end(), better);
    }
    return out;
}

} // namespace qvx::quick
