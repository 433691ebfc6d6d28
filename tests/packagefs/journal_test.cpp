/* Transactions and what a write checks first: a scope left without commit
 * and a failed call leave the package as it was; bytes skipped by a seek
 * past the end read as zeros; a damaged bitmap or header stops writing
 * (reading goes on). The kill-at-every-write proof runs qpk's commands in
 * tests/qpk/qpk_crash_test.cpp. */
#include "qvx_fs_open.h"
#include "qvx_fs_repair.h"
#include "qvx_fs_transaction.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qvx::test;
namespace fs = qvx::fs;

namespace {

constexpr int32_t kBs = 512;

class Journal : public ::testing::Test {
protected:
    void SetUp() override { make(256, 1024); }
    void TearDown() override { qvx_fs_close(p_); }
    void make(int32_t c, int32_t d)
    {
        qvx_fs_close(p_);
        p_ = nullptr;
        path_ = dir_.file("p.qpk");
        write_file(path_, small_package(kBs, c, d));
        reopen();
    }
    void reopen()
    {
        qvx_fs_close(p_);
        p_ = nullptr;
        p_ = qvx_fs_open(path_.c_str());
        ASSERT_TRUE(p_);
    }
    Bytes meta() const
    {
        const Bytes all = read_file(path_);
        RawPackage raw(path_);
        return Bytes(all.begin(), all.begin() + std::min<int64_t>(raw.layout().data_area(), all.size()));
    }
    bool journal_left() const { return std::filesystem::exists(path_ + "-journal"); }

    TempDir dir_;
    std::string path_;
    qvx_fs_package p_ = nullptr;
};

} // namespace

TEST_F(Journal, ScopeWithoutCommitLeavesThePackageAsItWas)
{
    ASSERT_TRUE(put_file(p_, "/keep", pattern(2000, 1)));
    const Bytes before = meta();
    {
        fs::TransactionScope change(p_);
        ASSERT_EQ(qvx_fs_rmfil(p_, "/keep"), 0);
        ASSERT_TRUE(put_file(p_, "/keep", pattern(5000, 2)));
        ASSERT_TRUE(put_file(p_, "/other", "x"));
        EXPECT_EQ(read_all(p_, "/keep"), pattern(5000, 2)) << "the scope sees its own changes";
    }
    EXPECT_TRUE(meta() == before);
    EXPECT_EQ(read_all(p_, "/keep"), pattern(2000, 1)) << "the handle sees the package as rolled back";
    EXPECT_EQ(read_all(p_, "/other"), "<missing>");
    EXPECT_TRUE(put_file(p_, "/after", "y")) << "the handle writes on after a roll-back";

    {
        fs::TransactionScope change(p_, true);
        ASSERT_TRUE(put_file(p_, "/kept", "z"));
        EXPECT_TRUE(change.commit());
    }
    reopen();
    EXPECT_EQ(read_all(p_, "/kept"), "z");
    EXPECT_EQ(read_all(p_, "/after"), "y");
}

/* A call that fails half-way (no room for the growth it began) leaves the
 * package exactly as before it, and inside a scope dooms the scope. */
TEST_F(Journal, FailedCallRollsBackAndDoomsItsScope)
{
    make(64, 24);
    ASSERT_TRUE(put_file(p_, "/a", pattern(3 * kBs, 1)));
    File f(qvx_fs_file_open(p_, "/a"));
    qvx_fs_file_fseek(f, 3 * kBs);
    const Bytes before = meta();
    const std::string big = pattern(30 * kBs, 2);
    EXPECT_EQ(qvx_fs_file_write(f, big.data(), int(big.size())), 0);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_GROW);
    EXPECT_TRUE(meta() == before);
    EXPECT_FALSE(journal_left() && fs::journal_pending(path_.c_str()));

    fs::TransactionScope change(p_);
    ASSERT_TRUE(put_file(p_, "/b", "b"));
    EXPECT_EQ(qvx_fs_file_write(f, big.data(), int(big.size())), 0);
    EXPECT_EQ(read_all(p_, "/b"), "<missing>") << "the whole scope went back";
    EXPECT_EQ(qvx_fs_mkfil(p_, "/c"), nullptr) << "and refuses further writes";
    EXPECT_FALSE(change.commit());
    EXPECT_TRUE(meta() == before);
}

/* The bytes a seek past the end skips read as zeros, never what a removed
 * file left in the blocks. */
