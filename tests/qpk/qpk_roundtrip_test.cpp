// qpk create / extract / ls / cat / add / rm / mkdir on real trees, with
// qpk check after every change.
#include "qpk_run.h"

#include <gtest/gtest.h>

#include <functional>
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

namespace {

// A tree with links to a file, to a directory, to a file outside the tree,
// to nothing, and a special file.
void make_linked_tree(const fs::path &root, const fs::path &outside)
{
    write_file(root / "real.txt", "real");
    write_file(root / "dir/inner.txt", "inner");
    write_file(outside / "far.txt", "far");
    fs::create_symlink("real.txt", root / "link.txt");
    fs::create_directory_symlink("dir", root / "dirlink");
    fs::create_symlink(outside / "far.txt", root / "dir/far.txt");
    fs::create_symlink("nowhere", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
}

} // namespace

TEST(RoundTrip, SymbolicLinksArePackedAsWhatTheyLeadTo)
{
    TempDir tmp;
    make_linked_tree(tmp / "src", tmp / "outside");
    const std::string pkg = (tmp / "p.qpk").string();
    // A link out of the tree is followed only into a folder the caller names.
    Result r = qpk({"create", pkg, (tmp / "src").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("far.txt: symbolic link to " + (tmp / "outside").string()), std::string::npos) << r.err;
    EXPECT_EQ(qpk({"ls", "-R", pkg}).out,
              "/dir/\n/dirlink/\n/link.txt\n/real.txt\n/dir/inner.txt\n/dirlink/inner.txt\n");
    r = qpk({"create", "--follow-outside", (tmp / "outside").string(), pkg, (tmp / "src").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("dangling: symbolic link to nothing skipped"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fifo: special file skipped"), std::string::npos) << r.err;
    EXPECT_EQ(qpk({"ls", "-R", pkg}).out,
              "/dir/\n/dirlink/\n/link.txt\n/real.txt\n/dir/far.txt\n/dir/inner.txt\n"
              "/dirlink/far.txt\n/dirlink/inner.txt\n");
    EXPECT_EQ(qpk({"cat", pkg, "/link.txt"}).out, "real");
    EXPECT_EQ(qpk({"cat", pkg, "/dirlink/far.txt"}).out, "far");
    EXPECT_EQ(qpk({"check", "-q", pkg}).status, 0);

    // "qpk add" packs the same way.
    r = qpk(
        {"add", "-q", "--follow-outside", (tmp / "outside").string(), pkg, (tmp / "src/dirlink").string(), "/added"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qpk({"cat", pkg, "/added/dirlink/far.txt"}).out, "far");

    // --no-follow leaves every link out, with a warning each.
    r = qpk({"create", "--no-follow", pkg, (tmp / "src").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("link.txt: symbolic link skipped"), std::string::npos) << r.err;
    EXPECT_EQ(qpk({"ls", "-R", pkg}).out, "/dir/\n/real.txt\n/dir/inner.txt\n");
}

TEST(RoundTrip, LinksThatLoopStopTheRunAndLeaveNoPackage)
{
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links; // link -> where it leads
    } cases[] = {
        {"to its own directory", {{"a/here", "."}}},
        {"to the top from deep down", {{"a/b/top", "../.."}}},
        {"to itself", {{"self", "self"}}},
        {"two that lead to each other", {{"x", "y"}, {"y", "x"}}},
        {"through two directories", {{"a/to-b", "../b"}, {"b/to-a", "../a"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        write_file(tmp / "src/a/b/file.txt", "f");
        write_file(tmp / "src/b/other.txt", "o");
        for (const auto &[link, to] : c.links)
            fs::create_symlink(to, tmp / "src" / link);
        write_file(tmp / "old.qpk", "an old file of that name stays as it was");
        Result r = qpk({"create", "old.qpk", "src"}, tmp.path());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("loop"), std::string::npos) << r.err;
        EXPECT_FALSE(r.signaled);
        EXPECT_EQ(read_file(tmp / "old.qpk"), "an old file of that name stays as it was");
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2) << "leftovers";
        r = qpk({"create", "--no-follow", "-q", "new.qpk", "src"}, tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// The documentation trees of Debian's packages link their scripts from a
// shared folder; the package must hold them.
TEST(RoundTrip, LinkedScriptsOfAnInstalledDocumentationTree)
{
    const fs::path tree = "/usr/share/doc/python3-doc/html/_static";
    if (!fs::is_symlink(tree / "jquery.js"))
        GTEST_SKIP() << tree << "/jquery.js is not there as a link";
    TempDir tmp;
    const std::string pkg = (tmp / "static.qpk").string();
    Result r = qpk({"create", "-q", pkg, tree.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = qpk({"cat", pkg, "/jquery.js"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, read_file(tree / "jquery.js"));
    EXPECT_GT(r.out.size(), 10000u);
}

// Extracting never writes through a link found in the target directory and
// never makes one.
TEST(RoundTrip, ExtractReplacesLinksInTheTargetAndWritesNothingOutside)
{
    TempDir tmp;
    write_file(tmp / "src/real.txt", "packed");
    write_file(tmp / "src/hard.txt", "packed too");
    write_file(tmp / "src/dir/inner.txt", "inner");
    const std::string pkg = (tmp / "p.qpk").string();
    ASSERT_EQ(qpk({"create", "-q", pkg, (tmp / "src").string()}).status, 0);

    write_file(tmp / "outside/victim.txt", "outside");
    write_file(tmp / "outside/hard.txt", "outside, hard-linked");
    fs::create_directories(tmp / "outside/dir");
    fs::create_directories(tmp / "out");
    fs::create_symlink(tmp / "outside/victim.txt", tmp / "out/real.txt");
    fs::create_hard_link(tmp / "outside/hard.txt", tmp / "out/hard.txt");
    Result r = qpk({"extract", "-q", pkg, (tmp / "out").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(tmp / "out/real.txt"));
    EXPECT_EQ(read_file(tmp / "out/real.txt"), "packed");
    EXPECT_EQ(read_file(tmp / "out/hard.txt"), "packed too");
    EXPECT_EQ(read_file(tmp / "outside/victim.txt"), "outside");
    EXPECT_EQ(read_file(tmp / "outside/hard.txt"), "outside, hard-linked");

    // A directory of the target that is a link, or a file where a directory
    // goes, is refused with the reason; the rest is extracted.
    const struct {
        const char *what;
        std::function<void()> in_the_way;
        const char *message;
    } cases[] = {
        {"a link to a directory outside", [&] { fs::create_directory_symlink(tmp / "outside/dir", tmp / "out/dir"); },
         "/dir: refusing to write through the symbolic link there"},
        {"a file", [&] { write_file(tmp / "out/dir", "a file"); },
         "/dir: a file that is not a directory is in the way"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp / "out");
        fs::create_directories(tmp / "out");
        c.in_the_way();
        r = qpk({"extract", "-q", pkg, (tmp / "out").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Not a directory"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(tmp / "outside/dir"));
        EXPECT_EQ(read_file(tmp / "out/real.txt"), "packed");
        for (const auto &e : fs::recursive_directory_iterator(tmp / "out"))
            EXPECT_EQ(e.path().filename().string().rfind(".qpk-extract-", 0), std::string::npos) << e.path();
    }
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

namespace {

// A value of "qpk info" ("block size      1024" gives 1024).
long long info_value(const std::string &info, const std::string &key)
{
    size_t at = info.find(key);
    if (at == std::string::npos)
        return -1;
    return std::stoll(info.substr(info.find_first_not_of(' ', at + key.size())));
}

} // namespace

// A tree of small pages gets a package fitted to it: small blocks, counts
// with room to spare, a file far below the library's own 18.9 MB, the same
// tree back; an add that does not fit says the package is full and leaves
// it as it was.
TEST(FittedLayout, SmallPagesGetSmallBlocksAndAFullPackageSaysSo)
{
    TempDir tmp("qpk-fit");
    long long content = 0;
    for (int d = 0; d < 20; ++d)
        for (int i = 0; i < 40; ++i) {
            std::string page = "<html><title>Page " + std::to_string(i) + "</title>" + pattern(300 + 17 * i, i) +
                "</html>";
            write_file(tmp / "src" / ("d" + std::to_string(d)) / ("p" + std::to_string(i) + ".htm"), page);
            content += static_cast<long long>(page.size());
        }
    const std::string pkg = (tmp / "p.qpk").string();
    ASSERT_EQ(0, qpk({"create", "-q", pkg, (tmp / "src").string()}).status);
    Result info = qpk({"info", pkg});
    ASSERT_EQ(0, info.status) << info.err;
    EXPECT_EQ(1024, info_value(info.out, "block size")) << info.out;
    const long long inodes = info_value(info.out, "inode count");
    EXPECT_GE(inodes, 821 + 400) << "room to grow";
    EXPECT_LE(inodes, 8192) << info.out;
    EXPECT_LE(info_value(info.out, "block count"), 65536) << info.out;
    EXPECT_LT(static_cast<long long>(fs::file_size(pkg)), 2 * content + (1 << 20)) << info.out;
    ASSERT_EQ(0, qpk({"check", pkg}).status);
    ASSERT_EQ(0, qpk({"extract", "-q", pkg, (tmp / "out").string()}).status);
    EXPECT_TRUE(snapshot(tmp / "src") == snapshot(tmp / "out"));

    // More small files than there are inodes left.
    for (int i = 0; i < inodes; ++i)
        write_file(tmp / "more" / ("m" + std::to_string(i)), "x");
    const std::string listing = qpk({"ls", "-R", pkg}).out;
    Result add = qpk({"add", "-q", pkg, (tmp / "more").string()});
    EXPECT_NE(0, add.status);
    EXPECT_NE(std::string::npos, add.err.find("package full")) << add.err;
    EXPECT_NE(std::string::npos, add.err.find("re-create it")) << add.err;
    EXPECT_EQ(listing, qpk({"ls", "-R", pkg}).out) << "nothing added";
    EXPECT_EQ(0, qpk({"check", pkg}).status);
}
