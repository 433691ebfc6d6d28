// Inflating compressed data that comes with imported documentation (a
// Sphinx inventory's zlib stream, a gzip-compressed Devhelp book) with a
// bound on what it may inflate to, so a small damaged or hostile file
// cannot fill the memory.
#ifndef QVX_TOOLS_QPK_INFLATE_H
#define QVX_TOOLS_QPK_INFLATE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace qpk {

enum class Wrapper {
    kZlib, // a zlib stream (RFC 1950)
    kGzip, // a gzip file (RFC 1952)
};

// Appends what `in` inflates to to `out`. False when the data is damaged,
// ends before its end mark, or inflates to more than `max_bytes`; `out` may
// then hold part of it.
bool inflate_bounded(std::string_view in, Wrapper wrapper, std::size_t max_bytes, std::string &out);

} // namespace qpk

#endif