TEST_F(Journal, GapBeforeAWritePastTheEndReadsAsZeros)
{
    struct Case {
        int32_t written; /* bytes before the seek */
        int32_t seek;    /* where the next write goes */
    };
    for (const Case &c : {Case{0, 100}, Case{10, kBs - 3}, Case{10, kBs + 7}, Case{700, 3 * kBs + 1}}) {
        SCOPED_TRACE(std::to_string(c.written) + " then " + std::to_string(c.seek));
        ASSERT_TRUE(put_file(p_, "/secret", std::string(5 * kBs, 'S')));
        ASSERT_EQ(qvx_fs_rmfil(p_, "/secret"), 0);
        File f(qvx_fs_mkfil(p_, "/new"));
        const std::string head = pattern(static_cast<std::size_t>(c.written), 3);
        if (c.written) {
            ASSERT_EQ(qvx_fs_file_write(f, head.data(), c.written), c.written);
        }
        qvx_fs_file_fseek(f, c.seek);
        ASSERT_EQ(qvx_fs_file_write(f, "end", 3), 3);
        const std::string expected = head + std::string(static_cast<std::size_t>(c.seek - c.written), '\0') + "end";
        EXPECT_EQ(read_all(p_, "/new"), expected);
        f = nullptr;
        ASSERT_EQ(qvx_fs_rmfil(p_, "/new"), 0);
    }
}

/* A block the root directory uses but the bitmap marks free, or a header
 * whose counts are no multiples of 8: the package reads, no write goes in,
 * and the reason names the problem. */
TEST_F(Journal, DamagedBitmapOrHeaderStopsWritingNotReading)
{
    ASSERT_TRUE(put_file(p_, "/a", pattern(1000, 1)));
    qvx_fs_close(p_);
    p_ = nullptr;
    Bytes image = read_file(path_);
    const fs::Layout l = RawPackage(path_).layout();
    image[l.block_bit_byte(1)] &= static_cast<unsigned char>(~1u); /* the root's block */
    write_file(path_, image);
    reopen();
    EXPECT_EQ(read_all(p_, "/a"), pattern(1000, 1));
    EXPECT_EQ(qvx_fs_mkfil(p_, "/b"), nullptr);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_MKFIL);
    ASSERT_NE(fs::write_refusal(p_), nullptr);
    EXPECT_NE(
        std::string(fs::write_refusal(p_)).find("inode 1 uses the data block 1, which the block bitmap marks free"),
        std::string::npos)
        << fs::write_refusal(p_);
    EXPECT_EQ(qvx_fs_rmfil(p_, "/a"), 1);
    File a(qvx_fs_file_open(p_, "/a"));
    EXPECT_EQ(qvx_fs_file_write(a, "x", 1), 0) << "refused once found, also inside the file";
    qvx_fs_file_fseek(a, 5000);
    EXPECT_EQ(qvx_fs_file_write(a, "x", 1), 0);
    EXPECT_TRUE(read_file(path_) == image);

    qvx_fs_close(p_);
    p_ = nullptr;
    write_file(path_, small_package(kBs, 60, 1024));
    const Bytes header_damaged = read_file(path_);
    reopen();
    EXPECT_TRUE(list_dir(p_, "/").empty()) << "reading stays possible";
    EXPECT_EQ(qvx_fs_mkdir(p_, "/d"), nullptr);
    ASSERT_NE(fs::write_refusal(p_), nullptr);
    EXPECT_NE(std::string(fs::write_refusal(p_)).find("not a multiple of 8"), std::string::npos);
    EXPECT_TRUE(read_file(path_) == header_damaged);
}

TEST_F(Journal, ReleaseLeaksClearsOnlyTheGivenBitsInOneTransaction)
{
    ASSERT_TRUE(put_file(p_, "/a", "a"));
    qvx_fs_close(p_);
    p_ = nullptr;
    Bytes image = read_file(path_);
    const fs::Layout l = RawPackage(path_).layout();
    image[l.inode_bit_byte(40)] |= 1u << ((40 - 1) % 8);
    image[l.block_bit_byte(300)] |= 1u << ((300 - 1) % 8);
    write_file(path_, image);
    reopen();
    const int64_t inodes = RawPackage(path_).bits_set(false), blocks = RawPackage(path_).bits_set(true);
    EXPECT_FALSE(fs::release_leaks(p_, {40}, {300, 1025}, false)) << "a number out of range";
    EXPECT_TRUE(read_file(path_) == image);
    EXPECT_TRUE(fs::release_leaks(p_, {40}, {300}, false));
    const RawPackage raw(path_);
    EXPECT_EQ(raw.bits_set(false), inodes - 1);
    EXPECT_EQ(raw.bits_set(true), blocks - 1);
    EXPECT_FALSE(raw.bit(false, 40));
    EXPECT_FALSE(raw.bit(true, 300));
    EXPECT_EQ(read_all(p_, "/a"), "a");
}

/* With sync (an open mode) writes go on as before and no journal stays. */
TEST_F(Journal, SyncModeWritesAndLeavesNoJournal)
{
    qvx_fs_close(p_);
    fs::OpenMode mode;
    mode.write = true;
    mode.sync = true;
    p_ = fs::open_package(path_.c_str(), mode);
    ASSERT_TRUE(p_);
    ASSERT_TRUE(put_file(p_, "/s", pattern(3000, 5)));
    EXPECT_FALSE(fs::journal_pending(path_.c_str()));
    reopen();
    EXPECT_EQ(read_all(p_, "/s"), pattern(3000, 5));
    qvx_fs_close(p_);
    p_ = nullptr;
    EXPECT_FALSE(journal_left());
}
