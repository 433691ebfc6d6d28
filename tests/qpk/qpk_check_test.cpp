// qpk check and qpk info against sound and damaged packages.
#include "qpk_run.h"

#include "format.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qpktest;
using qvx::fs::Layout;

namespace {

// Reads and writes single fields of a package file in place.
class Bytes {
public:
    // Opens the package read-write. If the open fails, fd_ is -1, so every read and write below
    // fails its EXPECT, and u8 and i32 then return 0.
    explicit Bytes(const fs::path &path) : fd_(::open(path.c_str(), O_RDWR)) { }
    ~Bytes() { ::close(fd_); }
    // Copying is deleted because the destructor closes fd_, and two copies would close the same
    // descriptor twice.
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;

    // Reads one byte at an absolute file offset; v starts at 0, so a short read yields 0 as well
    // as a failed expectation.
    uint8_t u8(int64_t at) const
    {
        uint8_t v = 0;
        EXPECT_EQ(::pread(fd_, &v, 1, at), 1);
        return v;
    }
    void set_u8(int64_t at, uint8_t v) { EXPECT_EQ(::pwrite(fd_, &v, 1, at), 1); }
    // Reads four bytes at `at` and decodes them as a little-endian signed value.
    int32_t i32(int64_t at) const
    {
        unsigned char b[4] = {};
        EXPECT_EQ(::pread(fd_, b, 4, at), 4);
        return qvx::fs::get_le32(b);
    }
    void set_i32(int64_t at, int32_t v)
    {
        unsigned char b[4];
        qvx::fs::put_le32(b, v);
        EXPECT_EQ(::pwrite(fd_, b, 4, at), 4);
    }
    // Builds the layout from the header fields at offsets 12, 28 and 32, which the unusable-file
    // cases name as block size, inode count and block count.
    Layout layout() const { return Layout{i32(12), i32(28), i32(32)}; }

private:
    int fd_;
};

// Field offsets inside an inode record.
constexpr int kSize = 4, kKind = 8, kBlockCount = 16, kDirect0 = 20;

/*
 * The fixture package, packed from /d/f (100 bytes) and /g (100 bytes).
 * Packing goes in name order and allocation takes the first free inode and
 * block, so: inode 1 + block 1 the root, 2 + 2 /d, 3 + 3 /d/f, 4 + 4 /g.
 * The root's bytes: count at 0, "." at 4, ".." at 11, "d" at 19, "g" at 26.
 */
class Damage : public ::testing::Test {
protected:
    // Packs the fixture, then asserts the byte positions the damage cases rely on, so a change in
    // allocation or packing order fails here instead of in a puzzling case.
    void SetUp() override
    {
        write_file(tmp_ / "src/d/f", std::string(100, 'f'));
        write_file(tmp_ / "src/g", std::string(100, 'g'));
        pkg_ = (tmp_ / "p.qpk").string();
        // the library's own layout, which the damage below is placed in
        ASSERT_EQ(qpk({"create", "-q", "--standard", pkg_, (tmp_ / "src").string()}).status, 0);
        Bytes b(pkg_);
        l_ = b.layout();
        // The first field of an inode record carries its own number, which the "record number"
        // case later overwrites with 9.
        ASSERT_EQ(b.i32(l_.inode_offset(4)), 4);
        ASSERT_EQ(b.i32(l_.inode_offset(4) + kDirect0), 4) << "allocation order differs from the fixture's plan";
        // Four entries in the root: ".", "..", "d" and "g".
        ASSERT_EQ(b.i32(l_.block_offset(1)), 4) << "root entry count";
        // In each entry the name starts one byte in, then comes its zero byte, then the 4-byte
        // inode number: "." at 4 has its inode at 7, ".." at 11 at 15, and the third entry at 19
        // at 22. So "g" sits at 27, its zero at 28, and the entry ends at 33.
        ASSERT_EQ(b.u8(l_.block_offset(1) + 27), 'g');
    }
    // Byte offset of field `field` within the record of inode `n`, using the layout read in SetUp.
    int64_t inode(int64_t n, int field) const { return l_.inode_offset(n) + field; }
    // Offset `at` inside the root directory's data block, block 1.
    int64_t root_byte(int64_t at) const { return l_.block_offset(1) + at; }

