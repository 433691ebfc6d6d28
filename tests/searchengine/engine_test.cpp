/*
 * The search engine through its ten C calls: a small package with English,
 * Chinese (UTF-8, GBK, Big5) pages, a PDF, topic metadata and a category
 * tree is indexed once into a private store; the tests query it.
 */
#include "package_builder.h"
#include "files.h"
#include "pdf.h"
#include "temp_dir.h"
#include "local_dgram.h"
#include "qvx_fs_open.h"
#include "qvx_se.h"
#include "qvx_se_intree.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace {

using qvx::test::make_package;
using qvx::test::make_pdf;
using qvx::test::PackageFiles;
using qvx::test::TempDir;
namespace fs = std::filesystem;

// Wraps a head and a body into one HTML page. An empty head, as chapter2 has, gives a page with no
// title of its own, so its title has to come from elsewhere.
std::string page(const std::string &head, const std::string &body)
{
    return "<html><head>" + head + "</head><body>" + body + "</body></html>";
}

// Concatenates text the given number of times, giving an empty string for zero or fewer. It pads
// the Alpha page with 80 " filler" words so its single rankword is a small share of a long text.
std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Files of the main package. A ".meta" sibling carries "Name:Value" lines, with CRLF endings in
// intro's. Its Title overrides the page's own, so chapter10's "ignored" never becomes a keyword.
// Pages with no .meta (chapter1, the PDFs without one) get level 0.
// RandomDamageGivesAnIndexOfRealFilesOrNone rebuilds from this same list, so its queries depend on
// these words.
PackageFiles main_package_files()
{
    return {
        {"/guide/intro.htm",
         page("<title>Getting Started</title><meta name=\"keywords\" content=\"Setup, install; Quick Start\">",
              "<p>Running the compiler is easy. The quick brown fox jumps.</p>"
              "<script>var hiddenscriptword = 1;</script><style>.hiddenstyleword { color: red }</style>"
              "<!-- hiddencommentword -->AT&amp;T &lt;tag&gt; caf&eacute;")},
        {"/guide/intro.htm.meta", "Title:Introduction\r\nLevel:2\r\nKeywords:Intro;Setup\r\n"},
        {"/guide/chapter10.html", page("<title>ignored</title>", "chapterword ten")},
        {"/guide/chapter10.html.meta", "Title:Chapter 10\nLevel:1\n"},
        {"/guide/chapter2.html", page("", "chapterword two")},
        {"/guide/chapter2.html.meta", "Title:Chapter 2\nLevel:3\n"},
        {"/guide/chapter1.html", page("<title>chapter 1</title>", "chapterword one")},
        /* relevance within a level: Beta says rankword most, Alpha once in a long text */
        {"/rank/alpha.htm", page("<title>Alpha</title>", "rankword" + repeated(" filler", 80))},
        {"/rank/alpha.htm.meta", "Title:Alpha\nLevel:2\n"},
        {"/rank/beta.htm", page("<title>Beta</title>", "rankword rankword rankword")},
        {"/rank/beta.htm.meta", "Title:Beta\nLevel:2\n"},
        {"/rank/gamma.htm", page("<title>Gamma</title>", "rankword gamma")},
        {"/rank/gamma.htm.meta", "Title:Gamma\nLevel:3\n"},
        {"/cn/uart.htm", page("<meta charset=\"utf-8\"><title>串口</title>", "串口通信的索引说明。中断处理程序。")},
        {"/cn/gbk.htm",
         page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><title>GBK</title>",
              "\xB1\xE0\xB3\xCC gbkpageword \xFF\xFF")},
        {"/cn/big5.htm", page("<meta charset=\"big5\">", "\xA4\xA4\xC2\x5F\xB3\x42\xB2\x7A big5pageword")},
        {"/docs/manual.pdf", make_pdf("Hello pdfword running")},
        {"/docs/broken.pdf", "%PDF-1.4 this is no document pdfbrokenword"},
        {"/docs/titled.pdf", make_pdf("titledpdfword", "Serial Port Guide")},
        {"/docs/metatitled.pdf", make_pdf("titledpdfword", "Inner Title")},
        {"/docs/metatitled.pdf.meta", "Title:Meta Title\nLevel:4\n"},
        {"/broken.html", "<html><title>Broken</title><body><p>unclosedword <b attr=\"x"},
        {"/empty.htm", ""},
        {"/img/logo.png", "\x89PNG pngword"},
        {"/___cat/describ", "/guide/intro.htm\n"},
        {"/___cat/catpage.htm", page("", "catonlyword")},
    };
}

