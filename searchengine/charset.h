/*
 * Text decoding for the indexer: page bytes in a declared or guessed
 * character set become UTF-8.
 */
#ifndef QVX_SE_CHARSET_H
#define QVX_SE_CHARSET_H

#include <string>
#include <string_view>

namespace qvx::se {

/* True when `bytes` is well-formed UTF-8. */
bool is_valid_utf8(std::string_view bytes);

/* The charset a statistical detector (uchardet) finds in `bytes` (it looks
 * at the first 256 KiB), as an iconv name; empty when it finds none. */
std::string detect_charset(std::string_view bytes);

/* Decodes `bytes` from `charset` (any name iconv knows, case ignored; empty
 * means "guess") into UTF-8. Bytes that are not valid in the charset become
 * U+FFFD and decoding goes on. An unknown charset is treated as empty.
 * Guessing: UTF-8 when the bytes are valid UTF-8, else what the detector
 * finds, else GB18030 when they decode cleanly in it, else Windows-1252
 * (which is also what "ISO-8859-1" and "ASCII" are read as). */
std::string to_utf8(std::string_view bytes, std::string_view charset);

/* Replaces every ill-formed sequence of `text` with U+FFFD. */
std::string repair_utf8(std::string_view text);

} // namespace qvx::se

#endif
