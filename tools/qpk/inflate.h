// Inflating compressed data that comes with imported documentation (a
// Sphinx inventory's zlib stream, a gzip-compressed Devhelp book) with a
// bound on what it may inflate to, so a small damaged or hostile file
// cannot fill the memory.
#ifndef QVX_TOOLS_QPK_INFLATE_H
#define QVX_TOOLS_QPK_INFLATE_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qpk {

enum class Wrapper {
    kZlib, // a zlib stream (RFC 1950)
    kGzip, // a gzip file (RFC 1952)
};

enum class Inflated {
    kWhole,    // inflated to its end mark
    kDamaged,  // damaged, or it ends before its end mark
    kTooLarge, // it inflates to more than the bound
};

// Inflates `in` piece by piece (at most 64 KiB each), handing each piece to
// `take` as it comes, so that no more than one piece is held here. Stops
// once more than `max_bytes` came out: no more than `max_bytes` plus one
// piece is ever inflated. `*inflated` (when given) counts the bytes that
// came out.
Inflated inflate_each(std::string_view in, Wrapper wrapper, std::size_t max_bytes,
                      const std::function<void(std::string_view piece)> &take, std::size_t *inflated = nullptr);

// Appends what `in` inflates to to `out`. False when the data is damaged,
// ends before its end mark, or inflates to more than `max_bytes`; `out` may
// then hold part of it.
bool inflate_bounded(std::string_view in, Wrapper wrapper, std::size_t max_bytes, std::string &out);

} // namespace qpk

#endif
