// Every command that walks a package's tree ends on a package whose
// directories lead back up (a crafted or damaged one), says so, and still
// does its work on the rest.
#include "package_builder.h"
#include "qpk_run.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace qpktest;

// /d/back and /d/loop both lead to the root: a walk that follows them
// meets 2^depth paths and never ends (an extract makes directories until
// the disk is full).
TEST(DamagedTree, EveryWalkerEndsOnDirectoriesThatLeadBackUp)
{
    TempDir tmp;
    write_file(tmp / "src/d/back", "x");
    write_file(tmp / "src/d/page.htm", "<html><title>Deep page</title><body>ammonite</body></html>");
    write_file(tmp / "src/d/loop", "x");
    write_file(tmp / "src/top.htm", "<html><title>Top page</title><body>belemnite</body></html>");
    const std::string pkg = (tmp / "p.qpk").string();
    ASSERT_EQ(qpk({"create", "-q", pkg, (tmp / "src").string()}).status, 0);
    ASSERT_TRUE(qvx::test::point_entry_at(pkg, "back", 1));
    ASSERT_TRUE(qvx::test::point_entry_at(pkg, "loop", 1));
    const std::string store = (tmp / "store").string();

    const struct {
        const char *what;
        std::vector<std::string> args;
        int status;
        const char *message; // in the output or the errors
        std::function<void(const Result &)> then;
    } walkers[] = {
        {"ls -R",
         {"ls", "-R", pkg},
         1,
         "/d/back: a directory listed already (the package is damaged",
         [](const Result &r) {
             EXPECT_NE(r.out.find("/d/page.htm\n"), std::string::npos) << r.out;
             EXPECT_NE(r.out.find("/top.htm\n"), std::string::npos) << r.out;
         }},
        {"extract",
         {"extract", "-q", pkg, (tmp / "out").string()},
         1,
         "/d/back: a directory extracted already (the package is damaged",
         [&](const Result &) {
             EXPECT_EQ(read_file(tmp / "out/top.htm").size(), 58u);
             EXPECT_TRUE(fs::exists(tmp / "out/d/page.htm"));
             EXPECT_FALSE(fs::exists(tmp / "out/d/back")) << "a directory made for the loop";
         }},
        {"check", {"check", pkg}, 1, "names inode 1, which has a name already", nullptr},
        {"index",
         {"index", "--store", store, pkg},
         0,
         "indexed in",
         [&](const Result &) {
             for (const auto &[word, page] : {std::pair{"ammonite", ":/d/page.htm\n"}, {"belemnite", ":/top.htm\n"}}) {
                 Result found = qpk({"search", "--store", store, word});
                 EXPECT_EQ(found.status, 0) << word << ": " << found.err;
                 EXPECT_NE(found.out.find(page), std::string::npos) << word << ": " << found.out;
                 EXPECT_NE(found.out.find("\n1 hit in"), std::string::npos) << word << ": " << found.out;
             }
         }},
    };
    for (const auto &w : walkers) {
        SCOPED_TRACE(w.what);
        Result r = qpk(w.args);
        EXPECT_FALSE(r.signaled);
        EXPECT_EQ(r.status, w.status) << r.err;
        EXPECT_NE((r.out + r.err).find(w.message), std::string::npos) << r.out << r.err;
        if (w.then)
            w.then(r);
    }
}
