/*
 * The ".meta" file beside a topic: the one reader of its text, used by the
 * indexer and by the viewer.
 *
 * Lines of key ":" value, split at runs of CR/LF (empty lines vanish); the
 * key is the text before the first ":", the value everything after it, both
 * as they stand (no trimming: "Title: X" gives " X"); keys are compared
 * exactly and case-sensitively; lines without ":" and unknown keys are
 * skipped; the last line of a key wins.
 *
 * The text ends at the first zero byte. It is UTF-8 when the bytes are valid
 * UTF-8, else GB18030 (which covers the GBK code page the files are written
 * in); the record always holds UTF-8.
 */
#ifndef QVX_SE_TOPIC_META_H
#define QVX_SE_TOPIC_META_H

#include <string>
#include <string_view>
#include <vector>

namespace qvx::se {

/* A keyword that leads to one place inside its page: the anchor is the
 * URL fragment (without "#"), as it stands in the page's links. */
struct AnchoredKeyword {
    std::string keyword;
    std::string anchor;
};

struct TopicMeta {
    bool has_title = false; /* a "Title" line was there */
    bool has_brief = false; /* ... a "Brief" line, and so on */
    bool has_level = false;
    bool has_label = false;
    bool has_cat_index = false;
    bool has_keywords = false;
    std::string title;                 /* "Title", as is */
    std::string brief;                 /* "Brief", as is */
    int level = 0;                     /* leading decimal integer of "Level", else 0 */
    std::string label;                 /* "Label", as is: collection names separated by ";" */
    bool cat_index = false;            /* "CatIndex" is exactly "1": the category's index page */
    std::vector<std::string> keywords; /* "Keywords" split at ";", pieces trimmed, empty ones dropped */
    /* "Anchors" split at ";", pieces trimmed: each piece is a keyword, "#"
     * and the anchor it leads to (the text after the last "#", which holds
     * no "#" or ";": writers percent-encode those). A piece without "#" or
     * with nothing after its last "#" is a keyword of the whole page. */
    std::vector<AnchoredKeyword> anchored;
};

/* Applies the lines of a ".meta" file to `meta`: each key that occurs sets
 * its field; the fields of keys that do not occur keep their values. */
void apply_topic_meta(std::string_view bytes, TopicMeta &meta);

/* The record of a ".meta" file, starting from an empty one. */
TopicMeta parse_topic_meta(std::string_view bytes);

/* The standard text-to-integer reading: leading blanks, a sign, digits;
 * 0 when there are none; clamped to the int range. */
int leading_int(std::string_view text);

} // namespace qvx::se

#endif
