/*
 * The ".meta" file beside a topic, as the indexer reads it: lines of
 * key ":" value split at runs of CR/LF; the key is the text before the first
 * ":", the value everything after it, both as they stand; keys are compared
 * exactly; the last line of a key wins.
 */
#ifndef QVX_SE_TOPIC_META_H
#define QVX_SE_TOPIC_META_H

#include <string>
#include <string_view>
#include <vector>

namespace qvx::se {

struct TopicMeta {
    bool has_title = false;
    std::string title;                 /* "Title", as is */
    int level = 0;                     /* leading decimal integer of "Level", else 0 */
    std::vector<std::string> keywords; /* "Keywords" split at ";", pieces trimmed, empty ones dropped */
};

/* Reads the file's text (UTF-8, or GB18030 when it is not valid UTF-8; the
 * text ends at the first zero byte). */
TopicMeta parse_topic_meta(std::string_view bytes);

/* The standard text-to-integer reading: leading blanks, a sign, digits;
 * 0 when there are none; clamped to the int range. */
int leading_int(std::string_view text);

} // namespace qvx::se

#endif