// Suite fixture whose state is static: one temporary directory, one store and two indexed packages
// are shared by every test. Tests that index further packages delete their indexes again.
class Engine : public ::testing::Test {
protected:
    // Both environment variables are set before init_se and the first create_indexs, so every
    // index and trace of the suite goes under the temporary directory.
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        setenv("QVX_RUNTIME_DIR", (*dir_ / "rt").c_str(), 1); /* this process's own trace channel */
        setenv("QVX_INDEX_STORE", (*dir_ / "store").c_str(), 1);
        // The store directory is created before indexing. StoreKeepsMarkerOnceAnIndexExists later
        // looks for its marker file here.
        fs::create_directories(dir_->path() / "store");
        main_ = *dir_ / "main.qpk";
        second_ = *dir_ / "second.qpk";
        // ASSERT inside a static setup only returns from SetUpTestSuite, so a failed build skips
        // the remaining setup steps.
        ASSERT_TRUE(make_package(main_, main_package_files()));
        ASSERT_TRUE(make_package(
            second_,
            {{"/x.htm", page("<title>Other</title><meta name=keywords content='SETUP'>", "chapterless secondword")}}));
        // The engine is initialised once, then both packages are indexed; create_indexs returns 0
        // on success. The keyword "setup" therefore has hits in two packages, and index_count is
        // expected to be 2.
        init_se(0);
        ASSERT_EQ(0, create_indexs(main_.c_str(), 1));
        ASSERT_EQ(0, create_indexs(second_.c_str(), 1));
    }
    // Releases the engine first, then deletes the temporary directory together with the store it
    // used.
    static void TearDownTestSuite()
    {
        release_se();
        delete dir_;
        dir_ = nullptr;
    }

    /* Runs a query and returns the topic paths in result order. */
    static std::vector<std::string> search(const std::string &q, int sort_mode = 0)
    {
        // The array pointer starts null, so the n == 0 branch can check that a search with no hits
        // leaves it null.
        result_info *a = nullptr;
        int n = full_text_search(q.c_str(), &a, 0);
        std::vector<std::string> out;
        if (n == 0) {
            EXPECT_EQ(nullptr, a) << q;
            return out;
        }
        EXPECT_NE(nullptr, a) << q;
        // Mode 0 keeps the engine's own order; any other mode must be accepted with a return of 0.
        if (sort_mode) {
            EXPECT_EQ(0, sort(sort_mode, a));
        }
        // Paths are copied into std::string before release_result_info, so nothing in the returned
        // vector points into the released array.
        for (int i = 0; i < n; ++i)
            out.emplace_back(a[i].topic_path);
        release_result_info(a);
        return out;
    }

    // Keyword lookup via index_search, returning "package:topic" strings so hits from the two
    // packages can be told apart. The array is released only when non-null, because a lookup with
    // no hits may give none.
    static std::vector<std::string> keyword_hits(const std::string &k)
    {
        result_info *a = nullptr;
        int n = index_search(k.c_str(), &a, 0);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(std::string(a[i].package_path) + ":" + a[i].topic_path);
        if (a)
            release_result_info(a);
        return out;
    }

    // Owned by the fixture: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static TempDir *dir_;
    static std::string main_, second_;
};

TempDir *Engine::dir_ = nullptr;
std::string Engine::main_, Engine::second_;

// The store gains index_db.dat once the setup has indexed a package.
TEST_F(Engine, StoreKeepsMarkerOnceAnIndexExists) { EXPECT_TRUE(fs::exists(dir_->path() / "store" / "index_db.dat")); }

// Each query's hits are compared as a set, since result order is relevance. The size check catches
// duplicates that the set would hide.
TEST_F(Engine, QueriesFindTheRightTopics)
{
    using V = std::vector<std::string>;
    struct Case {
        const char *query;
        V expected; /* as a set */
    } cases[] = {
        {"run", {"/guide/intro.htm", "/docs/manual.pdf"}}, /* English stem of "Running"/"running" */
        {"索引", {"/cn/uart.htm"}},                        /* two-character Chinese word */
        {"串", {"/cn/uart.htm"}},                          /* one character */
        {"中断处理", {"/cn/uart.htm"}},
        {"编程", {"/cn/gbk.htm"}},                     /* decoded from GBK */
        {"中斷", {"/cn/big5.htm"}},                    /* decoded from Big5 */
        {"\"quick brown fox\"", {"/guide/intro.htm"}}, /* phrase */
        {"\"brown quick fox\"", {}},
        {"compil*", {"/guide/intro.htm"}}, /* prefix */
        {"pdfword", {"/docs/manual.pdf"}}, /* PDF text */
        {"pdfword OR gbkpageword", {"/docs/manual.pdf", "/cn/gbk.htm"}},
        {"run NOT pdfword", {"/guide/intro.htm"}},
        {"run -pdfword", {"/guide/intro.htm"}},
        {"quick fox", {"/guide/intro.htm"}}, /* AND by default */
        {"quick pdfword", {}},
        {"introduction", {"/guide/intro.htm"}}, /* the title from .meta */
        {"AT&T", {"/guide/intro.htm"}},
        {"café", {"/guide/intro.htm"}}, /* entity decoded */
        {"unclosedword", {"/broken.html"}},
        {"secondword", {"/x.htm"}},
        {"hiddenscriptword", {}}, /* scripts, styles, comments dropped */
        {"hiddenstyleword", {}},
        {"hiddencommentword", {}},
        {"catonlyword", {}}, /* category tree not indexed */
        {"pngword", {}},
        {"manual", {"/docs/manual.pdf"}}, /* file name as title */
        {"chapterword (", {"/guide/chapter1.html", "/guide/chapter2.html", "/guide/chapter10.html"}}, /* retried */
        {"\"chapterword", {"/guide/chapter1.html", "/guide/chapter2.html", "/guide/chapter10.html"}},
    };
    for (const Case &c : cases) {
        V got = search(c.query);
        std::set<std::string> got_set(got.begin(), got.end()), want(c.expected.begin(), c.expected.end());
        EXPECT_EQ(want, got_set) << "query: " << c.query;
        EXPECT_EQ(got.size(), got_set.size()) << "duplicate hits for " << c.query;
    }
}

