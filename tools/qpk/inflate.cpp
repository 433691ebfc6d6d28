// Bounded inflating of zlib and gzip data (inflate.h).
#include "inflate.h"

#include <zlib.h>

#include <cstdint>

namespace qpk {

// Each piece is counted against the bound before `take` sees it, so `take` is handed at most
// `max_bytes` bytes in all; the piece that crosses the bound is dropped and kTooLarge returned.
Inflated inflate_each(std::string_view in, Wrapper wrapper, std::size_t max_bytes,
                      const std::function<void(std::string_view piece)> &take, std::size_t *inflated)
{
    std::size_t count = 0;
    if (inflated)
        *inflated = 0;
    // Every caller reads its input with a bound far below 4 GiB.
    if (in.size() > UINT32_MAX)
        return Inflated::kDamaged;
    z_stream z{};
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer; plain MAX_WBITS expects a zlib
    // header.
    if (inflateInit2(&z, wrapper == Wrapper::kGzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
        return Inflated::kDamaged;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buffer[65536];
    // Stays kDamaged unless the loop reaches the end mark or the bound, so an error from inflate
    // and input that runs out both fall through to it.
    Inflated result = Inflated::kDamaged;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const std::size_t got = sizeof buffer - z.avail_out;
        count += got;
        if (inflated)
            *inflated = count;
        if (count > max_bytes) {
            result = Inflated::kTooLarge;
            break;
        }
        take(std::string_view(buffer, got));
        if (rc == Z_STREAM_END) {
            result = Inflated::kWhole;
            break;
        }
        // All input is used up and the buffer was not filled, so zlib has nothing more to give; a
        // full buffer instead loops again, because more output may be waiting.
        if (z.avail_in == 0 && z.avail_out != 0)
            break; // the stream ends before its end mark
    }
    // Runs on every way out of the loop, releasing zlib's state.
    inflateEnd(&z);
    return result;
}

bool inflate_bounded(std::string_view in, Wrapper wrapper, std::size_t max_bytes, std::string &out)
{
    return inflate_each(in, wrapper, max_bytes, [&](std::string_view piece) { out.append(piece); }) == Inflated::kWhole;
}

} // namespace qpk
