/* Creating, writing, growing across the block map's thresholds, truncating
 * and removing, checked against the raw format. */
#include "support.h"

#include <gtest/gtest.h>

using namespace qvx::test;
namespace fs = qvx::fs;

namespace {

// Each int is narrowed to one unsigned byte, so expected contents can be written as small numbers;
// a value above 255 would keep only its low eight bits.
Bytes hex_bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<unsigned char>(v));
    return out;
}

// Copies n bytes starting at offset at; the iterators are not checked, so at + n must not pass
// b.size().
Bytes slice(const Bytes &b, int64_t at, int64_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

/* A package with 64-byte blocks (16 entries per indirect block): single
 * indirection starts at logical block 10, double at 26, the map is full at
 * 282 blocks. */
constexpr int32_t kBs = 64;
// Each entry of an indirect block takes four bytes, giving 64 / 4 entries; the tests use kP to
// find where double indirection starts (10 + kP = 26) and how many indirect blocks a size needs.
constexpr int64_t kP = kBs / 4;

class SmallPackage : public ::testing::Test {
protected:
    void SetUp() override { make(64, 1024); }
    void TearDown() override { qvx_fs_close(p_); }
    // Closes whatever package is open before the file is rewritten, so a test can call make again
    // midway to start over with other arguments.
    void make(int32_t c, int32_t d)
    {
        qvx_fs_close(p_);
        path_ = dir_.file("small.qpk");
        write_file(path_, small_package(kBs, c, d));
        p_ = qvx_fs_open(path_.c_str());
        ASSERT_TRUE(p_);
    }
    // Reads the file from disk on every call, so the record shows what the open package has
    // already written.
    fs::InodeRecord raw_inode(int n) { return RawPackage(path_).inode(n); }

    TempDir dir_;
    std::string path_;
    qvx_fs_package p_ = nullptr;
};

} // namespace

TEST(Write, MkdirAndMkfilLayDownTheExactBytes)
{
    TempDir dir;
    const std::string path = dir.file("w.qpk");
    Package p(path);
    File a(qvx_fs_mkdir(p, "/a"));
    ASSERT_TRUE(a);
    qvx_fs_stat st;
    EXPECT_EQ(qvx_fs_file_info(a, &st), 19);
    EXPECT_EQ(st.kind, 1);
    {
        RawPackage raw(path);
        const fs::InodeRecord root = raw.inode(1), ia = raw.inode(2);
        // 26 = 19 + 7: the empty listing plus the entry for the one-byte name a, at name length +
        // 6 bytes per entry.
        EXPECT_EQ(root.size, 26);
        EXPECT_EQ(ia.number, 2);
        EXPECT_EQ(ia.direct[0], 2);
        EXPECT_EQ(raw.contents(root), hex_bytes({0x03, 0, 0,    0, 0x02, 0x2E, 0,    0x01, 0, 0,    0, 0x03, 0x2E,
                                                 0x2E, 0, 0x01, 0, 0,    0,    0x02, 0x61, 0, 0x02, 0, 0,    0}));
        EXPECT_EQ(slice(raw.bytes(), raw.layout().block_offset(2), 19),
                  hex_bytes({0x02, 0, 0, 0, 0x02, 0x2E, 0, 0x02, 0, 0, 0, 0x03, 0x2E, 0x2E, 0, 0x01, 0, 0, 0}));
    }
    File f(qvx_fs_mkfil(p, "/a/f"));
    ASSERT_TRUE(f);
    RawPackage raw(path);
    const fs::InodeRecord ifile = raw.inode(3);
    EXPECT_EQ(ifile.number, 3);
    EXPECT_EQ(ifile.kind, 0);
    EXPECT_EQ(ifile.size, 0);
    // An empty file still gets one data block at creation, which is why block 3 must be marked
    // below.
    EXPECT_EQ(ifile.block_count, 1);
    EXPECT_EQ(ifile.direct[0], 3);
    EXPECT_EQ(raw.inode(2).size, 26);
    // bit(false, n) tests the inode bitmap and bit(true, n) the block bitmap, as the removal
    // tests' counts show; inode 3 and block 3 must both be taken.
    EXPECT_TRUE(raw.bit(false, 3) && raw.bit(true, 3));
}

