/*
 * Small text helpers every part of the system uses the same way: trimming
 * ASCII white space, splitting at separators, comparing endings without
 * regard to ASCII case, and encoding a code point as UTF-8. (For a plain
 * ending or beginning, std::string_view's ends_with and starts_with.)
 */
#ifndef QVX_PLATFORM_TEXT_H
#define QVX_PLATFORM_TEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace qvx::platform {

/* Blank, tab, line feed, carriage return, form feed or vertical tab. */
inline bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/* `text` without the ASCII white space at its start and end. */
std::string_view trim(std::string_view text);

/* The pieces of `text` between runs of any of `separators`, in order; empty
 * pieces vanish ("//a//b/" at "/" gives "a", "b"). */
std::vector<std::string_view> split_runs(std::string_view text, std::string_view separators);

/* True when `text` ends in `ending`, ASCII letters compared without regard
 * to case. */
bool ends_with_ignoring_case(std::string_view text, std::string_view ending);

/* Appends the UTF-8 form of `cp`; a value that is no Unicode scalar value
 * (a surrogate, or above U+10FFFF) appends U+FFFD instead. */
void append_utf8(std::string &out, char32_t cp);

} // namespace qvx::platform

#endif