    TempDir tmp_;
    std::string pkg_;
    Layout l_;
};

struct DamageCase {
    const char *name;
    std::function<void(Bytes &, const Layout &)> damage;
    const char *expected; // a phrase of the report
};

// Toggles one bit with a read-modify-write, so flipping a set bitmap bit clears it and flipping a
// clear one sets it.
void flip_bit(Bytes &b, int64_t byte, int bit) { b.set_u8(byte, static_cast<uint8_t>(b.u8(byte) ^ (1u << bit))); }

} // namespace

// Two directories (/ and /d), two 100-byte files, and one inode and one block apiece give the
// counts 4 and 4.
TEST_F(Damage, SoundPackagePassesAndInfoCountsIt)
{
    Result r = qpk({"check", pkg_});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("sound: 2 directories, 2 files, 200 bytes; 4 inodes and 4 blocks in use"), std::string::npos)
        << r.out;
    r = qpk({"info", pkg_});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *line : {"magic           QVFS", "block size      8192", "inode count     262144",
                             "inodes in use   4 of 262144", "blocks in use   4 of 262144", "files           2"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(Damage, EachDamageIsFoundAndNamed)
{
    const Layout &l = l_;
    // Bit positions follow (n - 1) % 8: inode 4 is bit 3 and block 3 is bit 2. Writing 0x0f into
    // the byte that holds block 41 sets bits 0 to 3, marking blocks 41 to 44. Shrinking the root's
    // size from 33 to 31 cuts off the entry at 26.
    const DamageCase cases[] = {
        {"inode bit cleared", [&](Bytes &b, const Layout &) { flip_bit(b, l.inode_bit_byte(4), 3); },
         "/g (inode 4): in use but not marked in the inode bitmap"},
        {"block bit cleared", [&](Bytes &b, const Layout &) { flip_bit(b, l.block_bit_byte(3), 2); },
         "/d/f (inode 3): data block 3 is in use but not marked in the block bitmap"},
        {"block owned twice", [&](Bytes &b, const Layout &) { b.set_i32(inode(4, kDirect0), 3); },
         "data block 3 is owned twice (also by /d/f)"},
        {"entry count too high", [&](Bytes &b, const Layout &) { b.set_i32(root_byte(0), 5); },
         "/ (inode 1): entry count 5, but 4 entries"},
        {"inode leak", [&](Bytes &b, const Layout &) { flip_bit(b, l.inode_bit_byte(100), 3); },
         "leak: 1 inodes marked in use but unreachable: 100"},
        {"block leaks", [&](Bytes &b, const Layout &) { b.set_u8(l.block_bit_byte(41), 0x0f); },
         "leak: 4 blocks marked in use but unreachable: 41-44"},
        {"wrong \"..\"", [&](Bytes &b, const Layout &) { b.set_i32(l.block_offset(2) + 15, 4); },
         "\"..\" names inode 4, not 1"},
        {"wrong \".\"", [&](Bytes &b, const Layout &) { b.set_i32(l.block_offset(2) + 7, 1); },
         "\".\" names inode 1, not 2"},
        {"entry past the directory's end", [&](Bytes &b, const Layout &) { b.set_i32(inode(1, kSize), 31); },
         "entry at offset 26 runs past the directory's end"},
        {"name with a slash", [&](Bytes &b, const Layout &) { b.set_u8(root_byte(27), '/'); }, "invalid name \"/\""},
        {"name without its zero", [&](Bytes &b, const Layout &) { b.set_u8(root_byte(28), 'x'); },
         "name not followed by its zero byte"},
        {"block number out of range", [&](Bytes &b, const Layout &) { b.set_i32(inode(4, kDirect0), l.d + 5); },
         "data block 262149 is not a block number"},
        {"block number 0", [&](Bytes &b, const Layout &) { b.set_i32(inode(4, kDirect0), 0); },
         "data block 0 is not a block number"},
        {"directory loop", [&](Bytes &b, const Layout &) { b.set_i32(l.block_offset(2) + 22, 1); },
         "names inode 1, which has a name already"},
        {"block count below size", [&](Bytes &b, const Layout &) { b.set_i32(inode(4, kSize), 9000); },
         "block count 1 does not cover its 9000 bytes"},
        {"no block", [&](Bytes &b, const Layout &) { b.set_i32(inode(4, kBlockCount), 0); }, "holds no block"},
        {"unknown kind", [&](Bytes &b, const Layout &) { b.set_i32(inode(4, kKind), 7); }, "unknown kind 7"},
        {"record number", [&](Bytes &b, const Layout &) { b.set_i32(inode(4, 0), 9); },
         "its record carries the number 9"},
        {"root not a directory", [&](Bytes &b, const Layout &) { b.set_i32(inode(1, kKind), 0); },
         "the root (inode 1) is not a directory"},
        {"format number", [&](Bytes &b, const Layout &) { b.set_i32(4, 2); }, "format number 2, not 1"},
    };
    // Each case starts from a fresh copy of the sound package, so only one damage is present at a
    // time.
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(pkg_, tmp_ / "damaged.qpk", fs::copy_options::overwrite_existing);
        {
            // The inner scope closes the descriptor before the command opens the file.
            Bytes b(tmp_ / "damaged.qpk");
            c.damage(b, l_);
        }
        Result r = qpk({"check", (tmp_ / "damaged.qpk").string()});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
        // info reads the same damaged bytes and still reports.
        EXPECT_EQ(qpk({"info", (tmp_ / "damaged.qpk").string()}).status, 0);
    }
}