/* What search-box users type for "without": "-word" and "NOT word" alone
 * find every topic without the word, as "word -other" always did. */
TEST_F(Engine, ExclusionsAloneFindTheTopicsWithoutTheWord)
{
    // A NOT of a word no page holds yields every indexed topic. This is the universe the
    // exclusions are measured against; more than ten topics show it is not trivially small.
    std::vector<std::string> all = search("NOT nosuchwordanywhere");
    ASSERT_GT(all.size(), 10u);
    std::set<std::string> without_chapterword(all.begin(), all.end());
    for (const char *t : {"/guide/chapter1.html", "/guide/chapter2.html", "/guide/chapter10.html"})
        without_chapterword.erase(t);
    for (const char *q : {"NOT chapterword", "-chapterword", " -chapterword  "}) {
        std::vector<std::string> got = search(q);
        EXPECT_EQ(without_chapterword, std::set<std::string>(got.begin(), got.end())) << q;
    }
    // Only manual.pdf holds pdfword, so a second exclusion removes exactly one more topic than
    // "-chapterword" alone.
    std::vector<std::string> two = search("-chapterword -pdfword");
    EXPECT_EQ(without_chapterword.size() - 1, two.size());
    EXPECT_EQ(two.end(), std::find(two.begin(), two.end(), "/docs/manual.pdf"));
    // Of the three chapter pages, only chapter10 lacks both "one" and "two".
    EXPECT_EQ(std::vector<std::string>{"/guide/chapter10.html"}, search("chapterword -one -two"));
    EXPECT_EQ(3u, search("\"-chapterword\" OR chapterword").size()); /* a phrase is no exclusion */
}

/* Queries past the size limits are refused with -1 and no array; those
 * within them run. Each query's time is reported (and stays far below a
 * second: the matcher stops at half a second). */
