/*
 * The natural order of titles, the same the contents tree sorts by: keys are
 * trimmed and lower-cased; the first run of digits and dots in A and the run
 * at the same offset in B are compared as numbers (dots removed) when both
 * are present and differ; otherwise the keys compare byte by byte.
 */
#ifndef QVX_SE_NATURAL_ORDER_H
#define QVX_SE_NATURAL_ORDER_H

#include <string>
#include <string_view>

namespace qvx::se {

/* The prepared key: trimmed at both ends, ASCII letters lower-cased. */
std::string natural_key(std::string_view text);

/* -1, 0 or +1 for two prepared keys. */
int natural_compare(std::string_view a, std::string_view b);

} // namespace qvx::se

#endif
