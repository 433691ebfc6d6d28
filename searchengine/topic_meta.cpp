/*
 * Reading a topic's ".meta" notes (title, level, keywords, anchors) for the
 * indexer.
 */
#include "topic_meta.h"

#include "charset.h"
#include "text.h"

#include <climits>

namespace qvx::se {

using qvx::platform::is_ascii_space;
using qvx::platform::trim;

// Skips ASCII blanks, reads one optional sign and the digits after it, and stops at the first
// other byte. For example, "  -12abc" gives -12, "abc" gives 0, 99999999999 gives INT_MAX, and
// -99999999999 gives INT_MIN.
int leading_int(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && is_ascii_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 keeps the long long from overflowing on long digit runs, and
        // still lets the negative side reach INT_MIN exactly after negation.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v);
}

namespace {

/* Calls `take` with each piece of a ";"-separated list, trimmed; empty
 * pieces are dropped. */
template <typename Take> void for_each_piece(std::string_view list, Take take)
{
    std::size_t start = 0;
    // The loop goes one past the end so the last piece is taken; for "a; ;b", take sees "a" and
    // "b".
    for (std::size_t p = 0; p <= list.size(); ++p) {
        if (p == list.size() || list[p] == ';') {
            std::string_view piece = trim(list.substr(start, p - start));
            if (!piece.empty())
                take(piece);
            start = p + 1;
        }
    }
}

} // namespace

// Only keys present in `bytes` are written to `meta`, so fields the caller already set survive
// when the file lacks them; parse_topic_meta passes a fresh TopicMeta.
void apply_topic_meta(std::string_view bytes, TopicMeta &meta)
{
    std::size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    /* GB18030 never uses CR, LF or ":" inside a multi-byte character, so
     * decoding first and splitting after gives the same lines. */
    std::string text = is_valid_utf8(bytes) ? std::string(bytes) : to_utf8(bytes, "GB18030");

    std::string keywords, anchors;
    bool has_keywords = false, has_anchors = false;
    std::string_view s = text;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t e = s.find_first_of("\r\n", i);
        if (e == std::string_view::npos)
            e = s.size();
        std::string_view line = s.substr(i, e - i);
        // Skipping every CR and LF after a line drops empty lines and treats CRLF as one break.
        i = s.find_first_not_of("\r\n", e);
        if (i == std::string_view::npos)
            i = s.size();
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, colon);
        // The value keeps its leading and trailing blanks; only keyword and anchor pieces are
        // trimmed.
        std::string_view value = line.substr(colon + 1);
        if (key == "Title") {
            meta.title = value;
            meta.has_title = true;
        } else if (key == "Brief") {
            meta.brief = value;
            meta.has_brief = true;
        } else if (key == "Level") {
            meta.level = leading_int(value);
            meta.has_level = true;
        } else if (key == "Label") {
            meta.label = value;
            meta.has_label = true;
        } else if (key == "CatIndex") {
            // Only the exact value "1" sets cat_index; " 1" or "true" clear it.
            meta.cat_index = value == "1";
            meta.has_cat_index = true;
        } else if (key == "Keywords") {
            keywords = value;
            has_keywords = true;
        } else if (key == "Anchors") {
            anchors = value;
            has_anchors = true;
        }
    }
    // Splitting happens after the loop, so only the last Keywords line counts. A Keywords line
    // that is present but empty still clears any keywords the caller had.
    if (has_keywords) {
        meta.has_keywords = true;
        meta.keywords.clear();
        for_each_piece(keywords, [&](std::string_view piece) { meta.keywords.emplace_back(piece); });
    }
    if (has_anchors) {
        meta.anchored.clear();
        for_each_piece(anchors, [&](std::string_view piece) {
            // The last '#' splits a piece: "open file#s2" gives keyword "open file" and anchor
            // "s2". With no '#', or nothing after it, the anchor is empty and the whole piece,
            // including any '#', is the keyword.
            std::size_t hash = piece.rfind('#');
            std::string_view anchor = hash == std::string_view::npos ? std::string_view() : piece.substr(hash + 1);
            std::string_view keyword = anchor.empty() ? piece : trim(piece.substr(0, hash));
            if (!keyword.empty())
                meta.anchored.push_back({std::string(keyword), std::string(anchor)});
        });
    }
}

TopicMeta parse_topic_meta(std::string_view bytes)
{
    TopicMeta meta;
    apply_topic_meta(bytes, meta);
    return meta;
}

} // namespace qvx::se