TEST_F(Engine, QueriesAreBoundedInSize)
{
    // Same as the file's repeated helper, local to this test.
    auto repeat = [](const std::string &piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += piece;
        return out;
    };
    std::string cjk_1020 = repeat("串口通信", 85); /* 1,020 bytes, 340 characters */
    struct Case {
        std::string query;
        bool refused;
    } cases[] = {
        {repeat("x", QVX_SE_MAX_QUERY_BYTES), false},
        {repeat("x", QVX_SE_MAX_QUERY_BYTES + 1), true},
        {repeat("c* ", QVX_SE_MAX_QUERY_WILDCARDS), false},
        {repeat("c* ", QVX_SE_MAX_QUERY_WILDCARDS + 1), true},
        {repeat("\"quick brown\" ", 70), false},
        {repeat("\"quick brown\" ", 2000), true},
        {repeat("w OR ", 204), false},
        {repeat("w OR ", 100000), true},
        {cjk_1020, false},
    };
    double slowest = 0;
    for (const Case &c : cases) {
        // A non-null sentinel, so a refused query is seen to reset the pointer to null rather than
        // leave it unchanged.
        result_info *a = reinterpret_cast<result_info *>(0x1);
        auto start = std::chrono::steady_clock::now();
        int n = full_text_search(c.query.c_str(), &a, 0);
        // Keeps the largest elapsed time in milliseconds across all cases, refused ones included.
        slowest = std::max(slowest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (c.refused) {
            EXPECT_EQ(-1, n) << c.query.substr(0, 40) << " (" << c.query.size() << " bytes)";
            EXPECT_EQ(nullptr, a);
        } else {
            EXPECT_GE(n, 0) << c.query.substr(0, 40) << " (" << c.query.size() << " bytes)";
        }
        // Only a positive count comes with an array to release.
        if (n > 0)
            release_result_info(a);
    }
    std::printf("[ figures  ] slowest bounded query: %.1f ms\n", slowest);
}

/* Each hit's title and level come from the index, as a results list shows
 * them: the ".meta" title, else the page's or document's own title, else the
 * file name; they follow the records through a sort. */
TEST_F(Engine, HitsCarryTheTitleAndLevelTheIndexKeeps)
{
    // Expected title and level per path. titled.pdf takes its document title. metatitled.pdf's
    // .meta title beats its "Inner Title". manual.pdf has neither, so its file name is used.
    // chapter1 has no .meta, giving its page title and level 0.
    struct Case {
        const char *query;
        std::map<std::string, std::pair<std::string, int>> topics; /* path -> title, level */
    } cases[] = {
        {"titledpdfword",
         {{"/docs/titled.pdf", {"Serial Port Guide", 0}}, {"/docs/metatitled.pdf", {"Meta Title", 4}}}},
        {"pdfword", {{"/docs/manual.pdf", {"manual.pdf", 0}}}},
        {"chapterword",
         {{"/guide/chapter1.html", {"chapter 1", 0}},
          {"/guide/chapter2.html", {"Chapter 2", 3}},
          {"/guide/chapter10.html", {"Chapter 10", 1}}}},
        {"gbkpageword", {{"/cn/gbk.htm", {"GBK", 0}}}},
    };
    for (const Case &c : cases)
        for (int mode : {0, 1, 4}) {
            result_info *a = nullptr;
            int n = full_text_search(c.query, &a, 0);
            ASSERT_EQ(static_cast<int>(c.topics.size()), n) << c.query;
            if (mode) {
                ASSERT_EQ(0, sort(mode, a));
            }
            for (int i = 0; i < n; ++i) {
                qvx::se::intree::HitTopic topic;
                // result_topic reads the record at index i of an engine-issued array and returns
                // false when it cannot.
                ASSERT_TRUE(qvx::se::intree::result_topic(a, i, &topic));
                auto want = c.topics.at(a[i].topic_path);
                EXPECT_EQ(want.first, topic.title) << a[i].topic_path;
                EXPECT_EQ(want.second, topic.level) << a[i].topic_path;
            }
            // Index n is one past the end and -1 is before the start; both must be refused. After
            // release the array is unknown, so index 0 is refused too. The title is expected to be
            // null after these three refused calls.
            qvx::se::intree::HitTopic untouched;
            EXPECT_FALSE(qvx::se::intree::result_topic(a, n, &untouched));
            EXPECT_FALSE(qvx::se::intree::result_topic(a, -1, &untouched));
            release_result_info(a);
            EXPECT_FALSE(qvx::se::intree::result_topic(a, 0, &untouched)) << "released";
            EXPECT_EQ(nullptr, untouched.title);
        }
    // Two indexes are expected, main_ and second_ from the suite setup; the tests that index other
    // packages delete them again.
    EXPECT_EQ(2, qvx::se::intree::index_count());
}

TEST_F(Engine, ResultsNamePackageAsGivenAndOrderByRelevance)
{
    result_info *a = nullptr;
    // Words are ANDed by default, so only chapter10 holds both. Its package path must equal main_
    // exactly as it was passed to create_indexs.
    int n = full_text_search("chapterword ten", &a, 0);
    ASSERT_EQ(1, n);
    EXPECT_STREQ("/guide/chapter10.html", a[0].topic_path);
    EXPECT_EQ(main_, a[0].package_path);
    release_result_info(a);

    /* relevance: the topic that holds both words comes first */
    std::vector<std::string> got = search("chapterword OR ten");
    // With OR all three chapter pages match. chapter10 matches both words, so relevance ranks it
    // first.
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ("/guide/chapter10.html", got[0]);
}

TEST_F(Engine, SortsByLevelThenTitleAndByNaturalTitle)
{
    // Mode 1 orders by level, highest first: chapter2 (3), chapter10 (1), chapter1 (0). Mode 4
    // orders titles naturally and ignoring case: "chapter 1", "Chapter 2", "Chapter 10", so 2
    // comes before 10.
    EXPECT_EQ((std::vector<std::string>{"/guide/chapter2.html", "/guide/chapter10.html", "/guide/chapter1.html"}),
              search("chapterword", 1));
    EXPECT_EQ((std::vector<std::string>{"/guide/chapter1.html", "/guide/chapter2.html", "/guide/chapter10.html"}),
              search("chapterword", 4));

    /* sorting again after another sort works on the reordered array */
    result_info *a = nullptr;
    // Sorting by title and then by level must give the same level order as sorting the fresh
    // result directly.
    ASSERT_EQ(3, full_text_search("chapterword", &a, 0));
    EXPECT_EQ(0, sort(4, a));
    EXPECT_EQ(0, sort(1, a));
    EXPECT_STREQ("/guide/chapter2.html", a[0].topic_path);
    EXPECT_STREQ("/guide/chapter1.html", a[2].topic_path);
    EXPECT_EQ(-1, sort(3, a)); /* unknown mode leaves the array */
    EXPECT_STREQ("/guide/chapter2.html", a[0].topic_path);
    release_result_info(a);
}

TEST_F(Engine, HitsCarryTheirWeightAndSortByRelevanceWithinALevel)
{
    /* mode 1: level first, then the greater weight (Beta before Alpha although
     * Alpha comes first by title); mode 2: relevance alone; mode 4: title */
    struct Case {
        // Mode 0 is the engine's own order. rankword pages: Alpha and Beta have level 2, Gamma
        // level 3.
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        {0, {"/rank/beta.htm", "/rank/gamma.htm", "/rank/alpha.htm"}},
        {1, {"/rank/gamma.htm", "/rank/beta.htm", "/rank/alpha.htm"}},
        {2, {"/rank/beta.htm", "/rank/gamma.htm", "/rank/alpha.htm"}},
        {4, {"/rank/alpha.htm", "/rank/beta.htm", "/rank/gamma.htm"}},
    };
    // The array is sorted in place by each case in turn, so it is released only after the last
    // case.
    result_info *a = nullptr;
    ASSERT_EQ(3, full_text_search("rankword", &a, 0));
    // Weights are recorded by path before any sort, so later checks can show each weight still
    // sits with its own topic.
    std::map<std::string, double> weight_of;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(a[i].weight, 0.0) << a[i].topic_path;
        weight_of[a[i].topic_path] = a[i].weight;
    }
    // Beta says rankword three times in a short page; Alpha says it once among 80 fillers.
    EXPECT_GT(weight_of["/rank/beta.htm"], weight_of["/rank/alpha.htm"]);
    /* each sort starts from the one before: the weight moves with its record */
    for (const Case &c : cases) {
        if (c.mode) {
            ASSERT_EQ(0, sort(c.mode, a));
        }
        std::vector<std::string> got;
        for (int i = 0; i < 3; ++i) {
            got.emplace_back(a[i].topic_path);
            EXPECT_EQ(weight_of[a[i].topic_path], a[i].weight) << "mode " << c.mode << " " << a[i].topic_path;
        }
        EXPECT_EQ(c.order, got) << "mode " << c.mode;
    }
    release_result_info(a);

    /* keyword hits have no relevance: weight 0, and mode 2 keeps their title order */
    ASSERT_EQ(1, index_search("Beta", &a, 0));
    EXPECT_EQ(0.0, a[0].weight);
    EXPECT_EQ(0, sort(2, a));
    release_result_info(a);
}