TEST(Write, CreationFailsWithItsCodes)
{
    TempDir dir;
    Package p(dir.file("w.qpk"));
    qvx_fs_file_close(qvx_fs_mkdir(p, "/a"));
    ASSERT_TRUE(put_file(p, "/file", "x"));
    struct Case {
        bool directory;
        std::string path;
        int code;
    };
    // Names of 255 bytes or more fail as too long, in the root and in a subdirectory alike; an
    // empty path and / alone name nothing to create.
    const Case cases[] = {
        {true, "/a", QVX_FS_E_EXISTS},
        {false, "/a", QVX_FS_E_EXISTS},
        {true, "/x/y", QVX_FS_E_PATH},
        {false, "/file/y", QVX_FS_E_PATH},
        {true, "", QVX_FS_E_PATH},
        {false, "/", QVX_FS_E_PATH},
        {true, "/" + std::string(255, 'n'), QVX_FS_E_NAMETOOLONG},
        {false, "/a/" + std::string(300, 'n'), QVX_FS_E_NAMETOOLONG},
    };
    for (const Case &c : cases) {
        poison_error_code();
        File f(c.directory ? qvx_fs_mkdir(p, c.path.c_str()) : qvx_fs_mkfil(p, c.path.c_str()));
        EXPECT_EQ(f.f, nullptr) << c.path;
        EXPECT_EQ(qvx_fs_last_error(), c.code) << c.path;
    }
    // 254 bytes succeeds where 255 failed, so the limit lies exactly between them.
    File longest(qvx_fs_mkfil(p, ("/" + std::string(254, 'n')).c_str()));
    EXPECT_TRUE(longest) << "254 bytes is the longest name";
    // The root lists entries in the order they were made, so the newest name comes last.
    EXPECT_EQ(list_dir(p, "/").back(), std::string(254, 'n'));
}

TEST(Write, BlockCountsFollowTheGrowthRule)
{
    TempDir dir;
    const std::string path = dir.file("w.qpk");
    Package p(path);
    struct Case {
        int size;
        int blocks;
    };
    /* A growth that must add blocks leaves (bs + S + 1) / bs of them; one
     * whose new end lies in a block the file holds adds none. */
    const Case cases[] = {{20, 1}, {8190, 1}, {8191, 1}, {8192, 2}, {20000, 3}, {81921, 11}};
    // Files are /f0 to /f5; n is bumped as the name is made, so afterwards the file's inode is n +
    // 1 (root is 1, /f0 is 2).
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "/f" + std::to_string(n++);
        File f(qvx_fs_mkfil(p, name.c_str()));
        const std::string data = pattern(c.size, n);
        EXPECT_EQ(qvx_fs_file_write(f, data.data(), c.size), c.size);
        qvx_fs_stat st;
        EXPECT_EQ(qvx_fs_file_info(f, &st), c.size);
        EXPECT_EQ(qvx_fs_file_read(f, nullptr, 1), 0) << "the position is at the end";
        EXPECT_EQ(read_all(p, name.c_str()), data);
        const fs::InodeRecord r = RawPackage(path).inode(n + 1);
        // With bs = 8192, the size the cases step around: 20 and 8191 end inside the block a new
        // file already holds and keep 1; 8192 gives (8192 + 8192 + 1) / 8192 = 2, 20000 gives
        // 28193 / 8192 = 3, 81921 gives 90114 / 8192 = 11.
        EXPECT_EQ(r.block_count, c.blocks) << c.size;
        // With ten direct entries, only the 11-block file needs a single-indirect block.
        EXPECT_EQ(r.single_indirect != 0, c.blocks > 10) << c.size;
    }
    /* 81,921 bytes: 11 data blocks and one single-indirect block. */
    /* root, the six files' data blocks, the single-indirect block */
    EXPECT_EQ(RawPackage(path).bits_set(true), 1 + (1 + 1 + 1 + 2 + 3 + 11) + 1);
}

