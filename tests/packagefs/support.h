/*
 * support.h - helpers of the package file system tests: small hand-made
 * packages, and an independent reader of the raw format to check what the
 * library wrote (private temporary directories: tests/support/temp_dir.h).
 */
#ifndef QVX_TESTS_PACKAGEFS_SUPPORT_H
#define QVX_TESTS_PACKAGEFS_SUPPORT_H

#include "files.h" /* write_file */
#include "format.h"
#include "qvx_fs.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvx::test {

using Bytes = std::vector<unsigned char>;

inline Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/* An empty package image with block size bs and counts c, d (multiples of
 * 8), made from the format alone: header, bits of inode 1 and block 1, the
 * root record and the root directory in block 1. */
inline Bytes small_package(int32_t bs, int32_t c, int32_t d)
{
    fs::PackageHeader h{};
    std::memcpy(h.magic, fs::kMagic, 4);
    h.format = fs::kFormatNumber;
    h.flag = fs::kHeaderFlag;
    h.block_size = bs;
    h.inode_count = c;
    h.block_count = d;
    const fs::Layout l = fs::Layout::of(h);
    Bytes image(static_cast<std::size_t>(l.block_offset(2)), 0);
    std::memcpy(image.data(), &h, sizeof h);
    image[l.inode_bit_byte(1)] = 0x01;
    image[l.block_bit_byte(1)] = 0x01;
    fs::InodeRecord root{};
    root.number = 1;
    root.size = 19;
    root.kind = fs::kDirectory;
    root.change_counter = 1;
    root.block_count = 1;
    root.direct[0] = 1;
    std::memcpy(image.data() + l.inode_offset(1), &root, sizeof root);
    static const unsigned char dots[19] = {2, 0, 0, 0, 2, '.', 0, 1, 0, 0, 0, 3, '.', '.', 0, 1, 0, 0, 0};
    std::memcpy(image.data() + l.block_offset(1), dots, sizeof dots);
    return image;
}

/* Reads the raw format of a package file, independently of the library. */
class RawPackage {
public:
    explicit RawPackage(const std::string &path) : bytes_(read_file(path))
    {
        std::memcpy(&header_, bytes_.data(), sizeof header_);
        layout_ = fs::Layout::of(header_);
    }
    const fs::Layout &layout() const { return layout_; }
    const Bytes &bytes() const { return bytes_; }
    int32_t le32(int64_t at) const { return at + 4 <= int64_t(bytes_.size()) ? fs::get_le32(&bytes_[at]) : 0; }
    fs::InodeRecord inode(int64_t n) const
    {
        fs::InodeRecord r{};
        const int64_t at = layout_.inode_offset(n);
        if (at + 72 <= int64_t(bytes_.size()))
            std::memcpy(&r, &bytes_[at], sizeof r);
        return r;
    }
    bool bit(bool blocks, int64_t n) const
    {
        const int64_t at = blocks ? layout_.block_bit_byte(n) : layout_.inode_bit_byte(n);
        return (bytes_[at] >> ((n - 1) % 8)) & 1;
    }
    int64_t bits_set(bool blocks) const
    {
        int64_t count = 0;
        for (int64_t n = 1; n <= (blocks ? layout_.d : layout_.c); ++n)
            count += bit(blocks, n);
        return count;
    }
    int32_t entry(int64_t block, int64_t index) const { return le32(layout_.block_offset(block) + index * 4); }
    /* Logical block k of the record, by the block map. */
    int64_t map(const fs::InodeRecord &r, int64_t k) const
    {
        const int64_t P = layout_.per_block();
        if (k < 10)
            return r.direct[k];
        if (k < 10 + P)
            return entry(r.single_indirect, k - 10);
        const int64_t j = k - 10 - P;
        return entry(entry(r.double_indirect, j / P), j % P);
    }
    /* The contents of the file of record r, read through the map. */
    Bytes contents(const fs::InodeRecord &r) const
    {
        Bytes out;
        for (int64_t at = 0; at < r.size; ++at) {
            const int64_t b = map(r, at / layout_.bs);
            const int64_t off = layout_.block_offset(b) + at % layout_.bs;
            out.push_back(off < int64_t(bytes_.size()) ? bytes_[off] : 0);
        }
        return out;
    }

private:
    Bytes bytes_;
    fs::PackageHeader header_{};
    fs::Layout layout_;
};

/* Owns a package handle. */
struct Package {
    qvx_fs_package p = nullptr;
    explicit Package(const std::string &path) : p(qvx_fs_open(path.c_str())) { }
    ~Package() { qvx_fs_close(p); }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;
    operator qvx_fs_package() const { return p; }
};

/* Owns a file handle. */
struct File {
    qvx_fs_file f = nullptr;
    File(qvx_fs_file file = nullptr) : f(file) { }
    ~File() { qvx_fs_file_close(f); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    File &operator=(qvx_fs_file file)
    {
        qvx_fs_file_close(f);
        f = file;
        return *this;
    }
    operator qvx_fs_file() const { return f; }
};

/* The whole file at path read in 256-byte chunks; `chunks` counts them. */
inline std::string read_all(qvx_fs_package p, const char *path, int *chunks = nullptr)
{
    File f(qvx_fs_file_open(p, path));
    std::string out;
    if (!f)
        return "<missing>";
    char buffer[256];
    int n;
    int count = 0;
    while ((n = qvx_fs_file_read(f, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        ++count;
    }
    if (chunks)
        *chunks = count;
    return out;
}

/* The names a directory enumerates, in order. */
inline std::vector<std::string> list_dir(qvx_fs_package p, const char *path)
{
    std::vector<std::string> names;
    File f(qvx_fs_file_open(p, path));
    char name[256];
    for (int n = f ? qvx_fs_file_first(f, name, sizeof name) : 0; n > 0; n = qvx_fs_file_next(f, name, sizeof name))
        names.emplace_back(name);
    return names;
}

/* Makes the file at path with the given contents. */
inline bool put_file(qvx_fs_package p, const char *path, const std::string &contents)
{
    File f(qvx_fs_mkfil(p, path));
    return f && qvx_fs_file_write(f, contents.data(), int(contents.size())) == int(contents.size());
}

/* Some bytes that differ from block to block. */
inline std::string pattern(std::size_t size, unsigned seed = 1)
{
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 12345;
    for (auto &ch : out) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 24);
    }
    return out;
}

/* Sets the process-wide error code to a known value (a failing open of a
 * path that cannot be created). */
inline void poison_error_code() { qvx_fs_close(qvx_fs_open("/nonexistent-dir-qvx/x.qpk")); }

} // namespace qvx::test

#endif
