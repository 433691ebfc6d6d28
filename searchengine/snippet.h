/*
 * Snippets: the piece of a topic's text around the words a full-text query
 * matched, for result lists that have no summary of the topic.
 */
#ifndef QVX_SE_SNIPPET_H
#define QVX_SE_SNIPPET_H

#include <string>
#include <string_view>

namespace qvx::se {

/* Only the first kSnippetTextBytes bytes of a text are looked at, so one
 * snippet stays cheap however long the page is. */
inline constexpr std::size_t kSnippetTextBytes = 256u << 10;

/* About `length` bytes of `text` (UTF-8) around the words of `query`, as
 * HTML: the text escaped, each run of matched words inside <b>...</b>, "..." where
 * text is left out. Words match as the query matches them (English stems,
 * Chinese n-grams, phrases). The start of the text when no word occurs;
 * empty for an empty text or a query over the limits. */
std::string make_snippet(std::string_view query, std::string_view text, std::size_t length);

} // namespace qvx::se

#endif
