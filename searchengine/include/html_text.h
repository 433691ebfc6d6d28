/*
 * The visible text of an HTML page, for indexing.
 */
#ifndef QVX_SE_HTML_TEXT_H
#define QVX_SE_HTML_TEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace qvx::se {

struct PageText {
    std::string title;                 /* <title>, entities decoded, white space folded */
    std::string body;                  /* visible text; scripts, styles and comments dropped */
    std::vector<std::string> keywords; /* <meta name="keywords"> split at "," and ";", trimmed */
};

/* The charset a page declares: a byte-order mark, then <meta charset> or
 * <meta http-equiv content="...; charset=...">. Only a byte-order mark
 * selects UTF-16: a <meta> naming UTF-16 gives "UTF-8", as in browsers.
 * Empty when none is found. */
std::string declared_charset(std::string_view page);

/* Decodes `page` (declared charset, else guessed) and takes it apart. Never
 * fails: malformed markup yields whatever text can be seen. */
PageText html_text(std::string_view page);

/* Decodes character references (&amp; &#65; &#x41; and the common named
 * ones) in UTF-8 text. Unknown references stay as they are. */
std::string decode_entities(std::string_view text);

} // namespace qvx::se

#endif
