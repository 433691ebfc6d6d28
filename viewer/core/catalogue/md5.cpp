/*
 * MD5 as RFC 1321 describes it. The four rounds are written out step by
 * step; whole 64-byte blocks are digested straight from the caller's buffer
 * (read as little-endian words), only a partial block is copied.
 */
#include "md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace qvx::shell {

namespace {

// c is always one of the fixed shift amounts, between 4 and 23, so neither shift reaches 32.
inline std::uint32_t rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

inline std::uint32_t load_le(const std::uint8_t *p)
{
    std::uint32_t v;
    // memcpy reads the four bytes without any alignment demand on p, which may point anywhere in
    // the caller's buffer.
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // On big-endian hosts the bytes are swapped, so the word is always read little-endian as MD5
    // requires.
    v = __builtin_bswap32(v);
#endif
    return v;
}

/* Each step adds the message word and the constant first: they do not
 * wait for the previous step, so only the round function, the rotation and
 * one addition sit on the chain from step to step. G is written as the sum
 * of its two disjoint halves for the same reason. */
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// In each step the register named first takes the new value; the callers rotate the register order
// from step to step.
#define MD5_STEP(f, a, b, c, d, x, t, s)                                                                               \
    do {                                                                                                               \
        (a) += (x) + (t);                                                                                              \
        (a) += f((b), (c), (d));                                                                                       \
        (a) = rotl((a), (s)) + (b);                                                                                    \
    } while (0)
#define MD5_STEP_G(a, b, c, d, x, t, s)                                                                                \
    do {                                                                                                               \
        (a) += (x) + (t);                                                                                              \
        (a) += (c) & ~(d);                                                                                             \
        (a) += (b) & (d);                                                                                              \
        (a) = rotl((a), (s)) + (b);                                                                                    \
    } while (0)

/* Digests `blocks` 64-byte blocks at `p` into `state`. */
void transform(std::uint32_t state[4], const std::uint8_t *p, std::size_t blocks)
{
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Each pass digests one 64-byte block; p moves on by 64 bytes each time.
    for (; blocks > 0; --blocks, p += 64) {
        /* message words are read where they are used, straight from the block */
#define X(k) load_le(p + 4 * (k))
        // The block's starting values are kept for the feed-forward addition at its end.
        const std::uint32_t aa = a, bb = b, cc = c, dd = d;

        MD5_STEP(MD5_F, a, b, c, d, X(0), 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, X(1), 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, X(2), 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, X(3), 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, X(4), 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, X(5), 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, X(6), 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, X(7), 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, X(8), 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, X(9), 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, X(10), 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, X(11), 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, X(12), 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, X(13), 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, X(14), 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, X(15), 0x49b40821, 22);

        // The second round reads the words in the order 1, 6, 11, 0, ...: each index is five more
        // than the last, modulo 16.
        MD5_STEP_G(a, b, c, d, X(1), 0xf61e2562, 5);
        MD5_STEP_G(d, a, b, c, X(6), 0xc040b340, 9);
        MD5_STEP_G(c, d, a, b, X(11), 0x265e5a51, 14);
        MD5_STEP_G(b, c, d, a, X(0), 0xe9b6c7aa, 20);
        MD5_STEP_G(a, b, c, d, X(5), 0xd62f105d, 5);
        MD5_STEP_G(d, a, b, c, X(10), 0x02441453, 9);
        MD5_STEP_G(c, d, a, b, X(15), 0xd8a1e681, 14);
        MD5_STEP_G(b, c, d, a, X(4), 0xe7d3fbc8, 20);
        MD5_STEP_G(a, b, c, d, X(9), 0x21e1cde6, 5);
        MD5_STEP_G(d, a, b, c, X(14), 0xc33707d6, 9);
        MD5_STEP_G(c, d, a, b, X(3), 0xf4d50d87, 14);
        MD5_STEP_G(b, c, d, a, X(8), 0x455a14ed, 20);
        MD5_STEP_G(a, b, c, d, X(13), 0xa9e3e905, 5);
        MD5_STEP_G(d, a, b, c, X(2), 0xfcefa3f8, 9);
        MD5_STEP_G(c, d, a, b, X(7), 0x676f02d9, 14);
        MD5_STEP_G(b, c, d, a, X(12), 0x8d2a4c8a, 20);

        // The third round's words step by three: 5, 8, 11, 14, 1, ...
        MD5_STEP(MD5_H, a, b, c, d, X(5), 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, X(8), 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, X(11), 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, X(14), 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, X(1), 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, X(4), 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, X(7), 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, X(10), 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, X(13), 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, X(0), 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, X(3), 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, X(6), 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, X(9), 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, X(12), 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, X(15), 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, X(2), 0xc4ac5665, 23);

        // The fourth round's words step by seven: 0, 7, 14, 5, ...
        MD5_STEP(MD5_I, a, b, c, d, X(0), 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, X(7), 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, X(14), 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, X(5), 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, X(12), 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, X(3), 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, X(10), 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, X(1), 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, X(8), 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, X(15), 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, X(6), 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, X(13), 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, X(4), 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, X(11), 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, X(2), 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, X(9), 0xeb86d391, 21);

        // The feed-forward addition: each register adds the value it held before the block, modulo
        // 2^32.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_STEP_G
#undef X
#undef MD5_H
#undef MD5_I

/* Closes a file descriptor when it goes out of scope. */
struct Fd {
    // A negative value is the failed-open result and is never closed.
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Md5::Md5() { reset(); }

void Md5::reset()
{
    // The four initial state words of MD5; reset restores them so the object can start a new
    // message.
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    length_ = 0;
    buffered_ = 0;
}

void Md5::update(const void *data, std::size_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    // length_ counts every byte fed in, padding included, so digest reads it before padding.
    length_ += size;
    if (buffered_ > 0) {
        // A partial block is filled first. If the new bytes do not complete it, they stay buffered
        // and nothing is digested.
        std::size_t take = std::min<std::size_t>(64 - buffered_, size);
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        if (buffered_ < 64)
            return;
        transform(state_, buffer_, 1);
        buffered_ = 0;
    }
    // Whole blocks are digested straight from the caller's memory; only the leftover, under 64
    // bytes, is copied into buffer_.
    std::size_t blocks = size / 64;
    if (blocks > 0) {
        transform(state_, p, blocks);
        p += blocks * 64;
        size -= blocks * 64;
    }
    if (size > 0) {
        std::memcpy(buffer_, p, size);
        buffered_ = size;
    }
}

std::array<std::uint8_t, 16> Md5::digest()
{
    // The bit length is taken before padding, because update would count the padding too. It wraps
    // modulo 2^64, as MD5 takes the length.
    std::uint64_t bits = length_ * 8;
    // One 0x80 byte, then zeros. The longest padding is 64 bytes (when buffered_ is 56), which
    // fits.
    std::uint8_t pad[72] = {0x80};
    // Example: 10 bytes buffered take 46 pad bytes and 8 length bytes, one block of 64. 60
    // buffered take 60 pad bytes and 8 length bytes, 128 bytes, two blocks.
    std::size_t pad_len = (buffered_ < 56) ? 56 - buffered_ : 120 - buffered_;
    update(pad, pad_len);
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    update(len, 8);
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            out[static_cast<std::size_t>(i * 4 + k)] = static_cast<std::uint8_t>(state_[i] >> (8 * k));
    // The state is reset after the result, so a second call digests an empty message, not the same
    // one.
    reset();
    return out;
}

std::string Md5::hex_digest()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : digest()) {
        // High nibble first, in lowercase: the byte 0x3c gives "3c", the form is_hex_digest
        // accepts.
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::string md5_hex(std::string_view data)
{
    Md5 md5;
    md5.update(data);
    return md5.hex_digest();
}

std::optional<std::string> md5_file(const std::string &path)
{
    // Fd closes the descriptor on every return below, including the error returns.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        return std::nullopt;
    ::posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The file is read in 1 MiB pieces, so memory use does not grow with the package size.
    constexpr std::size_t kChunk = 1u << 20;
    auto buffer = std::make_unique<std::uint8_t[]>(kChunk);
    Md5 md5;
    for (;;) {
        ssize_t n = ::read(f.fd, buffer.get(), kChunk);
        if (n < 0) {
            // A read cut short by a signal is retried. Any other error yields nothing, and the
            // partial digest is discarded.
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        // A read of zero bytes is the end of the file. An empty file gives the digest of an empty
        // message.
        if (n == 0)
            break;
        md5.update(buffer.get(), static_cast<std::size_t>(n));
    }
    return md5.hex_digest();
}

} // namespace qvx::shell
