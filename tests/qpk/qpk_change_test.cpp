// The commands that change a package refuse a damaged one before touching
// it; check --repair gives back leaks and nothing else; --sync changes as
// usual. (Kills and failures at every write: qpk_crash_test.cpp.)
#include "qpk_run.h"

#include "format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;
using namespace qpktest;

namespace {

class Change : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(tmp_ / "src" / "a.htm", pattern(20000, 1));
        write_file(tmp_ / "src" / "b.htm", pattern(300, 2));
        write_file(tmp_ / "more" / "c.htm", "c");
        ASSERT_EQ(qpk({"create", "-q", pkg(), (tmp_ / "src").string()}).status, 0);
        std::string head = read_file(pkg()).substr(0, qvx::fs::kHeaderSize);
        std::memcpy(&header_, head.data(), sizeof header_);
    }
    std::string pkg() const { return (tmp_ / "p.qpk").string(); }
    qvx::fs::Layout layout() const { return qvx::fs::Layout::of(header_); }
    void set_byte(int64_t at, unsigned char v)
    {
        std::string bytes = read_file(pkg());
        bytes[static_cast<size_t>(at)] = static_cast<char>(v);
        write_file(pkg(), bytes);
    }

    TempDir tmp_;
    qvx::fs::PackageHeader header_{};
};

} // namespace

// Bitmaps that no longer mark what the tree uses, or a header whose counts
// let one bitmap run into the other: add, rm and mkdir say what is wrong
// and leave the package byte for byte as it was.
TEST_F(Change, DamagedPackageIsRefusedByEveryChange)
{
    const qvx::fs::Layout l = layout();
    struct Damage {
        const char *what;
        int64_t at;
        unsigned char value;
        const char *named;
    };
    const Damage damages[] = {
        {"block bitmap zeroed", l.block_bitmap(), 0, "not marked in the block bitmap"},
        {"inode bitmap zeroed", l.inode_bitmap(), 0, "not marked in the inode bitmap"},
        {"inode count not a multiple of 8", 28, 0xFF, "not a multiple of 8"},
    };
    const std::string sound = read_file(pkg());
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        write_file(pkg(), sound);
        set_byte(d.at, d.value);
        const std::string damaged = read_file(pkg());
        const std::vector<std::vector<std::string>> changes = {
            {"add", pkg(), (tmp_ / "more").string()}, {"rm", pkg(), "/a.htm"}, {"mkdir", pkg(), "/d"}};
        for (const auto &args : changes) {
            const Result r = qpk(args);
            EXPECT_EQ(r.status, 1) << args[0];
            EXPECT_NE(r.err.find("damaged package, not changed"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(d.named), std::string::npos) << r.err;
            EXPECT_TRUE(read_file(pkg()) == damaged) << args[0];
        }
        if (d.at != 28) { /* a shifted layout leaves nothing to read */
            EXPECT_EQ(qpk({"cat", pkg(), "/b.htm"}).out, pattern(300, 2)) << "reading goes on";
        }
    }
}

TEST_F(Change, RepairGivesBackLeaksAndOnlyThem)
{
    const qvx::fs::Layout l = layout();
    ASSERT_EQ(qpk({"check", "-q", pkg()}).status, 0);
    const std::string sound = read_file(pkg());
    // Inode 100 and block 500 marked, reached by nothing.
    std::string leaky = sound;
    leaky[static_cast<size_t>(l.inode_bit_byte(100))] |= static_cast<char>(1u << ((100 - 1) % 8));
    leaky[static_cast<size_t>(l.block_bit_byte(500))] |= static_cast<char>(1u << ((500 - 1) % 8));
    write_file(pkg(), leaky);
    Result r = qpk({"check", pkg()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("leak"), std::string::npos) << r.out;
    r = qpk({"check", "--repair", pkg()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("repaired: 1 leaked inodes and 1 leaked blocks given back"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sound"), std::string::npos) << r.out;
    EXPECT_TRUE(read_file(pkg()) == sound) << "exactly the two bits went";

    // Leaks do not stop a change.
    write_file(pkg(), leaky);
    EXPECT_EQ(qpk({"mkdir", pkg(), "/d"}).status, 0);

    // With another problem beside a leak, nothing is repaired.
    write_file(pkg(), leaky);
    set_byte(l.block_bit_byte(1), 0); /* the root's block */
    const std::string damaged = read_file(pkg());
    r = qpk({"check", "--repair", pkg()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("only leaks are repaired"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(pkg()) == damaged);
}

TEST_F(Change, SyncChangesLikeWithoutAndLeavesNoJournal)
{
    EXPECT_EQ(qpk({"add", "-q", "--sync", pkg(), (tmp_ / "more").string(), "/x"}).status, 0);
    EXPECT_EQ(qpk({"mkdir", "--sync", pkg(), "/y"}).status, 0);
    EXPECT_EQ(qpk({"rm", "--sync", pkg(), "/a.htm"}).status, 0);
    EXPECT_EQ(qpk({"cat", pkg(), "/x/more/c.htm"}).out, "c");
    EXPECT_EQ(qpk({"ls", pkg()}).out, "b.htm\nx/\ny/\n");
    EXPECT_EQ(qpk({"check", "-q", pkg()}).status, 0);
    EXPECT_FALSE(fs::exists(pkg() + "-journal"));
}
