/* Damaged packages: each damage makes the operations that meet it fail as
 * a missing file or a short read; nothing crashes, hangs or reads outside
 * a buffer, and writing into the damaged package ends too. */
#include "support.h"
#include "walk.h"

#include <functional>
#include <gtest/gtest.h>

using namespace qvx::test;
namespace fs = qvx::fs;

namespace {

// The block size of the test package. The expected read sizes below are multiples of it.
constexpr int32_t kBs = 64;

/* A sound small package: /d (inode 2) holding /d/f (inode 3, 40 blocks,
 * through double indirection) and /d/sub (inode 4), and a category tree. */
Bytes sound_package(const TempDir &dir)
{
    const std::string path = dir.file("sound.qpk");
    write_file(path, small_package(kBs, 64, 1024));
    {
        Package p(path);
        qvx_fs_file_close(qvx_fs_mkdir(p, "/d"));
        put_file(p, "/d/f", pattern(40 * kBs));
        qvx_fs_file_close(qvx_fs_mkdir(p, "/d/sub"));
        qvx_fs_file_close(qvx_fs_mkdir(p, "/___cat"));
        qvx_fs_file_close(qvx_fs_mkdir(p, "/___cat/c1"));
        put_file(p, "/___cat/describ", "/d/f\n");
    }
    // The package is written through the library, so the inode numbers follow the creation order
    // described above. The bytes are read back as the untouched starting image for every case.
    return read_file(path);
}

struct Image {
    Bytes bytes;
    fs::Layout layout;
    // Reinterprets the bytes at the inode's layout offset, so assignments through the returned
    // reference change the image in place.
    fs::InodeRecord &inode(int n) { return *reinterpret_cast<fs::InodeRecord *>(&bytes[layout.inode_offset(n)]); }
    unsigned char *block(int64_t b) { return &bytes[layout.block_offset(b)]; }
    /* Byte offset of the entry named `name` in the root directory's block. */
    unsigned char *root_entry(const char *name)
    {
        // Only the root's first direct block is searched. After a 4-byte entry count, each entry
        // is a length byte, the name with its zero, and a 4-byte inode number. For "d" the length
        // is 2, the entry takes 2+5 = 7 bytes, and the inode sits at offset +3.
        unsigned char *b = block(inode(1).direct[0]);
        for (int at = 4; at < kBs - 6;) {
            if (std::strcmp(reinterpret_cast<char *>(b + at + 1), name) == 0)
                return b + at;
            at += b[at] + 5;
        }
        // Returns null when no entry in the first block has that name.
        return nullptr;
    }
    // Writes a little-endian 32-bit header field: 12 is the block size, 28 the inode count, 32 the
    // block count.
    void set_header(int field_offset, int32_t value) { fs::put_le32(&bytes[field_offset], value); }
};

struct Case {
    const char *what;
    std::function<void(Image &)> damage;
    std::function<void(qvx_fs_package)> expect;
};

void expect_read(qvx_fs_package p, const char *path, std::size_t size)
{
    // Compares only the size. Cases that expect a missing file compare against read_all's
    // "<missing>" text instead.
    EXPECT_EQ(read_all(p, path).size(), size) << path;
}

} // namespace

