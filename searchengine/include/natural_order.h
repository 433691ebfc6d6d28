/*
 * The natural order of titles: the one order the contents tree sorts its
 * nodes by and the search engine sorts results by title.
 *
 * A key is prepared once (natural_key): trimmed at both ends, ASCII letters
 * lower-cased. Two keys are compared as sequences of tokens, left to right:
 * a run of digits is one token and compares with another run by its value
 * (leading zeros do not count; equal values: the shorter run first); every
 * other byte is a token of its own and compares by its byte value; a run of
 * digits against a byte compares like the digit "0" would. The first
 * differing token decides; a key that runs out first comes first.
 *
 * So "chapter 1" < "Chapter 2" < "Chapter 10", and section numbers compare
 * part by part: "3.1" < "3.2" < "3.10" < "4.1" (the dot is an ordinary byte
 * between two numbers). The empty key comes before every other key. Digit
 * runs of any length compare without overflow.
 *
 * natural_compare is a total order on keys: 0 only for keys that are the
 * same bytes, antisymmetric and transitive, so a sort's result does not
 * depend on the order of its input. natural_text_compare extends it to the
 * texts themselves (texts with the same key compare byte by byte).
 */
#ifndef QVX_SE_NATURAL_ORDER_H
#define QVX_SE_NATURAL_ORDER_H

#include <string>
#include <string_view>

namespace qvx::se {

/* The prepared key: trimmed at both ends, ASCII letters lower-cased. */
std::string natural_key(std::string_view text);

/* -1, 0 or +1 for two prepared keys; 0 only when they are equal. */
int natural_compare(std::string_view a, std::string_view b);

/* -1, 0 or +1 for two texts: their keys first, then their bytes. */
int natural_text_compare(std::string_view a, std::string_view b);

} // namespace qvx::se

#endif
