// qpk find: the quick search's ranking from the command line, over two
// small indexed sets: keywords exact, prefix, anywhere, fuzzy, then
// full-text hits by relevance; scopes; the exits for no index, nothing
// found and bad arguments.
#include "qpk_run.h"
#include "quick_fixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qpktest;

namespace {

// A suite-wide fixture: the two demo packages are built and indexed into one store once, in
// SetUpTestSuite, and every test queries that store through its static members.
class QpkFind : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is held by a pointer so it outlives each test and is only removed by
        // TearDownTestSuite, after the last test.
        dir_ = new TempDir("qpk-find");
        py_ = (dir_->path() / "pydemo.qpk").string();
        cpp_ = (dir_->path() / "cppdemo.qpk").string();
        ASSERT_TRUE(qvx::test::make_package(py_, qvx::test::pydemo_files()));
        ASSERT_TRUE(qvx::test::make_package(cpp_, qvx::test::cppdemo_files()));
        // Both packages go into one store in a single index run. A failure here stops the setup,
        // and the tests that follow have no index to query.
        Result r = qpk({"index", "--store", store(), py_, cpp_});
        ASSERT_EQ(0, r.status) << r.err;
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string store() { return (dir_->path() / "store").string(); }
    static std::string line(const char *kind, const std::string &title, const std::string &package,
                            const std::string &path)
    {
        // Builds one expected output line: the hit kind, a tab, the title, a tab, then
        // "qvfs:PACKAGE:PATH" and a newline. For example, ("exact", "join", p,
        // "/glossary/join.html") gives "exact\tjoin\tqvfs:p:/glossary/join.html\n".
        return std::string(kind) + "\t" + title + "\tqvfs:" + package + ":" + path + "\n";
    }

    static TempDir *dir_;
    static std::string py_, cpp_;
};
TempDir *QpkFind::dir_ = nullptr;
std::string QpkFind::py_, QpkFind::cpp_;

TEST_F(QpkFind, RanksKeywordsThenFullText)
{
    // Each case is the find arguments after the store option and the exact stdout they must give,
    // kinds and order included.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--limit", "6", "join"},
         line("exact", "join", py_, "/glossary/join.html") + line("prefix", "joinery", py_, "/glossary/join.html") +
             line("prefix", "join (glossary)", py_, "/glossary/join.html") +
             line("anywhere", "str.join", py_, "/library/stdtypes.html#str.join") +
             line("anywhere", "os.path.join", py_, "/library/os.path.html#os.path.join") +
             line("anywhere", "threading.Thread.join", py_, "/library/threading.html#threading.Thread.join")},
        {{"--limit", "2", "push_back"},
         line("anywhere", "std::deque::push_back", cpp_, "/container/deque.html") +
             line("anywhere", "std::vector::push_back", cpp_, "/container/vector.html")},
        {{"--limit", "1", "unqiue_ptr"}, line("fuzzy", "std::unique_ptr", cpp_, "/memory/unique_ptr.html")},
        {{"--limit", "1", "vectr"}, line("fuzzy", "std::vector", cpp_, "/container/vector.html")},
        {{"--limit", "1", "网络"}, line("prefix", "网络接口", cpp_, "/net/ch05.html")},
        /* no keyword holds it: the full-text hits, the page that says it most first */
        {{"splice"},
         line("text", "Splicing howto", py_, "/howto/splice.html") +
             line("text", "Built-in Types", py_, "/library/stdtypes.html")},
        /* a scope by the start of a set's name; the words of the query joined */
        {{"--limit", "2", "py:", "split"},
         line("anywhere", "str.split", py_, "/library/stdtypes.html#str.split") +
             line("anywhere", "os.path.split", py_, "/library/os.path.html#os.path.split")},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"find", "--store", store()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = qpk(args);
        // The query is the last argument, so it labels any failure.
        EXPECT_EQ(0, r.status) << c.args.back() << r.err;
        EXPECT_EQ(c.expected, r.out) << c.args.back();
    }
}

TEST_F(QpkFind, RefusesBadArgumentsAndSaysWhenNothingIsFound)
{
    // "cpp:" limits the search to the set whose name starts with "cpp", which holds no "splice",
    // so find exits 1 and prints nothing.
    Result none = qpk({"find", "--store", store(), "cpp:splice"});
    EXPECT_EQ(1, none.status);
    EXPECT_EQ("", none.out);
    // --limit accepts only a positive whole number: zero, words, trailing letters and negatives
    // are usage errors.
    for (const char *bad : {"0", "ten", "5x", "-3"}) {
        Result r = qpk({"find", "--store", store(), "--limit", bad, "join"});
        EXPECT_EQ(2, r.status) << bad;
        EXPECT_NE(std::string::npos, r.err.find("--limit")) << r.err;
    }
    // Queries that are empty or only whitespace are refused as usage errors, with "empty" in the
    // message.
    for (const char *blank : {"", "  ", "\t"}) {
        Result r = qpk({"find", "--store", store(), blank});
        EXPECT_EQ(2, r.status) << '"' << blank << '"';
        EXPECT_NE(std::string::npos, r.err.find("empty")) << r.err;
    }
    Result big = qpk({"find", "--store", store(), std::string(2000, 'a')});
    EXPECT_EQ(2, big.status);
    EXPECT_NE(std::string::npos, big.err.find("too large")) << big.err;
    TempDir empty("qpk-find-empty");
    // A store folder with no index in it exits 1, not 2, because the command line itself is well
    // formed.
    Result no_index = qpk({"find", "--store", empty.path().string(), "join"});
    EXPECT_EQ(1, no_index.status);
    EXPECT_NE(std::string::npos, no_index.err.find("no search index")) << no_index.err;
}

} // namespace