TEST_F(Engine, ArraysFollowTheReleaseRules)
{
    // Sentinel non-null pointer: each empty result must reset it to null.
    result_info *a = reinterpret_cast<result_info *>(0x1);
    EXPECT_EQ(0, full_text_search("nosuchwordanywhere", &a, 0));
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(0, full_text_search("", &a, 0));
    EXPECT_EQ(nullptr, a);
    // A null query and a null output pointer both give 0 hits instead of failing.
    EXPECT_EQ(0, full_text_search(nullptr, &a, 0));
    EXPECT_EQ(0, full_text_search("x", nullptr, 0));

    release_result_info(nullptr);
    release_index_info(nullptr);
    // A zeroed array the engine never issued: release ignores it and sort refuses it with -1. The
    // engine accepts only arrays it handed out itself.
    result_info foreign[2] = {};
    release_result_info(foreign); /* not ours: ignored */
    EXPECT_EQ(-1, sort(1, foreign));
    EXPECT_EQ(-1, sort(1, nullptr));

    // Two identical searches give two distinct arrays, so releasing one must leave the other
    // readable.
    ASSERT_EQ(3, full_text_search("chapterword", &a, 0));
    result_info *b = nullptr;
    ASSERT_EQ(3, full_text_search("chapterword", &b, 0));
    EXPECT_NE(a, b);
    release_result_info(a);
    EXPECT_EQ(-1, sort(1, a)); /* released: no longer known */
    release_result_info(a);    /* twice: ignored */
    // Passes only while b's first path still begins with '/'. Otherwise the expected value becomes
    // "" and the comparison fails, which shows the release of a did not disturb b.
    EXPECT_STREQ(b[0].topic_path[0] == '/' ? b[0].topic_path : "", b[0].topic_path);
    release_result_info(b);
    // Layout checks on the C records. index_info is 256 bytes; topic_path comes first, then
    // package_path. On a 64-bit build result_info is 32 bytes, with weight at offset 24.
    static_assert(sizeof(index_info) == 256);
    static_assert(offsetof(result_info, topic_path) == 0);
    static_assert(offsetof(result_info, package_path) == sizeof(void *));
    /* the weight took the last 8 of the library's 16 bytes: the record keeps its size */
    static_assert(sizeof(result_info) == 2 * sizeof(void *) + 16);
    static_assert(offsetof(result_info, weight) == 2 * sizeof(void *) + 8);
}

TEST_F(Engine, KeywordListIsDistinctAndDescendingIgnoringCase)
{
    index_info *a = reinterpret_cast<index_info *>(0x1);
    // a starts as a non-null sentinel, so a failed call that left it unchanged would not be taken
    // for a valid array.
    int n = get_all_index(&a, 0);
    ASSERT_GT(n, 0);
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i)
        list.emplace_back(a[i].keyword);
    release_index_info(a);

    auto folded = [](std::string s) {
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Strictly greater after lower-casing, so the list must be descending and hold no two keywords
    // that differ only in case.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_GT(folded(list[i - 1]), folded(list[i])) << list[i - 1] << " / " << list[i];
    // Keywords come from .meta Keywords and Titles ("Intro", "Introduction"), the page's keywords
    // meta split at comma and semicolon ("install", "Quick Start"), page titles ("串口", "Other")
    // and the file name of an empty page ("empty.htm").
    for (const char *k :
         {"Intro", "install", "Quick Start", "Introduction", "Chapter 10", "串口", "Other", "empty.htm"})
        EXPECT_NE(list.end(), std::find(list.begin(), list.end(), k)) << k;
    // "Setup" appears in intro's .meta and page keywords and "SETUP" in the second package, yet it
    // is listed once.
    EXPECT_EQ(1, std::count_if(list.begin(), list.end(), [&](const std::string &s) { return folded(s) == "setup"; }));
    EXPECT_EQ(list.end(), std::find(list.begin(), list.end(), "ignored")); /* .meta Title wins */
}

