/* Where the symbolic links of a tree being packed may lead (qpk create,
 * import, add): into the tree, into /usr/share and into folders named with
 * --follow-outside; never out of the tree otherwise, and never into /proc,
 * /sys, /dev or /etc; what was left out is said. A tree that links to the
 * same folders many times over ends at a limit with a clear message, and
 * each real file counts once against the byte limit. */
#include "qpk_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace qpktest;
namespace stdfs = std::filesystem;

namespace {

class Links : public ::testing::Test {
protected:
    void SetUp() override
    {
        src_ = tmp_.path() / "src";
        outside_ = tmp_.path() / "outside";
        stdfs::create_directories(src_ / "sub");
        stdfs::create_directories(outside_);
        write_file(src_ / "page.htm", "<p>page</p>");
        write_file(src_ / "sub" / "in.htm", "inside");
        write_file(outside_ / "secret.txt", "the user's secret");
        link("sub", "inlink");                              // inside the tree
        link((src_ / "sub" / "in.htm").string(), "infile"); // inside, by a full path
        link("/etc", "etc");                                // never
        link("/proc/self/environ", "environ");              // never
        link("/dev/null", "null");                          // never
        link((outside_ / "secret.txt").string(), "secret"); // outside the tree
        link(outside_.string(), "outdir");                  // outside the tree
        link("/usr/share/common-licenses/BSD", "license");  // /usr/share: allowed
    }
    void link(const std::string &to, const std::string &name)
    {
        ASSERT_EQ(::symlink(to.c_str(), (src_ / name).c_str()), 0);
    }
    std::string pkg() const { return (tmp_.path() / "p.qpk").string(); }
    std::string listing() { return qpk({"ls", "-R", pkg()}).out; }

    TempDir tmp_;
    stdfs::path src_, outside_;
};

} // namespace

TEST_F(Links, LinksLeadOnlyIntoTheTreeAndAllowedFolders)
{
    const bool have_license = stdfs::exists("/usr/share/common-licenses/BSD");
    for (const char *command : {"create", "import"}) {
        SCOPED_TRACE(command);
        stdfs::remove(pkg());
        const Result r = std::string(command) == "create"
            ? qpk({"create", pkg(), src_.string()})
            : qpk({"import", "--plain", "--title", "t", src_.string(), pkg()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string ls = listing();
        EXPECT_NE(ls.find("inlink/"), std::string::npos) << ls;
        EXPECT_NE(ls.find("infile"), std::string::npos) << ls;
        EXPECT_EQ(qpk({"cat", pkg(), "/infile"}).out, "inside");
        for (const char *never : {"etc", "environ", "null", "secret", "outdir"}) {
            EXPECT_EQ(ls.find(std::string(never) + "\n"), std::string::npos) << never << " was packed:\n" << ls;
            EXPECT_EQ(ls.find(std::string(never) + "/"), std::string::npos) << never << " was packed:\n" << ls;
            EXPECT_NE(r.err.find("/" + std::string(never) + ": symbolic link"), std::string::npos)
                << never << " was not said:\n"
                << r.err;
        }
        if (have_license) {
            EXPECT_NE(ls.find("license"), std::string::npos) << ls;
        }
        EXPECT_EQ(r.err.find("the user's secret"), std::string::npos);
    }
    /* a folder named by the caller lets its links through; /etc never */
    const Result r = qpk(
        {"create", "--follow-outside", outside_.string(), "--follow-outside", "/etc", pkg(), src_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qpk({"cat", pkg(), "/secret"}).out, "the user's secret");
    EXPECT_EQ(qpk({"cat", pkg(), "/outdir/secret.txt"}).out, "the user's secret");
    EXPECT_EQ(listing().find("etc/"), std::string::npos);
}

/* Two links per level to the next level, 22 levels: four million paths to
 * 22 folders. The run ends at the limit and says how to raise it; a real
 * file met through several links counts once against the byte limit. */
TEST_F(Links, LinkExplosionEndsAtTheLimitAndRealFilesCountOnce)
{
    const stdfs::path tree = tmp_.path() / "boom";
    for (int level = 0; level < 22; ++level) {
        const stdfs::path dir = tree / ("L" + std::to_string(level));
        stdfs::create_directories(dir);
        write_file(dir / "f.htm", "x");
        if (level + 1 == 22)
            continue;
        for (const char *name : {"a", "b"}) {
            ASSERT_EQ(::symlink(("../L" + std::to_string(level + 1)).c_str(), (dir / name).c_str()), 0);
        }
    }
    const Result r = qpk({"create", "--max-files", "5000", pkg(), tree.string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("more than 5000 files and folders"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--max-files"), std::string::npos) << r.err;
    EXPECT_FALSE(stdfs::exists(pkg()));

    const stdfs::path same = tmp_.path() / "same";
    stdfs::create_directories(same);
    write_file(same / "big.bin", std::string(300000, 'b'));
    for (const char *name : {"one", "two", "three"})
        ASSERT_EQ(::symlink("big.bin", (same / name).c_str()), 0);
    const Result once = qpk({"create", "--max-bytes", "400000", pkg(), same.string()});
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(qpk({"cat", pkg(), "/three"}).out.size(), 300000u);
    write_file(same / "other.bin", std::string(200000, 'o'));
    const Result over = qpk({"create", "--max-bytes", "400000", pkg(), same.string()});
    EXPECT_NE(over.status, 0);
    EXPECT_NE(over.err.find("--max-bytes"), std::string::npos) << over.err;
}
