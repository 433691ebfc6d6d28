// Little-endian writing into, and bounds-checked reading from, template
// blocks. Internal to the resource library.
#ifndef QVX_RESOURCES_TEMPLATE_BYTES_H
#define QVX_RESOURCES_TEMPLATE_BYTES_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx::res::detail {

// Writes into a block whose size was computed in advance; the block is
// zero-filled, so padding is only a move of the position.
class BlockWriter {
public:
    explicit BlockWriter(std::size_t size) : block_(size) { }

    void word(std::uint16_t v)
    {
        put(static_cast<std::byte>(v & 0xFF));
        put(static_cast<std::byte>(v >> 8));
    }
    void dword(std::uint32_t v)
    {
        word(static_cast<std::uint16_t>(v & 0xFFFF));
        word(static_cast<std::uint16_t>(v >> 16));
    }
    void text(std::u16string_view s)
    {
        for (char16_t c : s)
            word(c);
        word(0);
    }
    void align4() { pos_ = (pos_ + 3) & ~std::size_t{3}; }
    void skip(std::size_t n) { pos_ += n; }
    std::size_t position() const { return pos_; }
    std::vector<std::byte> finish()
    {
        assert(pos_ <= block_.size());
        return std::move(block_);
    }

private:
    void put(std::byte b)
    {
        assert(pos_ < block_.size());
        if (pos_ < block_.size())
            block_[pos_] = b;
        ++pos_;
    }
    std::vector<std::byte> block_;
    std::size_t pos_ = 0;
};

// Reads from a block; every read past the end sets the failed flag and
// yields 0, so callers check ok() once at the end of a record.
class BlockReader {
public:
    explicit BlockReader(std::span<const std::byte> block) : block_(block) { }

    std::uint16_t word()
    {
        if (pos_ + 2 > block_.size()) {
            failed_ = true;
            pos_ = block_.size();
            return 0;
        }
        const auto v = static_cast<std::uint16_t>(std::to_integer<unsigned>(block_[pos_]) |
                                                  (std::to_integer<unsigned>(block_[pos_ + 1]) << 8));
        pos_ += 2;
        return v;
    }
    std::uint32_t dword()
    {
        const std::uint32_t lo = word();
        return lo | (std::uint32_t{word()} << 16);
    }
    // A zero-terminated UTF-16 text; a missing terminator fails the read.
    std::u16string text()
    {
        std::u16string s;
        for (;;) {
            const std::uint16_t c = word();
            if (failed_ || c == 0)
                return s;
            s.push_back(static_cast<char16_t>(c));
        }
    }
    void align4()
    {
        pos_ = (pos_ + 3) & ~std::size_t{3};
        if (pos_ > block_.size()) // padding after the last record may be cut
            pos_ = block_.size();
    }
    void skip(std::size_t n)
    {
        if (n > block_.size() - pos_) {
            failed_ = true;
            pos_ = block_.size();
        } else {
            pos_ += n;
        }
    }
    bool ok() const { return !failed_; }
    std::size_t position() const { return pos_; }

private:
    std::span<const std::byte> block_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Bytes a zero-terminated UTF-16 text takes.
inline std::size_t text_bytes(std::u16string_view s) { return (s.size() + 1) * 2; }
inline std::size_t round4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

} // namespace qvx::res::detail

#endif