TEST_F(Engine, KeywordLookupIsExactIgnoringCase)
{
    // Keyword hits are "package:topic", built the same way keyword_hits joins them.
    std::string intro = main_ + ":/guide/intro.htm";
    struct Case {
        const char *keyword;
        std::vector<std::string> hits;
    } cases[] = {
        {"setup", {intro, second_ + ":/x.htm"}},
        {"SETUP", {intro, second_ + ":/x.htm"}},
        {"Quick Start", {intro}},
        {"quick", {}},
        {"introduction", {intro}},
        {"INTRO", {intro}},
        {"串口", {main_ + ":/cn/uart.htm"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got = keyword_hits(c.keyword);
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.hits;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, got) << "keyword: " << c.keyword;
    }
}

TEST_F(Engine, BadPackagesFailAndKeepTheOldIndex)
{
    std::string missing = *dir_ / "missing.qpk";
    // A path to no file fails without creating one; the empty and null paths fail too.
    EXPECT_NE(0, create_indexs(missing.c_str(), 1));
    EXPECT_FALSE(fs::exists(missing)) << "indexing must not create a package";
    EXPECT_NE(0, create_indexs("", 1));
    EXPECT_NE(0, create_indexs(nullptr, 1));

    std::string garbage = *dir_ / "garbage.qpk";
    std::ofstream(garbage) << "not a package";
    EXPECT_NE(0, create_indexs(garbage.c_str(), 1));

    /* a package indexed once, then damaged: the old index stays */
    std::string victim = *dir_ / "victim.qpk";
    // victim is indexed while sound, then truncated to 20 bytes. Re-indexing it fails, and the
    // first index still answers until delete_indexs removes it.
    ASSERT_TRUE(make_package(victim, {{"/v.htm", page("", "victimword")}}));
    ASSERT_EQ(0, create_indexs(victim.c_str(), 1));
    fs::resize_file(victim, 20);
    EXPECT_NE(0, create_indexs(victim.c_str(), 1));
    EXPECT_EQ(std::vector<std::string>{"/v.htm"}, search("victimword"));
    EXPECT_EQ(0, delete_indexs(victim.c_str()));
    EXPECT_TRUE(search("victimword").empty());

    // Entries whose names start with '.' are temporary build directories (see
    // LeftoversOfDeadProcessesAreSwept). None may remain after a failed build.
    for (const auto &e : fs::directory_iterator(dir_->path() / "store" / "qvx_index"))
        EXPECT_NE('.', e.path().filename().string()[0]) << "left behind: " << e.path();
}

/* A randomly damaged package is read, never written; it gets an index whose
 * every hit is a file the damaged package really holds, or no index at all;
 * the other packages' indexes stay as they were. */
TEST_F(Engine, RandomDamageGivesAnIndexOfRealFilesOrNone)
{
    std::string damaged = *dir_ / "damaged.qpk";
    // Six fixed seeds make each run's damage reproducible through srand and rand.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        fs::remove(damaged);
        // The package is rebuilt for every seed, since the previous round damaged it.
        ASSERT_TRUE(make_package(damaged, main_package_files()));
        {
            std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
            std::size_t size = fs::file_size(damaged);
            std::srand(seed);
            for (int i = 0; i < 200; ++i) {
                // 200 random bytes are written at offsets from 512 to size - 1, so the first 512
                // bytes stay intact. The modulo needs the package to be larger than 512 bytes.
                f.seekp(static_cast<std::streamoff>(512 + static_cast<std::size_t>(std::rand()) % (size - 512)));
                f.put(static_cast<char>(std::rand()));
            }
        }
        // A snapshot of the damaged bytes, so the check after indexing can show the package was
        // not written.
        const std::string image = qvx::test::read_file(damaged);
        int r = create_indexs(damaged.c_str(), 1);
        // Only the return codes 0 and 1 are accepted from a damaged package; any other code fails
        // the test.
        EXPECT_TRUE(r == 0 || r == 1) << r;
        EXPECT_TRUE(qvx::test::read_file(damaged) == image) << "indexing changed the package";

        // The damaged package is opened read-only without mounts. Each hit must name a file this
        // package can open; if the open fails, p is null and every hit fails the check.
        qvx::fs::OpenMode read_only;
        read_only.mounts = false;
        qvx_fs_package p = qvx::fs::open_package(damaged.c_str(), read_only);
        int hits = 0;
        for (const char *q : {"chapterword", "running", "串口", "pdfword", "catonlyword"}) {
            result_info *a = nullptr;
            int n = full_text_search(q, &a, 0);
            for (int i = 0; i < n; ++i) {
                // Hits from main_ and second_ hold the same words and are skipped; only the
                // damaged package's own hits count.
                if (fs::path(a[i].package_path).filename() != "damaged.qpk")
                    continue;
                ++hits;
                qvx_fs_file f = p ? qvx_fs_file_open(p, a[i].topic_path) : nullptr;
                EXPECT_NE(nullptr, f) << q << ": " << a[i].topic_path << " is not in the package";
                qvx_fs_file_close(f);
            }
            if (a)
                release_result_info(a);
        }
        if (p)
            qvx_fs_close(p);
        // A package whose indexing failed must not have any hits.
        if (r != 0) {
            EXPECT_EQ(0, hits) << "a package that was not indexed has hits";
        }
        // The second package's index must be untouched by the damaged one.
        EXPECT_EQ(std::vector<std::string>{"/x.htm"}, search("secondword"));
        EXPECT_EQ(0, delete_indexs(damaged.c_str()));
    }
    for (const auto &e : fs::directory_iterator(dir_->path() / "store" / "qvx_index"))
        EXPECT_NE('.', e.path().filename().string()[0]) << "left behind: " << e.path();
}

/* One page whose record is damaged (its size far past its blocks) is left
 * out with its reason in the debug trace; the rest of the package is
 * indexed. */
