/* The ".mounts" side file, qvx_fs_mount, the prefix rule, the fallback to
 * the mounting package, and mount cycles. */
#include "qvx_fs_open.h"
#include "support.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>

using namespace qvx::test;

namespace {

// Lays down three packages: main has a real /sub holding "own" plus a top-level /main-only, sub
// has /x and /way/x, and other has only /x; each test writes side files before reopening them.
class MountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main_ = dir_.file("main.qpk");
        sub_ = dir_.file("sub.qpk");
        other_ = dir_.file("other.qpk");
        Package m(main_);
        qvx_fs_file_close(qvx_fs_mkdir(m, "/sub"));
        ASSERT_TRUE(put_file(m, "/sub/own", "main's own"));
        ASSERT_TRUE(put_file(m, "/main-only", "main"));
        Package s(sub_);
        ASSERT_TRUE(put_file(s, "/x", "sub x"));
        qvx_fs_file_close(qvx_fs_mkdir(s, "/way"));
        ASSERT_TRUE(put_file(s, "/way/x", "sub way x"));
        Package o(other_);
        ASSERT_TRUE(put_file(o, "/x", "other x"));
    }
    // Writes the side file "<package>.mounts", replacing any earlier text, so a test's mount lines
    // take effect at the next open of that package.
    void side_file(const std::string &package, const std::string &text) { write_file(package + ".mounts", text); }

    TempDir dir_;
    std::string main_, sub_, other_;
};

} // namespace

TEST_F(MountTest, SideFileMountsOnlyTheWellFormedLine)
{
    // Blank CRLF lines, a line without '=', a line with two '=' and a line with an empty name sit
    // around the one valid "/sub=" line, whose "\r\n" ending must still leave sub's path usable.
    side_file(main_,
              "\r\n\r\nno equals sign " + other_ + "\n/o1=" + other_ + "=" + other_ + "\r\n=" + other_ +
                  "\n\n/sub=" + sub_ + "\r\n\n");
    Package m(main_);
    ASSERT_TRUE(m.p);
    EXPECT_EQ(read_all(m, "/sub/x"), "sub x");
    // Whatever the line with two '=' yields, nothing is readable under /o1.
    EXPECT_EQ(read_all(m, "/o1/x"), "<missing>");
    EXPECT_EQ(read_all(m, "/x"), "<missing>") << "no mount under an empty name";
    EXPECT_EQ(read_all(m, "/main-only"), "main");
}

TEST_F(MountTest, PrefixRuleRootAndFallback)
{
    side_file(main_, "/sub=" + sub_ + "\n");
    Package m(main_);
    EXPECT_EQ(read_all(m, "/sub/x"), "sub x");
    // "/subway/x" starts with the bytes "/sub", so the rest "way/x" is looked up in sub and finds
    // its /way/x: names match as plain byte prefixes, not at '/' boundaries.
    EXPECT_EQ(read_all(m, "/subway/x"), "sub way x") << "a plain byte prefix";
    EXPECT_EQ(read_all(m, "/sub/own"), "main's own") << "missing in the mount: the package's own tree";
    // Both spellings of the mount root open and list sub's root, not main's own /sub.
    for (const char *root : {"/sub", "/sub/"}) {
        File f(qvx_fs_file_open(m, root));
        ASSERT_TRUE(f) << root;
        EXPECT_EQ(list_dir(m, root), (std::vector<std::string>{"x", "way"})) << root;
    }
}

TEST_F(MountTest, OnlyTheFirstMatchingNameIsTried)
{
    /* "/s" sorts before "/sub" and matches first; it has no "ub/x". */
    side_file(main_, "/sub=" + sub_ + "\n/s=" + other_ + "\n");
    Package m(main_);
    // "/sub/x" is taken by "/s" and looked up in other as "ub/x", which is missing; "/sub" is not
    // tried after that.
    EXPECT_EQ(read_all(m, "/sub/x"), "<missing>");
    // A miss in the first matching mount still falls back to main's own tree.
    EXPECT_EQ(read_all(m, "/sub/own"), "main's own");
}

TEST_F(MountTest, LaterLineOfTheSameNameReplacesTheEarlier)
{
    side_file(main_, "/sub=" + other_ + "\n/sub=" + sub_ + "\n");
    Package m(main_);
    EXPECT_EQ(read_all(m, "/sub/x"), "sub x");
}

TEST_F(MountTest, RelativePathsHaveNoMounts)
{
    side_file(main_, "/sub=" + sub_ + "\n");
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The directory is changed back before the absolute open so later tests see the old working
    // directory.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    {
        Package relative("main.qpk");
        EXPECT_EQ(read_all(relative, "/sub/x"), "<missing>");
        EXPECT_EQ(read_all(relative, "/sub/own"), "main's own");
    }
    ASSERT_EQ(chdir(cwd), 0);
    Package absolute(main_);
    EXPECT_EQ(read_all(absolute, "/sub/x"), "sub x");
}

TEST_F(MountTest, MountCallUsesThePathAsName)
{
    Package m(main_);
    // The name argument is ignored and the mounted package's own path becomes the name; 1 means
    // the mount was made.
    EXPECT_EQ(qvx_fs_mount(m, "ignored", sub_.c_str()), 1);
    EXPECT_EQ(read_all(m, (sub_ + "/x").c_str()), "sub x");
    // Backslashes work as separators after the mounted name.
    EXPECT_EQ(read_all(m, (sub_ + "\\way\\x").c_str()), "sub way x");
    // A package that cannot be opened gives 0 and leaves nothing under its path.
    EXPECT_EQ(qvx_fs_mount(m, nullptr, dir_.file("nodir/none.qpk").c_str()), 0);
    EXPECT_EQ(read_all(m, dir_.file("nodir/none.qpk/x").c_str()), "<missing>");
}

