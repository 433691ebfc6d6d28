/* Paths, lookup, reading, seeking and enumeration. */
#include "support.h"

#include <qvx_fs_cpp.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qvx::test;

namespace {

// Each test starts from a new package holding the directories /a and /a/c and the files /a/b ("B")
// and /top ("T"); the handles that mkdir returns are closed at once.
class ReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("r.qpk");
        p_ = qvx_fs_open(path_.c_str());
        ASSERT_TRUE(p_);
        qvx_fs_file_close(qvx_fs_mkdir(p_, "/a"));
        qvx_fs_file_close(qvx_fs_mkdir(p_, "/a/c"));
        ASSERT_TRUE(put_file(p_, "/a/b", "B"));
        ASSERT_TRUE(put_file(p_, "/top", "T"));
    }
    void TearDown() override { qvx_fs_close(p_); }

    TempDir dir_;
    std::string path_;
    qvx_fs_package p_ = nullptr;
};

} // namespace

TEST_F(ReadTest, PathsResolveOrFailWithTheirCode)
{
    struct Case {
        const char *path;
        const char *expect; /* contents, "<dir>" or "<missing>" */
        int code;           /* code after the call: 3 = left alone */
    };
    // Backslashes count as separators, repeated and trailing separators are dropped, the leading
    // one is optional, "." and ".." are followed with ".." at the root staying there, and names
    // are case-sensitive.
    const Case cases[] = {
        {"/", "<dir>", 3},
        {"", "<missing>", 6},
        {"//", "<missing>", 6},
        {"\\", "<missing>", 6},
        {"/a/b", "B", 3},
        {"a\\b", "B", 3},
        {"a/b/", "B", 3},
        {"//a//b/", "B", 3},
        {"\\a/b", "B", 3},
        {"/a/../a/./b", "B", 3},
        {"/./..", "<dir>", 3},
        {"/a/c/..", "<dir>", 3},
        {"/top/x", "<missing>", 6},
        {"/missing", "<missing>", 3},
        {"/missing/x", "<missing>", 6},
        {"/a/missing", "<missing>", 3},
        {"/A/b", "<missing>", 6},
    };
    for (const Case &c : cases) {
        // Each lookup starts from code 3; a missing last component leaves it ("/missing"), while
        // an empty path or a missing or non-directory component before the last stores 6
        // ("/missing/x", "/top/x", "/A/b").
        poison_error_code();
        File f(qvx_fs_file_open(p_, c.path));
        std::string got = "<missing>";
        qvx_fs_stat st{};
        if (f && qvx_fs_file_info(f, &st) >= 0)
            got = qvx::fs::is_directory(st) ? "<dir>" : read_all(p_, c.path);
        EXPECT_EQ(got, c.expect) << c.path;
        EXPECT_EQ(qvx_fs_last_error(), c.code) << c.path;
    }
}

TEST_F(ReadTest, ReadsInChunksAcrossBlocks)
{
    const std::string data = pattern(20000);
    ASSERT_TRUE(put_file(p_, "/big", data));
    int chunks = 0;
    EXPECT_EQ(read_all(p_, "/big", &chunks), data);
    // Reading 20000 bytes in 256-byte reads gives 78 × 256 = 19968, and the remaining 32 bytes
    // make the 79th read.
    EXPECT_EQ(chunks, 79); /* 78 of 256 bytes, one of 32 */

    File f(qvx_fs_file_open(p_, "/big"));
    std::string buf(20000, '\0');
    EXPECT_EQ(qvx_fs_file_fseek(f, 8000), 8000);
    // With 8192-byte blocks, positions 8000 to 19999 touch blocks 0, 1 and 2.
    EXPECT_EQ(qvx_fs_file_read(f, buf.data(), 20000), 12000) << "spans three blocks";
    EXPECT_EQ(buf.substr(0, 12000), data.substr(8000));
    EXPECT_EQ(qvx_fs_file_read(f, buf.data(), 20000), 0) << "at the end";
    EXPECT_EQ(qvx_fs_file_fseek(f, 19990), 19990);
    // A count of -1 taken as unsigned is huge, so the read is bounded only by the 10 bytes left.
    EXPECT_EQ(qvx_fs_file_read(f, buf.data(), -1), 10) << "the count is unsigned";
    EXPECT_EQ(qvx_fs_file_fseek(f, 100), 100);
    EXPECT_EQ(qvx_fs_file_read(f, buf.data(), 0), 0);
    // The seek stores and returns even a negative position; a read at that position then yields 0.
    EXPECT_EQ(qvx_fs_file_fseek(f, -5), -5);
    EXPECT_EQ(qvx_fs_file_read(f, buf.data(), 10), 0) << "a negative position reads nothing";
}

TEST_F(ReadTest, SeekPastTheEndReadsNothing)
{
    ASSERT_TRUE(put_file(p_, "/fifty", std::string(50, 'z')));
    File f(qvx_fs_file_open(p_, "/fifty"));
    char buf[64];
    EXPECT_EQ(qvx_fs_file_fseek(f, 100), 100);
    // A position past the 50-byte end reads nothing, yet a later seek back inside the file still
    // works.
    EXPECT_EQ(qvx_fs_file_read(f, buf, sizeof buf), 0);
    EXPECT_EQ(qvx_fs_file_fseek(f, 40), 40);
    EXPECT_EQ(qvx_fs_file_read(f, buf, sizeof buf), 10);
}