// Each damage must be refused on standard error with status 1 by check, info and ls alike.
TEST_F(Damage, UnusableFilesAreRefusedWithAReason)
{
    const struct {
        const char *name;
        std::function<void(const fs::path &)> damage;
        const char *expected;
    } cases[] = {
        {"truncated inside the inode table", [](const fs::path &p) { fs::resize_file(p, 40000); },
         "shorter than its bitmaps and inode table"},
        {"shorter than a header", [](const fs::path &p) { fs::resize_file(p, 20); }, "not a package"},
        {"block size 0", [](const fs::path &p) { Bytes(p).set_i32(12, 0); }, "damaged package"},
        {"block size not a multiple of 4", [](const fs::path &p) { Bytes(p).set_i32(12, 8190); }, "damaged package"},
        {"negative inode count", [](const fs::path &p) { Bytes(p).set_i32(28, -8); }, "damaged package"},
        {"huge block count", [](const fs::path &p) { Bytes(p).set_i32(32, 0x7ffffff8); }, "damaged package"},
        {"wrong magic", [](const fs::path &p) { Bytes(p).set_u8(0, 'X'); }, "not a package"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(pkg_, tmp_ / "bad.qpk", fs::copy_options::overwrite_existing);
        c.damage(tmp_ / "bad.qpk");
        for (const char *command : {"check", "info", "ls"}) {
            Result r = qpk({command, (tmp_ / "bad.qpk").string()});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find(c.expected), std::string::npos) << command << ": " << r.err;
        }
    }
}

// Random bytes in the header, bitmaps, inode records and directory blocks:
// check and info must end with a verdict every time, never crash or hang.
TEST_F(Damage, RandomDamageNeverCrashesCheckOrInfo)
{
    // A fixed seed makes every round reproducible, so a failure names a round that can be rerun
    // exactly.
    std::mt19937 rng(20261215);
    const fs::path bad = tmp_ / "bad.qpk";
    fs::copy_file(pkg_, bad);
    // The spots are the header, both bitmaps, the inode records of the root, /d and /g, and the
    // data blocks of the root and /d.
    const int64_t spots[] = {0,
                             l_.inode_bitmap(),
                             l_.block_bitmap(),
                             l_.inode_offset(1),
                             l_.inode_offset(2),
                             l_.inode_offset(4),
                             l_.block_offset(1),
                             l_.block_offset(2)};
    // Round r overwrites 1 + r % 4 bytes, cycling from one to four.
    for (int round = 0; round < 150; ++round) {
        std::vector<std::pair<int64_t, uint8_t>> saved;
        {
            Bytes b(bad);
            for (int k = 0; k < 1 + round % 4; ++k) {
                // Each byte lands within the first 40 bytes after its spot; the same byte may be
                // picked twice in a round.
                int64_t at = spots[rng() % std::size(spots)] + rng() % 40;
                // Records the byte as it is now. If a byte is picked twice, its second record
                // holds the already-changed value.
                saved.emplace_back(at, b.u8(at));
                b.set_u8(at, static_cast<uint8_t>(rng()));
            }
        }
        for (const char *command : {"check", "info"}) {
            Result r = qpk({command, bad.string()});
            // ASSERT ends the test at the first crash, since later rounds would run against an
            // unknown file.
            ASSERT_FALSE(r.signaled) << command << " crashed in round " << round;
            // Status 0 or 1 is a verdict; any other status counts as a failure.
            ASSERT_TRUE(r.status == 0 || r.status == 1) << command << " round " << round << ": " << r.status;
        }
        // Writing the saved bytes back in reverse order restores the earliest original last, so a
        // byte hit twice ends up sound and each round damages the sound package.
        Bytes b(bad);
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            b.set_u8(it->first, it->second);
    }
}