// One 64-byte block per step takes the file from 2 blocks to 61, crossing the single-indirect
// threshold at step 9 and the double-indirect one at step 25.
TEST_F(SmallPackage, GrowsAcrossSingleAndDoubleIndirection)
{
    File f(qvx_fs_mkfil(p_, "/f"));
    std::string written;
    /* Grow a block at a time through every threshold, checking the map
     * against the contents after each step. */
    for (int step = 0; step < 60; ++step) {
        const std::string piece = pattern(kBs, step);
        ASSERT_EQ(qvx_fs_file_write(f, piece.data(), kBs), kBs) << step;
        written += piece;
        // The image is re-read after every write, so each write must have reached the file by the
        // time it returns.
        RawPackage raw(path_);
        const fs::InodeRecord r = raw.inode(2);
        const Bytes contents = raw.contents(r);
        ASSERT_EQ(std::string(contents.begin(), contents.end()), written) << step;
        // After step k, written holds 64(k + 1) bytes, so blocks = (64 + 64k + 64 + 1) / 64 = k +
        // 2.
        const int64_t blocks = (kBs + int64_t(written.size()) + 1) / kBs;
        EXPECT_EQ(r.block_count, blocks);
        EXPECT_EQ(r.single_indirect != 0, blocks > 10);
        EXPECT_EQ(r.double_indirect != 0, blocks > 10 + kP);
        /* data blocks + root + indirect blocks */
        int64_t indirect = (blocks > 10) + (blocks > 10 + kP ? 1 + (blocks - 10 - kP + kP - 1) / kP : 0);
        // At step 59: 61 data blocks, one single-indirect block, and for double indirection its
        // top block plus (61 - 26 + 15) / 16 = 3 second-level blocks, so 1 + 61 + 5 = 67 bits.
        EXPECT_EQ(raw.bits_set(true), 1 + blocks + indirect) << step;
    }
    EXPECT_EQ(read_all(p_, "/f"), written);
}

TEST_F(SmallPackage, FullBlockMapAndFullPackageFailWithTheirCodes)
{
    File f(qvx_fs_mkfil(p_, "/f"));
    /* The map holds 282 blocks; a size that needs a 283rd fails. */
    const std::string big = pattern(282 * kBs);
    poison_error_code();
    EXPECT_EQ(qvx_fs_file_write(f, big.data(), int(big.size())), 0);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_GROW);
    qvx_fs_stat st;
    EXPECT_EQ(qvx_fs_file_info(f, &st), 0) << "nothing changed";
    // Two blocks in use, the root's and the one /f got at creation, so any taken during the failed
    // growth were released.
    EXPECT_EQ(RawPackage(path_).bits_set(true), 2) << "the blocks taken are given back";
    // 18045 bytes: (64 + 18045 + 1) / 64 = 18110 / 64 = 282, just inside the map.
    const int most = 282 * kBs - 3; /* (bs + S + 1) / bs = 282 */
    EXPECT_EQ(qvx_fs_file_write(f, big.data(), most), most);
    EXPECT_EQ(read_all(p_, "/f"), big.substr(0, most));

    /* Every block in use: writing, creating a file or a directory fails. */
    make(64, 32);
    File g(qvx_fs_mkfil(p_, "/g"));
    const std::string piece = pattern(kBs);
    // Grows /g a block at a time until a write no longer returns kBs; that failing write sets the
    // code checked next.
    while (qvx_fs_file_write(g, piece.data(), kBs) == kBs) { }
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_GROW);
    // Each creation that succeeds takes an inode and a block; the handles are closed at once.
    for (int i = 0; i < 40; ++i) /* use up what the last growth could not */
        qvx_fs_file_close(qvx_fs_mkfil(p_, ("/x" + std::to_string(i)).c_str()));
    ASSERT_EQ(RawPackage(path_).bits_set(true), 32);
    // Inode count and root size are taken now so the failed creations below can be shown to change
    // neither.
    const int64_t inodes = RawPackage(path_).bits_set(false);
    const int32_t root_size = raw_inode(1).size;
    poison_error_code();
    EXPECT_EQ(qvx_fs_file_write(g, piece.data(), 3 * kBs), 0);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_GROW);
    EXPECT_EQ(qvx_fs_mkfil(p_, "/h"), nullptr);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_MKFIL);
    EXPECT_EQ(qvx_fs_mkdir(p_, "/h"), nullptr);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_MKDIR);
    EXPECT_EQ(RawPackage(path_).bits_set(false), inodes) << "failed creations give their inode back";
    EXPECT_EQ(raw_inode(1).size, root_size);
}

