// qpk create / extract / ls / cat / add / rm / mkdir on real trees, with
// qpk check after every change.
#include "qpk_run.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace qpktest;

namespace {

constexpr size_t kBlock = 8192;

// Relative path -> contents ("/" marks a directory) of a whole tree.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        tree[rel] = it->is_directory() ? "/" : read_file(it->path());
    }
    return tree;
}

// A tree with what a packer gets wrong: empty files and directories, names
// in Chinese, with spaces and of the largest length, files ending exactly
// at a block end and ones crossing into the single- and double-indirect
// parts of the block map.
void make_tree(const fs::path &root)
{
    fs::create_directories(root / "empty dir");
    fs::create_directories(root / "a/b/c/empty");
    write_file(root / "empty", "");
    write_file(root / "one", "1");
    write_file(root / "a/b/c/deep.txt", "deep\n");
    write_file(root / "中文目录/说明.txt", "中文内容，测试。\n");
    write_file(root / std::string(254, 'n'), "longest name");
    write_file(root / "block", pattern(kBlock, 1));
    write_file(root / "block-1", pattern(kBlock - 1, 2));
    write_file(root / "zeros", std::string(3 * kBlock + 7, '\0'));
    write_file(root / "single-indirect", pattern(10 * kBlock + 5000, 3));
    write_file(root / "double-indirect", pattern((10 + kBlock / 4) * kBlock + 3000, 4));
}

} // namespace

TEST(RoundTrip, CreateExtractGivesTheSameTreeByteForByte)
{
    TempDir tmp;
    make_tree(tmp / "src");
    Result r = qpk({"create", (tmp / "p.qpk").string(), (tmp / "src").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("files"), std::string::npos);

    r = qpk({"check", (tmp / "p.qpk").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    r = qpk({"extract", "-q", (tmp / "p.qpk").string(), (tmp / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto expected = snapshot(tmp / "src");
    auto got = snapshot(tmp / "out");
    EXPECT_EQ(got.size(), expected.size());
    for (const auto &[path, bytes] : expected) {
        ASSERT_TRUE(got.count(path)) << "missing after extract: " << path;
        EXPECT_TRUE(got[path] == bytes) << "differs after extract: " << path;
    }
    EXPECT_EQ(r.out, "");
}

TEST(RoundTrip, ListingAndCatShowThePackedTree)
{
    TempDir tmp;
    write_file(tmp / "src/b.txt", "bee\n");
    write_file(tmp / "src/a/x.htm", "<p>x</p>");
    fs::create_directories(tmp / "src/c");
    const std::string pkg = (tmp / "p.qpk").string();
    ASSERT_EQ(qpk({"create", "-q", pkg, (tmp / "src").string()}).status, 0);

    // Packing goes in byte order of the names, so the listing is stable.
    Result r = qpk({"ls", "-R", pkg});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "/a/\n/b.txt\n/c/\n/a/x.htm\n");
    r = qpk({"ls", pkg});
    EXPECT_EQ(r.out, "a/\nb.txt\nc/\n");
    r = qpk({"ls", "-l", pkg, "a"});
    EXPECT_EQ(r.out, "-          8  x.htm\n");
    r = qpk({"ls", pkg, "/a/x.htm"});
    EXPECT_EQ(r.out, "/a/x.htm\n");

    r = qpk({"cat", pkg, "/a/x.htm", "\\b.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "<p>x</p>bee\n");
}

TEST(RoundTrip, AddReplacesAndMergesRmRemovesAndNothingLeaks)
{
    TempDir tmp;
    write_file(tmp / "src/keep.txt", "keep");
    write_file(tmp / "src/doc/old.htm", pattern(3 * kBlock, 5));
    const std::string pkg = (tmp / "p.qpk").string();
    ASSERT_EQ(qpk({"create", "-q", pkg, (tmp / "src").string()}).status, 0);

    // A shorter file replaces a longer one; a directory merges; missing
    // directories on the way in are made.
    write_file(tmp / "more/doc/old.htm", "short");
    write_file(tmp / "more/doc/new.htm", pattern(12 * kBlock, 6));
    Result r = qpk({"add", "-q", pkg, (tmp / "more/doc").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = qpk({"add", "-q", pkg, (tmp / "more/doc/new.htm").string(), "/x/y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qpk({"cat", pkg, "/doc/old.htm"}).out, "short");
    EXPECT_TRUE(qpk({"cat", pkg, "/doc/new.htm"}).out == pattern(12 * kBlock, 6));
    EXPECT_TRUE(qpk({"cat", pkg, "/x/y/new.htm"}).out == pattern(12 * kBlock, 6));
    r = qpk({"check", pkg});
    EXPECT_EQ(r.status, 0) << r.out;

    ASSERT_EQ(qpk({"mkdir", pkg, "/x/z"}).status, 0);
    ASSERT_EQ(qpk({"mkdir", "-p", pkg, "/p/q/r"}).status, 0);
    EXPECT_EQ(qpk({"mkdir", pkg, "/x/z"}).status, 1);
    EXPECT_EQ(qpk({"ls", "-R", pkg, "/p"}).out, "/p/q/\n/p/q/r/\n");

    r = qpk({"rm", pkg, "/doc", "/x", "/p"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qpk({"ls", pkg}).out, "keep.txt\n");
    // Removal gives back every inode and block: check reports leaks.
    r = qpk({"check", pkg});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 inodes and 2 blocks in use"), std::string::npos) << r.out;

    // A package cannot take itself in.
    r = qpk({"add", pkg, pkg});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is the package being written"), std::string::npos) << r.err;

    EXPECT_EQ(qpk({"rm", pkg, "/"}).status, 1);
    EXPECT_EQ(qpk({"rm", pkg, "/keep.txt/.."}).status, 1);
}

TEST(RoundTrip, SymbolicLinksAndSpecialFilesAreSkippedWithAWarning)
{
    TempDir tmp;
    write_file(tmp / "src/real.txt", "real");
    fs::create_symlink("real.txt", tmp / "src/link.txt");
    fs::create_directory_symlink("/", tmp / "src/root-link");
    ASSERT_EQ(::mkfifo((tmp / "src/fifo").c_str(), 0600), 0);
    const std::string pkg = (tmp / "p.qpk").string();
    Result r = qpk({"create", pkg, (tmp / "src").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("link.txt: symbolic link skipped"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fifo: special file skipped"), std::string::npos) << r.err;
    EXPECT_EQ(qpk({"ls", pkg}).out, "real.txt\n");
}

TEST(RoundTrip, MountsApplyOnlyWhenAsked)
{
    TempDir tmp;
    write_file(tmp / "main/index.htm", "main");
    write_file(tmp / "sub/extra.htm", "extra");
    const std::string main_pkg = (tmp / "main.qpk").string();
    const std::string sub_pkg = (tmp / "sub.qpk").string();
    ASSERT_EQ(qpk({"create", "-q", main_pkg, (tmp / "main").string()}).status, 0);
    ASSERT_EQ(qpk({"create", "-q", sub_pkg, (tmp / "sub").string()}).status, 0);
    write_file(main_pkg + ".mounts", "/sub=" + sub_pkg + "\n");

    Result r = qpk({"cat", "--mounts", main_pkg, "/sub/extra.htm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "extra");
    EXPECT_EQ(qpk({"ls", "--mounts", main_pkg, "/sub"}).out, "extra.htm\n");
    // By default the package's own tree, also by an absolute path.
    EXPECT_EQ(qpk({"cat", main_pkg, "/sub/extra.htm"}).status, 1);
    EXPECT_EQ(qpk({"ls", "-R", main_pkg}).out, "/index.htm\n");
}
