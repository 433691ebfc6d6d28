/*
 * Small text helpers every part of the system uses the same way: trimming
 * ASCII white space, and encoding a code point as UTF-8.
 */
#ifndef QVX_PLATFORM_TEXT_H
#define QVX_PLATFORM_TEXT_H

#include <string>
#include <string_view>

namespace qvx::platform {

/* Blank, tab, line feed, carriage return, form feed or vertical tab. */
inline bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/* `text` without the ASCII white space at its start and end. */
std::string_view trim(std::string_view text);

/* Appends the UTF-8 form of `cp`; a value that is no Unicode scalar value
 * (a surrogate, or above U+10FFFF) appends U+FFFD instead. */
void append_utf8(std::string &out, char32_t cp);

} // namespace qvx::platform

#endif