TEST(DamagedPackage, EveryDamageFailsCleanly)
{
    TempDir dir;
    const Bytes sound = sound_package(dir);
    const std::size_t file_size = 40 * kBs;
    // Inode 3 maps 10 direct blocks, then 64/4 = 16 through single indirection, then 16×16 through
    // double indirection. So losing the single-indirect block leaves 10 blocks, losing the
    // double-indirect block leaves 10+16 = 26, and at most 10+16+256 = 282 blocks can be mapped.
    // Reading stops at the first unusable block, as the direct-block cases show.
    const Case cases[] = {
        {"sound", [](Image &) {}, [&](qvx_fs_package p) { expect_read(p, "/d/f", file_size); }},
        {"direct block 0", [](Image &m) { m.inode(3).direct[0] = 0; },
         [](qvx_fs_package p) { expect_read(p, "/d/f", 0); }},
        {"direct block past the count", [](Image &m) { m.inode(3).direct[2] = 5000; },
         [](qvx_fs_package p) { expect_read(p, "/d/f", 2 * kBs); }},
        {"negative block", [](Image &m) { m.inode(3).direct[1] = -7; },
         [](qvx_fs_package p) { expect_read(p, "/d/f", kBs); }},
        {"no single-indirect block", [](Image &m) { m.inode(3).single_indirect = 0; },
         [](qvx_fs_package p) { expect_read(p, "/d/f", 10 * kBs); }},
        {"double-indirect past the count", [](Image &m) { m.inode(3).double_indirect = 1 << 30; },
         [](qvx_fs_package p) { expect_read(p, "/d/f", 26 * kBs); }},
        {"size past the block map", [](Image &m) { m.inode(3).size = 0x7fffffff; },
         [](qvx_fs_package p) { EXPECT_LE(read_all(p, "/d/f").size(), 282u * kBs); }},
        {"negative size", [](Image &m) { m.inode(3).size = -100; },
         [](qvx_fs_package p) { expect_read(p, "/d/f", 0); }},
        {"huge block count", [](Image &m) { m.inode(2).block_count = 0x7fffffff; },
         [](qvx_fs_package p) { expect_read(p, "/d/f", 40 * kBs); }},
        {"entry running past the directory's end", [](Image &m) { *m.root_entry("d") = 250; },
         [](qvx_fs_package p) { EXPECT_EQ(read_all(p, "/d/f"), "<missing>"); }},
        {"entry length 0", [](Image &m) { *m.root_entry("d") = 0; },
         [](qvx_fs_package p) { EXPECT_TRUE(list_dir(p, "/").empty()); }},
        {"entry count far beyond the entries",
         [](Image &m) { fs::put_le32(m.block(m.inode(1).direct[0]), 0x7fffffff); },
         [](qvx_fs_package p) {
             expect_read(p, "/d/f", 40 * kBs);
             EXPECT_EQ(read_all(p, "/nothing"), "<missing>");
         }},
        {"negative entry count", [](Image &m) { fs::put_le32(m.block(m.inode(1).direct[0]), -3); },
         [](qvx_fs_package p) { EXPECT_EQ(read_all(p, "/d/f"), "<missing>"); }},
        {"entry naming inode 0", [](Image &m) { fs::put_le32(m.root_entry("d") + 3, 0); },
         [](qvx_fs_package p) { EXPECT_EQ(read_all(p, "/d/f"), "<missing>"); }},
        {"entry naming an inode past the count", [](Image &m) { fs::put_le32(m.root_entry("d") + 3, 1 << 20); },
         [](qvx_fs_package p) { EXPECT_EQ(read_all(p, "/d/f"), "<missing>"); }},
        {"entry naming an unused inode", [](Image &m) { fs::put_le32(m.root_entry("d") + 3, 60); },
         [](qvx_fs_package p) { EXPECT_EQ(read_all(p, "/d/f"), "<missing>"); }},
        {"directory loop",
         [](Image &m) {
             /* /d/sub names /d itself: /d/sub/sub/sub/... */
             m.inode(4) = m.inode(2);
             // Restoring the number keeps the copied record valid. A record whose number does not
             // match is rejected, as the "root record not numbered 1" case shows.
             m.inode(4).number = 4;
         },
         [](qvx_fs_package p) { expect_read(p, "/d/sub/sub/sub/f", 40 * kBs); }},
        {"root names itself as a child", [](Image &m) { fs::put_le32(m.root_entry("d") + 3, 1); },
         [](qvx_fs_package p) { EXPECT_EQ(list_dir(p, "/d/d/d"), list_dir(p, "/")); }},
        {"root record not numbered 1", [](Image &m) { m.inode(1).number = 9; },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr); }},
        {"block size 0", [](Image &m) { m.set_header(12, 0); },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr); }},
        {"block size not a multiple of 4", [](Image &m) { m.set_header(12, 66); },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr); }},
        {"absurd block size", [](Image &m) { m.set_header(12, 1 << 30); },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr); }},
        {"negative block size", [](Image &m) { m.set_header(12, -64); },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr); }},
        {"absurd inode count", [](Image &m) { m.set_header(28, 0x7ffffff8); },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr) << "the root lies past the end"; }},
        {"absurd block count", [](Image &m) { m.set_header(32, 0x7ffffff8); },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr); }},
        {"zero counts",
         [](Image &m) {
             m.set_header(28, 0);
             m.set_header(32, 0);
         },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr); }},
        {"file cut after the header", [](Image &m) { m.bytes.resize(40); },
         [](qvx_fs_package p) { EXPECT_EQ(qvx_fs_file_open(p, "/"), nullptr); }},
        {"file cut inside the data area", [](Image &m) { m.bytes.resize(m.layout.block_offset(5) + 10); },
         [](qvx_fs_package p) { EXPECT_LE(read_all(p, "/d/f").size(), 40u * kBs); }},
        {"directory kind on a regular file", [](Image &m) { m.inode(3).kind = 1; },
         [](qvx_fs_package p) { EXPECT_EQ(read_all(p, "/d/f/x"), "<missing>"); }},
        {"unknown kind on the root", [](Image &m) { m.inode(1).kind = 77; },
         [](qvx_fs_package p) { expect_read(p, "/d/f", 40 * kBs); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the sound image.
        Image m{sound, {}};
        fs::PackageHeader h;
        std::memcpy(&h, m.bytes.data(), sizeof h);
        // The layout is taken from the sound header before damage, so inode and block offsets
        // point at the original records even when a case corrupts the header fields. Copying the
        // header with memcpy avoids reading it through a misaligned pointer.
        m.layout = fs::Layout::of(h);
        c.damage(m);
        const std::string path = dir.file("damaged.qpk");
        write_file(path, m.bytes);
        {
            Package p(path);
            // Opening must succeed whatever the damage, so failures can show only in the
            // operations themselves.
            ASSERT_TRUE(p.p);
            c.expect(p);
            walk_package(p);
        }
        {
            /* Writing into it ends too, and leaves it openable. */
            Package p(path);
            // The results of these writes are not checked. The block only requires that they
            // return and leave the package openable.
            File f(qvx_fs_mkfil(p, "/new"));
            qvx_fs_file_write(f, "0123456789", 10);
            qvx_fs_rmfil(p, "/d/f");
            qvx_fs_rmfil(p, "/d");
            qvx_fs_rmfil(p, "/___cat");
            walk_package(p);
        }
        Package again(path);
        EXPECT_TRUE(again.p);
    }
}
