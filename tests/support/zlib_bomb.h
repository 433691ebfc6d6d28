/*
 * A zlib bomb for tests: a small zlib stream (about a thousandth of its
 * size) that inflates to `size` zero bytes, made piece by piece so that the
 * zeros are never held whole. Header only; the test links zlib.
 */
#ifndef QVX_TESTS_SUPPORT_ZLIB_BOMB_H
#define QVX_TESTS_SUPPORT_ZLIB_BOMB_H

#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qvx::test {

inline std::string zlib_of_zeros(std::size_t size)
{
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::vector<unsigned char> zeros(1 << 20, 0);
    std::string out;
    unsigned char buffer[1 << 16];
    std::size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t now = left < zeros.size() ? left : zeros.size();
        left -= now;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<unsigned char *>(zeros.data());
        z.avail_in = static_cast<uInt>(now);
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(reinterpret_cast<const char *>(buffer), sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

} // namespace qvx::test

#endif
