/*
 * A read-only view of a package file that reads the bytes of the format
 * directly, without the library. The definitions of package_image.h.
 */
#include "package_image.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qpk {

namespace {
// Checks the header of a package file, then gives bounds-checked reads of its bitmaps, inode
// records and blocks through one read-only descriptor. open checks the magic, decodes the
// little-endian header fields and derives a Layout from them. It refuses unusable layouts, block
// sizes above 16 MiB and files shorter than the data area, then loads both bitmaps into memory at
// once. Every later read goes through read_at, so bytes beyond the file read as zero instead of
// failing.
constexpr int64_t kMaxBlockSize = 16 << 20;
}

std::unique_ptr<PackageImage> PackageImage::open(const std::string &path, std::string &why)
{
    std::unique_ptr<PackageImage> image(new PackageImage);
    image->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (image->fd_ < 0) {
        why = errno == ENOENT ? "no such package" : std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(image->fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file, not a package";
        return nullptr;
    }
    image->length_ = st.st_size;
    unsigned char head[fs::kHeaderSize] = {};
    // The length test runs first, so a file shorter than the header is refused before pread; a
    // short pread also counts as not a package.
    if (image->length_ < fs::kHeaderSize || ::pread(image->fd_, head, sizeof head, 0) != fs::kHeaderSize ||
        std::memcmp(head, fs::kMagic, 4) != 0) {
        why = "not a package";
        return nullptr;
    }
    fs::PackageHeader &h = image->header_;
    std::memcpy(h.magic, head, 4);
    h.format = fs::get_le32(head + 4);
    h.flag = static_cast<uint32_t>(fs::get_le32(head + 8));
    h.block_size = fs::get_le32(head + 12);
    for (int i = 0; i < 3; ++i)
        h.reserved[i] = fs::get_le32(head + 16 + 4 * i);
    h.inode_count = fs::get_le32(head + 28);
    h.block_count = fs::get_le32(head + 32);
    image->layout_ = fs::Layout::of(h);
    const fs::Layout &l = image->layout_;
    // No offset derived from the layout is used before usable() accepts it.
    if (!l.usable()) {
        why = "damaged package: block size " + std::to_string(l.bs) + ", inode count " + std::to_string(l.c) +
            ", block count " + std::to_string(l.d) +
            " (the block size must be a positive multiple of 4, the counts positive)";
        return nullptr;
    }
    if (l.bs > kMaxBlockSize) {
        why = "block size " + std::to_string(l.bs) + " is larger than any this tool reads (" +
            std::to_string(kMaxBlockSize) + ")";
        return nullptr;
    }
    if (image->length_ < l.data_area()) {
        why = "damaged package: " + std::to_string(image->length_) +
            " bytes, shorter than its bitmaps and inode table (" + std::to_string(l.data_area()) + " bytes)";
        return nullptr;
    }
    // Both bitmaps, plus the byte that the last bit of a count that is not a
    // multiple of 8 reaches into.
    image->bitmaps_.resize(static_cast<size_t>(l.inode_table() - l.inode_bitmap() + 1));
    image->read_at(l.inode_bitmap(), image->bitmaps_.data(), static_cast<int64_t>(image->bitmaps_.size()));
    return image;
}

PackageImage::~PackageImage()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void PackageImage::read_at(int64_t offset, void *data, int64_t size) const
{
    auto *p = static_cast<unsigned char *>(data);
    // Zeroing first leaves as zero any part past the end of the file or lost to a read error.
    std::memset(p, 0, static_cast<size_t>(size));
    if (offset < 0 || offset >= length_)
        return;
    // Example: length 100, offset 90, size 20 gives want 10, and the last 10 bytes of data stay
    // zero.
    int64_t want = std::min(size, length_ - offset);
    int64_t done = 0;
    while (done < want) {
        ssize_t got = ::pread(fd_, p + done, static_cast<size_t>(want - done), offset + done);
        // An interrupted read is retried; end of file (0) or any other error stops the loop with
        // the rest left zero.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
}

bool PackageImage::bit(int64_t byte_index, int64_t bit_index) const
{
    // Bytes outside the loaded bitmaps read as unmarked.
    if (byte_index < 0 || byte_index >= static_cast<int64_t>(bitmaps_.size()))
        return false;
    return (bitmaps_[static_cast<size_t>(byte_index)] >> bit_index) & 1;
}

// Inode n is bit (n-1)%8 of byte (n-1)/8, lowest bit first; inode 10 is bit 1 of byte 1.
bool PackageImage::inode_marked(int64_t n) const { return layout_.valid_inode(n) && bit((n - 1) / 8, (n - 1) % 8); }

bool PackageImage::block_marked(int64_t b) const
{
    // The block bitmap starts at byte c/8 of bitmaps_. With c = 20, block 1 is bit 0 of byte 2.
    return layout_.valid_block(b) && bit(layout_.c / 8 + (b - 1) / 8, (b - 1) % 8);
}

int64_t PackageImage::marked_inodes() const
{
    int64_t n = 0;
    // Whole inode bytes go through popcount, and the last c%8 inodes are tested one by one. With c
    // = 20, bytes 0 and 1 are counted whole and inodes 17 to 20 singly.
    for (int64_t i = 0; i < layout_.c / 8; ++i)
        n += std::popcount(bitmaps_[static_cast<size_t>(i)]);
    for (int64_t i = layout_.c / 8 * 8 + 1; i <= layout_.c; ++i)
        n += inode_marked(i);
    return n;
}

int64_t PackageImage::marked_blocks() const
{
    int64_t n = 0;
    for (int64_t b = 1; b <= layout_.d;) {
        // A whole byte is counted only at a byte boundary with eight blocks still left; any other
        // block is tested on its own.
        if ((b - 1) % 8 == 0 && b + 7 <= layout_.d) {
            int64_t index = layout_.c / 8 + (b - 1) / 8;
            if (index < static_cast<int64_t>(bitmaps_.size()))
                n += std::popcount(bitmaps_[static_cast<size_t>(index)]);
            b += 8;
        } else {
            n += block_marked(b++);
        }
    }
    return n;
}

Inode PackageImage::inode(int64_t n) const
{
    unsigned char raw[fs::kInodeSize];
    // The record is a run of 32-bit little-endian words, taken in field order.
    read_at(layout_.inode_offset(n), raw, sizeof raw);
    auto at = [&](int i) { return fs::get_le32(raw + 4 * i); };
    Inode r;
    r.number = at(0);
    r.size = at(1);
    r.kind = at(2);
    r.change_counter = at(3);
    r.block_count = at(4);
    for (int i = 0; i < fs::kDirectBlocks; ++i)
        r.direct[i] = at(5 + i);
    r.single_indirect = at(15);
    r.double_indirect = at(16);
    r.reserved = at(17);
    return r;
}

void PackageImage::read_block(int64_t b, std::vector<unsigned char> &out) const
{
    out.resize(static_cast<size_t>(layout_.bs));
    read_at(layout_.block_offset(b), out.data(), layout_.bs);
}

int32_t PackageImage::block_entry(int64_t b, int64_t index) const
{
    // An index outside the block returns 0 without reading.
    if (index < 0 || index >= layout_.per_block())
        return 0;
    // cached_block_ starts at 0, which is below any block number (1..d), so the first call always
    // reads.
    if (cached_block_ != b) {
        read_block(b, cache_);
        cached_block_ = b;
    }
    return fs::get_le32(cache_.data() + 4 * index);
}

} // namespace qpk