TEST_F(SmallPackage, RemovalFreesEverythingAndTheNumbersAreReused)
{
    qvx_fs_file_close(qvx_fs_mkdir(p_, "/a"));
    ASSERT_TRUE(put_file(p_, "/a/f", ""));
    const Bytes empty_tree = read_file(path_);
    {
        RawPackage raw(path_);
        EXPECT_EQ(raw.inode(2).direct[0], 2);
        EXPECT_EQ(raw.inode(3).direct[0], 3);
    }
    qvx_fs_file_close(qvx_fs_mkdir(p_, "/a/sub"));
    // 40 * 64 = 2560 bytes: (64 + 2560 + 1) / 64 = 41 blocks, past the 26 that direct and
    // single-indirect entries cover, so double indirection is used.
    ASSERT_TRUE(put_file(p_, "/a/sub/deep", pattern(40 * kBs)));
    ASSERT_TRUE(put_file(p_, "/a/big", pattern(300 * kBs / 2)));
    ASSERT_TRUE(put_file(p_, "/keep", "kept"));

    // Removing a directory takes everything under it; 0 means success.
    EXPECT_EQ(qvx_fs_rmfil(p_, "/a"), 0);
    RawPackage raw(path_);
    EXPECT_EQ(raw.bits_set(false), 2) << "root and /keep";
    EXPECT_EQ(raw.bits_set(true), 2);
    // An empty listing of 19 bytes plus 10 for the entry of keep, four bytes of name + 6.
    EXPECT_EQ(raw.inode(1).size, 19 + 10);
    EXPECT_EQ(raw.le32(raw.layout().block_offset(raw.inode(1).direct[0])), 3);
    EXPECT_EQ(list_dir(p_, "/"), std::vector<std::string>{"keep"});
    EXPECT_EQ(read_all(p_, "/keep"), "kept");

    /* The freed numbers are the next ones handed out. */
    File again(qvx_fs_mkdir(p_, "/b"));
    RawPackage after(path_);
    // /b gets the lowest freed numbers, inode 2 and block 2, though higher ones were freed too.
    EXPECT_EQ(after.inode(2).number, 2);
    EXPECT_EQ(after.inode(2).kind, 1);
    EXPECT_EQ(after.inode(2).direct[0], 2);
    (void)empty_tree;
}

TEST(Write, RemovingRestoresTheRootAndFreesInodesAndBlocks)
{
    TempDir dir;
    const std::string path = dir.file("w.qpk");
    Package p(path);
    qvx_fs_file_close(qvx_fs_mkdir(p, "/a"));
    qvx_fs_file_close(qvx_fs_mkfil(p, "/a/f"));
    EXPECT_EQ(qvx_fs_rmfil(p, "/a"), 0);
    RawPackage raw(path);
    // Back to 19 bytes, the size of a listing holding only . and ...
    EXPECT_EQ(raw.inode(1).size, 19);
    EXPECT_EQ(raw.le32(raw.layout().block_offset(1)), 2);
    EXPECT_FALSE(raw.bit(false, 2) || raw.bit(false, 3) || raw.bit(true, 2) || raw.bit(true, 3));
    File b(qvx_fs_mkdir(p, "/b"));
    File g(qvx_fs_mkfil(p, "/b/g"));
    RawPackage again(path);
    EXPECT_EQ(again.inode(2).direct[0], 2);
    EXPECT_EQ(again.inode(3).direct[0], 3);
    EXPECT_EQ(again.inode(3).number, 3);
}

TEST(Write, RemovalFailsWithCode6)
{
    TempDir dir;
    Package p(dir.file("w.qpk"));
    qvx_fs_file_close(qvx_fs_mkdir(p, "/a"));
    // A missing name, a missing parent, the root, an empty path, and . or .. as the last component
    // or alone.
    const char *cases[] = {"/missing", "/", "", "/missing/x", "/a/.", "/a/..", ".", "/.."};
    for (const char *path : cases) {
        poison_error_code();
        EXPECT_EQ(qvx_fs_rmfil(p, path), 1) << path;
        EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_PATH) << path;
    }
    EXPECT_EQ(list_dir(p, "/"), std::vector<std::string>{"a"});
    EXPECT_EQ(list_dir(p, "/a"), std::vector<std::string>{});
}

