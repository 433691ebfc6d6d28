// Bounded inflating of zlib and gzip data (inflate.h).
#include "inflate.h"

#include <zlib.h>

#include <cstdint>

namespace qpk {

bool inflate_bounded(std::string_view in, Wrapper wrapper, std::size_t max_bytes, std::string &out)
{
    // Both callers read their input with a bound far below 4 GiB.
    if (in.size() > UINT32_MAX)
        return false;
    z_stream z{};
    if (inflateInit2(&z, wrapper == Wrapper::kGzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    const std::size_t start = out.size();
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(buffer, sizeof buffer - z.avail_out);
        if (out.size() - start > max_bytes)
            rc = Z_MEM_ERROR;
        else if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            rc = Z_BUF_ERROR; // the stream ends before its end mark
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace qpk
