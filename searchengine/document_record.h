/*
 * What the engine stores per topic, shared by the indexer and the searcher.
 *
 * Document data: topic path, NUL, title, NUL, level in decimal.
 * Value slots: kSlotLevel the level (Xapian::sortable_serialise), kSlotTitle
 * the title. The searcher reads the data of each hit it returns and sorts
 * those records; it never loads every topic.
 * Boolean terms: "K" + the lower-cased keyword (long ones hashed to fit);
 * for a keyword that leads to an anchor of the page, also "A" + the same
 * keyword text + "\x01" + the anchor (keywords hold no control bytes).
 */
#ifndef QVX_SE_DOCUMENT_RECORD_H
#define QVX_SE_DOCUMENT_RECORD_H

#include <string>
#include <string_view>

namespace qvx::se {

inline constexpr unsigned kSlotLevel = 0;
inline constexpr unsigned kSlotTitle = 1;
inline constexpr std::size_t kKeywordCapacity = 255; /* bytes of a keyword, without the zero */

struct TopicRecord {
    std::string topic_path;
    std::string title;
    int level = 0;
};

std::string encode_record(const TopicRecord &record);
TopicRecord decode_record(std::string_view data);

/* Lower-cases `text` (Unicode), for case-blind keyword matching. */
std::string fold_case(std::string_view text);

/* The keyword cut to fit a 256-byte slot, at a character boundary, with
 * control characters turned into blanks. */
std::string slot_keyword(std::string_view keyword);

/* The boolean term of a keyword. */
std::string keyword_term(std::string_view keyword);

/* The start of the anchor terms of a keyword; an anchor term is this
 * followed by the anchor. */
std::string anchor_term_prefix(std::string_view keyword);

/* The longest term the index takes, in bytes. */
inline constexpr std::size_t kMaxTermBytes = 240;

} // namespace qvx::se

#endif