TEST_F(MountTest, UnopenableMountFallsBackToTheOwnTree)
{
    side_file(main_, "/sub=" + dir_.file("nodir/none.qpk") + "\n");
    Package m(main_);
    ASSERT_TRUE(m.p);
    EXPECT_EQ(read_all(m, "/sub/own"), "main's own");
}

TEST_F(MountTest, CyclesStopAtTheEntryThatClosesThem)
{
    /* main mounts itself (under another spelling too) and sub; sub mounts
     * main back. Opening ends; the closing entries stay empty. */
    side_file(main_, "/self=" + main_ + "\n/again=" + dir_.path().string() + "/./main.qpk\n/sub=" + sub_ + "\n");
    side_file(sub_, "/back=" + main_ + "\n");
    Package m(main_);
    ASSERT_TRUE(m.p);
    EXPECT_EQ(read_all(m, "/sub/x"), "sub x");
    EXPECT_EQ(read_all(m, "/self/main-only"), "<missing>");
    EXPECT_EQ(read_all(m, "/sub/back/main-only"), "<missing>");
    EXPECT_EQ(read_all(m, "/main-only"), "main");
    /* Opened on its own, sub mounts main (which now mounts sub: closed). */
    Package s(sub_);
    EXPECT_EQ(read_all(s, "/back/main-only"), "main");
    // Opened on its own, sub mounts main, but main's /sub entry would reopen sub and so stays
    // empty.
    EXPECT_EQ(read_all(s, "/back/sub/x"), "<missing>");
    // Mounting a package into itself is refused with 0.
    EXPECT_EQ(qvx_fs_mount(m, "", main_.c_str()), 0) << "a package is not mounted into itself";
}

TEST_F(MountTest, WritingIgnoresMounts)
{
    side_file(main_, "/sub=" + sub_ + "\n");
    {
        Package m(main_);
        // Writes go to main's own tree: /sub/new lands in main.
        EXPECT_TRUE(put_file(m, "/sub/new", "in main"));
        // mkfil succeeds because main's own /sub has no x, even though reads of /sub/x reach the
        // mount.
        File x(qvx_fs_mkfil(m, "/sub/x"));
        EXPECT_TRUE(x) << "x exists in the mount, not in main's own /sub";
        // 0 means main's own /sub/own was removed.
        EXPECT_EQ(qvx_fs_rmfil(m, "/sub/own"), 0);
        EXPECT_EQ(read_all(m, "/sub/x"), "sub x") << "reading still goes through the mount";
    }
    Package s(sub_);
    EXPECT_EQ(list_dir(s, "/"), (std::vector<std::string>{"x", "way"})) << "the mounted package is untouched";
    std::remove((main_ + ".mounts").c_str());
    Package m(main_);
    // Without the side file, main's own /sub shows what the writes above did: "own" gone, "new"
    // and "x" added.
    EXPECT_EQ(list_dir(m, "/sub"), (std::vector<std::string>{"new", "x"}));
}

/* A side file may name a package that is not there (yet, or any more):
 * opening the host, for update or only to read, creates nothing. */
TEST_F(MountTest, SideFileNamingAMissingPackageCreatesNothing)
{
    const std::string gone = dir_.file("gone.qpk");
    side_file(main_, "/gone=" + gone + "\n/sub=" + sub_ + "\n");
    {
        Package m(main_);
        ASSERT_TRUE(m.p);
        EXPECT_EQ(read_all(m, "/sub/x"), "sub x");
        EXPECT_EQ(read_all(m, "/gone/x"), "<missing>");
    }
    // An empty OpenMode opens read-only, and even then a missing mount target is not created.
    qvx_fs_package read_only = qvx::fs::open_package(main_.c_str(), qvx::fs::OpenMode{});
    ASSERT_TRUE(read_only);
    EXPECT_EQ(read_all(read_only, "/sub/x"), "sub x");
    qvx_fs_close(read_only);
    EXPECT_FALSE(std::filesystem::exists(gone));
}

/* What a host opened only to read mounts is only read too: a file handle
 * reached through the mount refuses to write. A host opened for update
 * mounts for update. */
TEST_F(MountTest, MountsAreOpenedAsTheHostIs)
{
    side_file(main_, "/sub=" + sub_ + "\n");
    const Bytes before = read_file(sub_);
    {
        qvx_fs_package host = qvx::fs::open_package(main_.c_str(), qvx::fs::OpenMode{});
        ASSERT_TRUE(host);
        File x(qvx_fs_file_open(host, "/sub/x"));
        ASSERT_TRUE(x);
        // A write through a read-only mount writes 0 bytes and reports QVX_FS_E_GROW.
        EXPECT_EQ(qvx_fs_file_write(x, "changed", 7), 0);
        EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_GROW);
        // The file handle is closed before its host and then cleared.
        qvx_fs_file_close(x.f);
        x.f = nullptr;
        qvx_fs_close(host);
    }
    EXPECT_EQ(read_file(sub_), before);
    Package host(main_);
    File x(qvx_fs_file_open(host, "/sub/x"));
    ASSERT_TRUE(x);
    EXPECT_EQ(qvx_fs_file_write(x, "SUB", 3), 3);
    // The 3-byte write replaces only the first bytes of "sub x", so the file keeps its length and
    // reads "SUB x".
    EXPECT_EQ(read_all(host, "/sub/x"), "SUB x");
}