TEST_F(Engine, UnreadablePageIsLeftOutAndTraced)
{
    std::string pkg = *dir_ / "onebad.qpk";
    // The bad page is "<p>badpageword " (15 bytes) plus 741 'x' plus "</p>" (4), which makes 760
    // bytes. No other page of this package has that size, so the size identifies its record.
    std::string bad_body(777 - 20, 'x');
    ASSERT_TRUE(make_package(pkg,
                             {{"/a.htm", page("", "goodpageword")},
                              {"/bad.htm", "<p>badpageword " + bad_body.substr(16) + "</p>"},
                              {"/c.htm", page("", "goodpageword")}}));
    {
        /* find the inode record of /bad.htm by its size and make it claim 1 GiB */
        std::fstream f(pkg, std::ios::in | std::ios::out | std::ios::binary);
        // Reads two 32-bit counts at offset 28 in host byte order. The record table starts at 512
        // plus each count divided by 8.
        std::int32_t counts[2];
        f.seekg(28);
        f.read(reinterpret_cast<char *>(counts), sizeof counts);
        std::streamoff table = 512 + counts[0] / 8 + counts[1] / 8;
        std::int32_t want = static_cast<std::int32_t>(
            std::string("<p>badpageword " + bad_body.substr(16) + "</p>").size());
        bool patched = false;
        // Records are 72 bytes apart. A match needs the inode number, the 760-byte size and a zero
        // third field. The size field at offset 4 is then overwritten with 1 << 30, which is 1
        // GiB.
        for (int inode = 1; inode <= 16 && !patched; ++inode) {
            std::int32_t rec[3];
            f.seekg(table + (inode - 1) * 72);
            f.read(reinterpret_cast<char *>(rec), sizeof rec);
            if (rec[0] == inode && rec[1] == want && rec[2] == 0) {
                std::int32_t huge = 1 << 30;
                f.seekp(table + (inode - 1) * 72 + 4);
                f.write(reinterpret_cast<const char *>(&huge), 4);
                patched = true;
            }
        }
        ASSERT_TRUE(patched);
    }
    // The listener is bound before indexing, so the trace sent during create_indexs can reach it.
    qvx::platform::DgramListener listwin;
    ASSERT_TRUE(listwin.bind(qvx::platform::kTraceListener));
    EXPECT_EQ(0, create_indexs(pkg.c_str(), 1));
    // Indexing still succeeds, and both good pages are found; mode 4 puts them in title order.
    EXPECT_EQ((std::vector<std::string>{"/a.htm", "/c.htm"}), search("goodpageword", 4));
    EXPECT_TRUE(search("badpageword").empty());
    std::vector<char> message;
    bool found = false;
    // Reads trace messages until one names /bad.htm with "left out", or until receive returns
    // false after waiting with its 2000 timeout.
    while (!found && listwin.receive(message, 2000)) {
        // strnlen stops the text at the first NUL inside the received buffer.
        std::string text(message.data(), strnlen(message.data(), message.size()));
        found = text.find("/bad.htm") != std::string::npos && text.find("left out") != std::string::npos;
    }
    EXPECT_TRUE(found) << "the skipped page is named in the trace";
    EXPECT_EQ(0, delete_indexs(pkg.c_str()));
}

TEST_F(Engine, LeftoversOfDeadProcessesAreSwept)
{
    /* a child that dies at once leaves a pid that no process has */
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    // Reaping the child frees its pid, so the stale directory name carries a pid no running
    // process has.
    waitpid(dead, nullptr, 0);
    fs::path root = dir_->path() / "store" / "qvx_index";
    fs::path stale = root / (".build-x.qpk-0123456789abcdef-" + std::to_string(dead) + "-0");
    // The parent of this test process is alive, so the directory named with its pid must survive
    // the sweep. It is removed by hand afterwards.
    fs::path live = root / (".build-y.qpk-0123456789abcdef-" + std::to_string(getppid()) + "-0");
    fs::create_directories(stale);
    fs::create_directories(live);
    std::string pkg = *dir_ / "sweep.qpk";
    ASSERT_TRUE(make_package(pkg, {{"/s.htm", page("", "sweepword")}}));
    // Any successful create_indexs is expected to sweep the stale build directory.
    ASSERT_EQ(0, create_indexs(pkg.c_str(), 1));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    fs::remove_all(live);
    EXPECT_EQ(0, delete_indexs(pkg.c_str()));
}

TEST_F(Engine, MountedPackagesAreIndexedAsTheirOwn)
{
    std::string host = *dir_ / "host.qpk", guest = *dir_ / "guest.qpk";
    ASSERT_TRUE(make_package(host, {{"/sub/own.htm", page("", "hostword")}, {"/h.htm", page("", "hostword")}}));
    ASSERT_TRUE(make_package(guest, {{"/g.htm", page("", "guestword")}}));
    // The ".mounts" file beside host.qpk maps /sub to the guest package. Indexing host keeps
    // host's own /sub/own.htm and leaves guest's words out.
    std::ofstream(host + ".mounts") << "/sub=" << guest << "\n";
    ASSERT_EQ(0, create_indexs(host.c_str(), 1));
    EXPECT_EQ((std::vector<std::string>{"/h.htm", "/sub/own.htm"}), search("hostword", 4));
    EXPECT_TRUE(search("guestword").empty());
    EXPECT_EQ(0, delete_indexs(host.c_str()));
}