TEST_F(SmallPackage, RemovalsCloseUpTheDirectoryAndShrinkIt)
{
    /* Entries of 64 bytes: names of 58 bytes + 6. */
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i)
        names.push_back(std::string(58, char('a' + i)));
    for (const auto &n : names)
        qvx_fs_file_close(qvx_fs_mkfil(p_, ("/" + n).c_str()));
    // 19 + 384 = 403 bytes; (64 + 403 + 1) / 64 = 7 blocks.
    EXPECT_EQ(raw_inode(1).size, 19 + 6 * 64);
    EXPECT_EQ(raw_inode(1).block_count, (kBs + 19 + 6 * 64 + 1) / kBs);
    ASSERT_EQ(qvx_fs_rmfil(p_, ("/" + names[1]).c_str()), 0);
    ASSERT_EQ(qvx_fs_rmfil(p_, ("/" + names[4]).c_str()), 0);
    ASSERT_EQ(qvx_fs_rmfil(p_, ("/" + names[5]).c_str()), 0);
    const fs::InodeRecord root = raw_inode(1);
    EXPECT_EQ(root.size, 19 + 3 * 64);
    // 19 + 3 * 64 = 211 bytes needs ceil(211 / 64) = 4 blocks, so the shrink frees three of the
    // seven.
    EXPECT_EQ(root.block_count, 4) << "a truncation keeps exactly ceil(S / bs) blocks";
    EXPECT_EQ(list_dir(p_, "/"), (std::vector<std::string>{names[0], names[2], names[3]}));
    EXPECT_EQ(RawPackage(path_).le32(RawPackage(path_).layout().block_offset(1)), 5);
    /* 211 bytes in 4 blocks: an entry of 64 bytes needs a fifth. */
    qvx_fs_file_close(qvx_fs_mkfil(p_, ("/" + names[1]).c_str()));
    EXPECT_EQ(raw_inode(1).block_count, 5);
    // The new entry goes at the end, not into the gap names[1] left.
    EXPECT_EQ(list_dir(p_, "/"), (std::vector<std::string>{names[0], names[2], names[3], names[1]}));
}

/* One handle allocates; a second handle of the same thread on the same
 * package takes inodes and blocks in between (in places the first handle
 * does not look at again); then the first allocates again. It must see
 * the second one's bits and never hand out an inode or block in use. */
TEST(Write, AllocationSeesAnotherHandlesBitsBetweenCalls)
{
    TempDir dir;
    const std::string path = dir.file("two.qpk");
    const std::string a = pattern(3 * 8192, 1), s = pattern(3 * 8192 + 9, 2), x = pattern(8192 + 1, 3),
                      c = pattern(2 * 8192 + 5, 4);
    {
        Package first(path);
        ASSERT_TRUE(first.p);
        ASSERT_TRUE(put_file(first, "/a", a));
        ASSERT_TRUE(put_file(first, "/s", ""));
        qvx_fs_file_close(qvx_fs_mkdir(first, "/d"));
        {
            // Opens the package while the first handle still has it, and closes at the end of this
            // scope, before the first writes /c.
            Package second(path);
            ASSERT_TRUE(second.p);
            File grown(qvx_fs_file_open(second, "/s"));
            ASSERT_EQ(qvx_fs_file_write(grown, s.data(), static_cast<int>(s.size())), static_cast<int>(s.size()));
            ASSERT_TRUE(put_file(second, "/d/x", x));
        }
        // The first handle allocates again and has to take the second one's bitmap changes into
        // account.
        ASSERT_TRUE(put_file(first, "/c", c));
    }
    // A fresh handle reads every file back; an inode or block given out twice would spoil one of
    // them.
    Package p(path);
    EXPECT_TRUE(read_all(p, "/a") == a);
    EXPECT_TRUE(read_all(p, "/s") == s);
    EXPECT_TRUE(read_all(p, "/d/x") == x);
    EXPECT_TRUE(read_all(p, "/c") == c);
}
