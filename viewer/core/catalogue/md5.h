/*
 * MD5 message digest (RFC 1321), for the package checksums of the catalogue.
 */
#ifndef QVX_SHELL_MD5_H
#define QVX_SHELL_MD5_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvx::shell {

class Md5 {
public:
    Md5();
    void update(const void *data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    /* Finishes and returns the 16-byte digest; the object starts over. */
    std::array<std::uint8_t, 16> digest();
    /* The digest as 32 lower-case hexadecimal digits. */
    std::string hex_digest();

private:
    void reset();
    std::uint32_t state_[4];
    std::uint64_t length_ = 0; /* bytes seen */
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
};

/* MD5 of a byte string, as 32 lower-case hexadecimal digits. */
std::string md5_hex(std::string_view data);

/* MD5 of a file's whole content; nullopt when it cannot be opened or read. */
std::optional<std::string> md5_file(const std::string &path);

} // namespace qvx::shell

#endif