TEST_F(Engine, FailuresAreTracedWithTheirReason)
{
    qvx::platform::DgramListener listwin;
    ASSERT_TRUE(listwin.bind(qvx::platform::kTraceListener));
    std::string garbage = *dir_ / "traced.qpk";
    std::ofstream(garbage) << "not a package";
    // The trace must name the reason and the full path of the package that failed to open.
    EXPECT_NE(0, create_indexs(garbage.c_str(), 1));
    std::vector<char> message;
    bool found = false;
    while (!found && listwin.receive(message, 2000)) {
        std::string text(message.data(), strnlen(message.data(), message.size()));
        found = text.find("cannot open the package") != std::string::npos && text.find(garbage) != std::string::npos;
    }
    EXPECT_TRUE(found);
}

TEST_F(Engine, DeleteWithoutIndexSucceeds)
{
    // Deleting an index that does not exist, or giving an empty path, still returns 0.
    EXPECT_EQ(0, delete_indexs((*dir_ / "never-indexed.qpk").c_str()));
    EXPECT_EQ(0, delete_indexs(""));
}

TEST_F(Engine, SameIndexWhateverThePathSpelling)
{
    std::string other = *dir_ / "spelled.qpk";
    ASSERT_TRUE(make_package(other, {{"/s.htm", page("", "spelledword")}}));
    ASSERT_EQ(0, create_indexs(other.c_str(), 1));
    // The same package reached through "store/.." must map to the same index. A second
    // create_indexs therefore gives one hit, not two, and deleting by this spelling removes it.
    std::string roundabout = (dir_->path() / "store" / ".." / "spelled.qpk").string();
    ASSERT_EQ(0, create_indexs(roundabout.c_str(), 1));
    EXPECT_EQ(1u, search("spelledword").size());
    EXPECT_EQ(0, delete_indexs(roundabout.c_str()));
    EXPECT_TRUE(search("spelledword").empty());
}

TEST_F(Engine, UnwritableStoreFails)
{
    std::string pkg = *dir_ / "ro.qpk";
    ASSERT_TRUE(make_package(pkg, {{"/r.htm", page("", "roword")}}));
    std::string file_store = *dir_ / "store-is-a-file";
    std::ofstream(file_store) << "x";
    // The store path names a regular file, so indexing fails. get_all_index then reports 0
    // keywords and no array, and release_index_info is given null.
    setenv("QVX_INDEX_STORE", file_store.c_str(), 1);
    EXPECT_NE(0, create_indexs(pkg.c_str(), 1));
    index_info *k = nullptr;
    EXPECT_EQ(0, get_all_index(&k, 0));
    release_index_info(k);
    // The real store is restored for the following tests; roword must not have reached it.
    setenv("QVX_INDEX_STORE", (*dir_ / "store").c_str(), 1);
    EXPECT_TRUE(search("roword").empty());
}

TEST_F(Engine, FullDiskLeavesNoIndex)
{
    std::string big = *dir_ / "big.qpk";
    std::string text;
    // 60000 words of 6 to 10 bytes each give over half a megabyte of text, far past the 64 KiB
    // write limit below.
    for (int i = 0; i < 60000; ++i)
        text += "word" + std::to_string(i) + " ";
    ASSERT_TRUE(make_package(big, {{"/big.htm", page("", text)}}));
    fs::path store = dir_->path() / "full-store";
    fs::create_directories(store);
    // The child gets its own store and file-size limit so neither affects this process. Its exit
    // code 7 means create_indexs failed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QVX_INDEX_STORE", store.c_str(), 1);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &small); /* every write past 64 KiB fails like a full disk */
        _exit(create_indexs(big.c_str(), 1) == 0 ? 0 : 7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(7, WEXITSTATUS(status));
    std::size_t left = 0;
    // The child's store must hold no index entries at all; a missing qvx_index directory counts as
    // zero.
    if (fs::exists(store / "qvx_index"))
        for (auto &e : fs::directory_iterator(store / "qvx_index")) {
            (void)e;
            ++left;
        }
    EXPECT_EQ(0u, left) << "no index, not even a half one";
}

TEST_F(Engine, SearchesRunWhileIndexesChange)
{
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0}, runs{0};
    // The searcher runs until stop, counting as odd any result that is neither 0 nor all 3 chapter
    // pages. It also sorts each array to exercise sort while indexes change.
    std::thread searcher([&] {
        while (!stop) {
            result_info *a = nullptr;
            int n = full_text_search("chapterword", &a, 0);
            if (n != 0 && n != 3)
                ++odd;
            if (a) {
                sort(1, a);
                release_result_info(a);
            }
            ++runs;
        }
    });
    // The main thread re-indexes main_ four times and lists the keywords between builds while the
    // searcher runs.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0, create_indexs(main_.c_str(), 1));
        index_info *k = nullptr;
        get_all_index(&k, 0);
        release_index_info(k);
    }
    stop = true;
    searcher.join();
    EXPECT_EQ(0, odd.load());
    EXPECT_GT(runs.load(), 0);
    // After the rebuilds, main_'s index still gives all three chapter pages.
    EXPECT_EQ(3u, search("chapterword").size());
}

} // namespace
