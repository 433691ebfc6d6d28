/*
 * format.h - the on-disk layout of a package file, byte for byte.
 *
 * Internal to QVX_FS and the package tools (qpk info/check); not part of the
 * public interface.
 *
 * A package is: a 512-byte header sector (the 36-byte header, then zeros),
 * the inode bitmap (c/8 bytes), the block bitmap (d/8 bytes), the inode table
 * (c records of 72 bytes) and the data area of bs-byte blocks. Inodes and
 * blocks count from 1; 0 means "none". All integers are little-endian and
 * 32-bit. The file is only as long as the highest block ever written; bytes
 * past its end read as zero.
 *
 * Invariants a sound package keeps (qpk check verifies them):
 *  - every inode in use has its bit set in the inode bitmap; every data,
 *    single-indirect, double-indirect and second-level block in use has its
 *    bit set in the block bitmap; no block is owned twice;
 *  - a file holds at least one block, and block count >= ceil(size / bs);
 *  - a directory's entry count equals the entries packed in its bytes, the
 *    first two being "." (itself) and ".." (its parent; the root's is itself).
 */
#ifndef QVX_FS_FORMAT_H
#define QVX_FS_FORMAT_H

#include <cstdint>
#include <cstring>

namespace qvx::fs {

inline constexpr char kMagic[4] = {'Q', 'V', 'F', 'S'};
inline constexpr int32_t kFormatNumber = 1;
inline constexpr uint32_t kHeaderFlag = 0x80000000u; /* offset 8 */
inline constexpr int32_t kStandardBlockSize = 8192;
inline constexpr int32_t kRequestedCount = 244141; /* rounded up to 262144 */
inline constexpr int kHeaderSize = 36;
inline constexpr int kHeaderSector = 512;
inline constexpr int kInodeSize = 72;
inline constexpr int kDirectBlocks = 10;
inline constexpr int kCacheSlots = 256;
inline constexpr int kBitmapPiece = 512; /* allocation scans and writes this much */
inline constexpr int kMaxName = 254;     /* name bytes, without the zero */
inline constexpr int kRootInode = 1;
inline constexpr int kRootDirSize = 19; /* count + "." + ".." */
inline constexpr int kFirstEntryOffset = 19;
inline constexpr int64_t kStandardFileSize = 18948608;
/* Most entries one directory scan visits. A sound directory never holds
 * more entries than the package has inodes (plus "." and ".."); this bound
 * keeps a damaged directory whose blocks repeat from costing without end. */
inline constexpr int64_t kMaxDirectoryEntries = int64_t(1) << 22;
/* Largest block size the library works with. A header that names a larger
 * one is damaged: the package opens, but no block of it can be read. */
inline constexpr int64_t kMaxBlockSize = 1 << 20;

enum InodeKind : int32_t { kRegular = 0, kDirectory = 1 };

/* The first 36 bytes of the file. */
struct PackageHeader {
    char magic[4];
    int32_t format;
    uint32_t flag;
    int32_t block_size; /* bs; drives every offset */
    int32_t reserved[3];
    int32_t inode_count; /* c */
    int32_t block_count; /* d */
};
static_assert(sizeof(PackageHeader) == kHeaderSize);

/* One 72-byte record of the inode table. */
struct InodeRecord {
    int32_t number;         /* its own number once used */
    int32_t size;           /* bytes of content */
    int32_t kind;           /* InodeKind */
    int32_t change_counter; /* bumped by every change made through a handle */
    int32_t block_count;    /* data blocks held: logical blocks 0 .. block_count-1 */
    int32_t direct[kDirectBlocks];
    int32_t single_indirect; /* entries: logical blocks 10 .. 10+P-1 */
    int32_t double_indirect; /* entries: second-level blocks */
    int32_t reserved;
};
static_assert(sizeof(InodeRecord) == kInodeSize);

/* The layout that one header implies. All offsets are 64-bit so every block
 * of the standard layout is reachable; the format's own fields stay 32-bit. */
struct Layout {
    int64_t bs = 0; /* block size */
    int64_t c = 0;  /* inode count */
    int64_t d = 0;  /* block count */

    static Layout of(const PackageHeader &h) { return Layout{h.block_size, h.inode_count, h.block_count}; }
    /* Entries of one indirect block. */
    int64_t per_block() const { return bs / 4; }
    /* Usable: a block size of 4 .. kMaxBlockSize that is a multiple of 4,
     * positive counts. Nothing is read through an unusable layout. */
    bool usable() const { return bs >= 4 && bs <= kMaxBlockSize && bs % 4 == 0 && c > 0 && d > 0; }

    int64_t inode_bitmap() const { return kHeaderSector; }
    int64_t block_bitmap() const { return kHeaderSector + c / 8; }
    int64_t inode_table() const { return kHeaderSector + c / 8 + d / 8; }
    int64_t data_area() const { return inode_table() + int64_t(kInodeSize) * c; }
    int64_t inode_offset(int64_t n) const { return inode_table() + (n - 1) * kInodeSize; }
    int64_t block_offset(int64_t b) const { return data_area() + (b - 1) * bs; }
    int64_t inode_bit_byte(int64_t n) const { return inode_bitmap() + (n - 1) / 8; }
    int64_t block_bit_byte(int64_t b) const { return block_bitmap() + (b - 1) / 8; }
    bool valid_inode(int64_t n) const { return usable() && n >= 1 && n <= c; }
    bool valid_block(int64_t b) const { return usable() && b >= 1 && b <= d; }
    /* Most blocks one file's map can name. */
    int64_t max_file_blocks() const { return kDirectBlocks + per_block() + per_block() * per_block(); }
};

/* Slot of inode or block n in the two direct-mapped caches (n >= 0). */
constexpr int cache_slot(int64_t n) { return static_cast<int>(((n + 1) * 37) & (kCacheSlots - 1)); }

/* n below 2 gives 2; a power of two is kept; else the next higher power. */
constexpr int32_t round_pow2(int32_t n)
{
    if (n < 2)
        return 2;
    uint32_t p = 2;
    while (p < static_cast<uint32_t>(n))
        p <<= 1;
    return static_cast<int32_t>(p);
}

static_assert(cache_slot(1) == 74 && cache_slot(0) == 37 && cache_slot(255) == 0);
static_assert(round_pow2(kRequestedCount) == 262144);

/* Counters of the format wrap around instead of overflowing. */
constexpr int32_t wrapping_add(int32_t v, int32_t d)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
}

inline int32_t get_le32(const unsigned char *p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline void put_le32(unsigned char *p, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = u & 0xff;
    p[1] = (u >> 8) & 0xff;
    p[2] = (u >> 16) & 0xff;
    p[3] = (u >> 24) & 0xff;
}

} // namespace qvx::fs

#endif
