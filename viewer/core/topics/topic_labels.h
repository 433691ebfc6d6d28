/*
 * The collection-label rule: a topic's "Label" (its ".meta" file) is a list
 * of collection names separated by ";". A collection filter keeps a topic
 * when one piece of the list (the rest after the last ";" too) equals the
 * collection name exactly: case kept, nothing trimmed. The contents pane,
 * the keyword-index pane and the search pane's filter rows all test
 * collections through this one rule.
 */
#ifndef QVX_SHELL_TOPIC_LABELS_H
#define QVX_SHELL_TOPIC_LABELS_H

#include <string>
#include <string_view>
#include <vector>

namespace qvx::shell {

/* The collection names of a label: its pieces between ";", as they stand
 * (case kept, nothing trimmed); empty pieces are left out. */
std::vector<std::string> label_collections(std::string_view label);

/* True when `collection` is one of the pieces of `label`, exactly (an empty
 * piece is a piece: "ARM7;" has the collection ""). */
bool label_has_collection(std::string_view label, std::string_view collection);

} // namespace qvx::shell

#endif