TEST_F(ReadTest, EnumeratesInOrderAndCutsLongNames)
{
    qvx_fs_file_close(qvx_fs_mkdir(p_, "/d"));
    qvx_fs_file_close(qvx_fs_mkdir(p_, "/empty"));
    ASSERT_TRUE(put_file(p_, "/d/readme.txt", ""));
    qvx_fs_file_close(qvx_fs_mkdir(p_, "/d/img"));

    File d(qvx_fs_file_open(p_, "/d"));
    char name[256];
    // Names come in creation order, not sorted, and the return counts the trailing NUL:
    // "readme.txt" gives 11, "img" gives 4.
    EXPECT_EQ(qvx_fs_file_first(d, name, sizeof name), 11);
    EXPECT_STREQ(name, "readme.txt");
    EXPECT_EQ(qvx_fs_file_next(d, name, sizeof name), 4);
    EXPECT_STREQ(name, "img");
    EXPECT_EQ(qvx_fs_file_next(d, name, sizeof name), 0);
    EXPECT_EQ(qvx_fs_file_next(d, name, sizeof name), 0);

    char small[8];
    std::memset(small, '#', sizeof small);
    // With capacity 5, only four characters and a NUL are stored; byte 5 keeps its '#'.
    EXPECT_EQ(qvx_fs_file_first(d, small, 5), 11) << "first starts again; the stored length is returned";
    EXPECT_STREQ(small, "read");
    EXPECT_EQ(small[5], '#') << "never more than capacity bytes";

    File empty(qvx_fs_file_open(p_, "/empty"));
    EXPECT_EQ(qvx_fs_file_first(empty, name, sizeof name), 0);
    EXPECT_EQ(list_dir(p_, "/"), (std::vector<std::string>{"a", "top", "d", "empty"}));
}

TEST_F(ReadTest, TwoHandlesSeeEachOthersChanges)
{
    File w(qvx_fs_mkfil(p_, "/shared"));
    File r(qvx_fs_file_open(p_, "/shared"));
    qvx_fs_stat st;
    // info returns the current size: 0 before the write through w and 9000 after it, without
    // reopening r.
    EXPECT_EQ(qvx_fs_file_info(r, &st), 0);
    const std::string data = pattern(9000);
    ASSERT_EQ(qvx_fs_file_write(w, data.data(), 9000), 9000);
    EXPECT_EQ(qvx_fs_file_info(r, &st), 9000);
    std::string back(9000, '\0');
    EXPECT_EQ(qvx_fs_file_read(r, back.data(), 9000), 9000);
    EXPECT_EQ(back, data);

    /* And a directory handle sees entries added through the package. */
    File root(qvx_fs_file_open(p_, "/"));
    // The root's size is 19 for "." and "..", plus for each entry a length byte, the name with its
    // NUL and a 4-byte number: a is 7, top is 9, shared is 12; zz adds 8.
    EXPECT_EQ(qvx_fs_file_info(root, &st), 19 + 7 + 9 + 12);
    qvx_fs_file_close(qvx_fs_mkdir(p_, "/zz"));
    EXPECT_EQ(qvx_fs_file_info(root, &st), 19 + 7 + 9 + 12 + 8);
}

TEST_F(ReadTest, ManyFilesSurviveCacheEvictionAndReopen)
{
    /* More inodes and blocks than the caches have slots. */
    for (int i = 0; i < 300; ++i) {
        const std::string name = "/f" + std::to_string(i);
        // Sizes run from 100 to 100 + 299 × 37 = 11163 bytes, each file with its own seed, so a
        // block read from the wrong file would differ.
        ASSERT_TRUE(put_file(p_, name.c_str(), pattern(100 + i * 37, i)));
    }
    // Reopening makes the reads below come from the file on disk.
    qvx_fs_close(p_);
    p_ = qvx_fs_open(path_.c_str());
    for (int i = 0; i < 300; ++i) {
        const std::string name = "/f" + std::to_string(i);
        EXPECT_EQ(read_all(p_, name.c_str()), pattern(100 + i * 37, i)) << name;
    }
}

/* Packages opened one after another (slot buffers of a closed package are
 * kept for the next one) read only their own bytes, whatever their block
 * sizes; the same block numbers hold different contents in each. */
TEST(ReadSequence, EachPackageReadsItsOwnBlocks)
{
    TempDir dir;
    const int32_t sizes[] = {8192, 8192, 64, 512, 8192, 64, 64};
    std::vector<std::string> paths, contents;
    for (unsigned i = 0; i < std::size(sizes); ++i) {
        const int32_t bs = sizes[i];
        paths.push_back(dir.file("seq" + std::to_string(i) + ".qpk"));
        // bs × 20 + 7 bytes take 21 blocks, more than the ten direct entries of the block map, so
        // each package uses an indirect block as well.
        contents.push_back(pattern(static_cast<std::size_t>(bs) * 20 + 7, i + 1));
        write_file(paths[i], small_package(bs, 64, 256));
        Package p(paths[i]);
        ASSERT_TRUE(p.p);
        ASSERT_TRUE(put_file(p, ("/f" + std::to_string(i)).c_str(), contents[i])) << bs;
    }
    /* Only the root directory's block, then the files' blocks too. */
    for (unsigned i = 0; i < std::size(sizes); ++i) {
        Package p(paths[i]);
        const std::vector<std::string> names = list_dir(p, "/");
        // Each package's root must list its own file and no more than three names, so entries from
        // another package's root would fail the check.
        EXPECT_TRUE(std::find(names.begin(), names.end(), "f" + std::to_string(i)) != names.end() && names.size() <= 3)
            << "package " << i << ", block size " << sizes[i];
    }
    for (unsigned i = 0; i < std::size(sizes); ++i) {
        Package p(paths[i]);
        const std::string name = "/f" + std::to_string(i);
        EXPECT_EQ(read_all(p, name.c_str()), contents[i]) << "package " << i << ", block size " << sizes[i];
    }
}
