/*
 * Pieces of the engine: the ".meta" reader, the natural title order, the
 * topic records, and the indexer's check that the package stayed put.
 */
#include "document_record.h"
#include "index_store.h"
#include "indexer.h"
#include "natural_order.h"
#include "package_builder.h"
#include "searcher.h"
#include "temp_dir.h"
#include "topic_meta.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "qvx_fs_open.h"

#include <xapian.h>

namespace {

using namespace qvx::se;

TEST(TopicMeta, Lines)
{
    struct Case {
        const char *text;
        const char *title;
        bool has_title;
        int level;
        std::vector<std::string> keywords;
        const char *brief = "";
        const char *label = "";
        bool cat_index = false;
    } cases[] = {
        {"Title:Intro\r\nLevel:3\r\nCatIndex:yes\r\n", "Intro", true, 3, {}},
        {"Title: X", " X", true, 0, {}},
        {"Title:A:B", "A:B", true, 0, {}},
        {"title:x\nLevel:abc", "", false, 0, {}},
        {"Title:first\n\n\rTitle:second", "second", true, 0, {}},
        {"Level: -7x", "", false, -7, {}},
        {"Level:99999999999", "", false, 2147483647, {}},
        {"Keywords: a ; b;;c ;", "", false, 0, {"a", "b", "c"}},
        {"no colon here\n:\n", "", false, 0, {}},
        {"Title:\xB1\xE0\xB3\xCC", "编程", true, 0, {}}, /* GB18030 bytes */
        {"", "", false, 0, {}},
        /* the viewer's keys: Brief and Label as they stand, CatIndex only for exactly "1" */
        {"Brief: short  \rLabel:C++;Tools\nCatIndex:1", "", false, 0, {}, " short  ", "C++;Tools", true},
        {"CatIndex:1 \n", "", false, 0, {}, "", "", false},
        {"CatIndex:1\nCatIndex:0", "", false, 0, {}, "", "", false},
        {"brief:x\nLABEL:y\ncatindex:1", "", false, 0, {}, "", "", false},
        {"Title:\xB8\xC5\xCA\xF6\r\nBrief:\xBC\xF2\xBD\xE9\r\nLabel:\xBB\xF9\xB4\xA1",
         "概述",
         true,
         0,
         {},
         "简介",
         "基础",
         false}, /* a GBK file: every field decoded */
    };
    for (const Case &c : cases) {
        TopicMeta m = parse_topic_meta(c.text);
        EXPECT_EQ(c.title, m.title) << c.text;
        EXPECT_EQ(c.has_title, m.has_title) << c.text;
        EXPECT_EQ(c.level, m.level) << c.text;
        EXPECT_EQ(c.keywords, m.keywords) << c.text;
        EXPECT_EQ(c.brief, m.brief) << c.text;
        EXPECT_EQ(c.label, m.label) << c.text;
        EXPECT_EQ(c.cat_index, m.cat_index) << c.text;
    }
    EXPECT_EQ("cut", parse_topic_meta(std::string("Title:cut\0Level:5", 17)).title);
    EXPECT_EQ(0, parse_topic_meta(std::string("Title:cut\0Level:5", 17)).level);
}

/* "Anchors": keyword "#" anchor pieces; the anchor is what follows the last
 * "#", so keywords may hold "#" themselves. */
TEST(TopicMeta, AnchoredKeywords)
{
    struct Case {
        const char *text;
        std::vector<std::pair<std::string, std::string>> anchored;
    } cases[] = {
        {"Anchors:os.path.join#os.path.join; os.sep #os.sep;",
         {{"os.path.join", "os.path.join"}, {"os.sep", "os.sep"}}},
        {"Anchors:C##csharp;C#;plain;#x", {{"C#", "csharp"}, {"C#", ""}, {"plain", ""}}},
        {"Anchors:a#b\nAnchors:c#d", {{"c", "d"}}},
        {"Anchors:  ;;", {}},
        {"anchors:a#b", {}},
    };
    for (const Case &c : cases) {
        TopicMeta m = parse_topic_meta(c.text);
        std::vector<std::pair<std::string, std::string>> got;
        for (const AnchoredKeyword &a : m.anchored)
            got.emplace_back(a.keyword, a.anchor);
        EXPECT_EQ(c.anchored, got) << c.text;
        EXPECT_TRUE(m.keywords.empty()) << c.text;
    }
}

/* Reading into a record that already holds values (the viewer's record is
 * filled by its caller first): only the keys present change their fields. */
TEST(TopicMeta, ApplyKeepsFieldsOfAbsentKeys)
{
    TopicMeta m;
    m.title = "old title";
    m.brief = "old brief";
    m.level = 4;
    m.label = "old";
    m.cat_index = true;
    m.keywords = {"k"};
    apply_topic_meta("Brief:new\nKeywords:x;y", m);
    EXPECT_EQ("old title", m.title);
    EXPECT_FALSE(m.has_title);
    EXPECT_EQ("new", m.brief);
    EXPECT_EQ(4, m.level);
    EXPECT_EQ("old", m.label);
    EXPECT_TRUE(m.cat_index);
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), m.keywords);
}

TEST(NaturalOrder, Pairs)
{
    const std::string long_nines(300, '9');
    struct Case {
        std::string a;
        std::string b;
        int expected;
    } cases[] = {
        {"chapter 1", "Chapter 2", -1},
        {"Chapter 2", "Chapter 10", -1},
        {"Chapter 10", "chapter 1", 1},
        {"3.1 A", "3.10 B", -1},
        {"3.10 B", "4.1 C", -1}, /* section numbers part by part, not 310 against 41 */
        {"3.2", "3.10", -1},
        {"3.10", "4.1", -1},
        {"3.1", "3.1.2", -1},
        {"3.1 A", "3.1.2", -1}, /* a section before its subsections */
        {"ab1", "a12", 1},      /* one answer whichever side asks */
        {"", "a", -1},          /* the empty key of folders comes first */
        {"", "1", -1},
        {"  Same ", "same", 0},
        {"abc", "abd", -1},
        {"v2", "x10", -1},
        {"ab1", "b", -1},
        {"item 007", "item 7", 1},         /* equal values: the shorter run first */
        {"item 08", "item 9", -1},         /* leading zeros do not count */
        {"a-1", "a1", -1},                 /* "-" ranks below every digit, "." too */
        {"a:1", "a1", 1},                  /* ":" above */
        {long_nines + "8", long_nines, 1}, /* runs longer than any integer */
        {"x" + long_nines, "x1" + long_nines, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, natural_compare(natural_key(c.a), natural_key(c.b))) << c.a << " / " << c.b;
        EXPECT_EQ(-c.expected, natural_compare(natural_key(c.b), natural_key(c.a))) << c.b << " / " << c.a;
    }
    EXPECT_EQ(-1, natural_text_compare("Same", "same")) << "texts of one key: by their bytes";
    EXPECT_EQ(0, natural_text_compare("same", "same"));
}

/* A sort gives one order whatever the order of its input: the comparison
 * is antisymmetric and transitive over every triple of a mixed list, and
 * every permutation of a smaller one sorts to the same result. */
TEST(NaturalOrder, OneOrderWhateverTheInput)
{
    const std::vector<std::string> texts = {"ab1",   "a12",    "a1b",        "a",         "",
                                            "4.1 C", "3.10 B", "3.1 A",      "3.2",       "10",
                                            "9",     "09",     "Chapter 10", "chapter 1", "Chapter 2",
                                            "a.1",   "a-1",    "A1",         " a1",       "x" + std::string(40, '7'),
                                            "x8"};
    for (const std::string &a : texts)
        for (const std::string &b : texts) {
            const int ab = natural_text_compare(a, b);
            ASSERT_EQ(-ab, natural_text_compare(b, a)) << a << " / " << b;
            ASSERT_EQ(a == b, ab == 0) << a << " / " << b;
            for (const std::string &c : texts) {
                if (ab < 0 && natural_text_compare(b, c) < 0) {
                    ASSERT_LT(natural_text_compare(a, c), 0) << a << " < " << b << " < " << c;
                }
            }
        }

    auto less = [](const std::string &x, const std::string &y) { return natural_text_compare(x, y) < 0; };
    std::vector<std::string> list = {"ab1", "a12", "4.1 C", "3.10 B", "3.1 A", "Chapter 10", "chapter 1"};
    std::sort(list.begin(), list.end());
    std::vector<std::string> first;
    do {
        std::vector<std::string> sorted = list;
        std::sort(sorted.begin(), sorted.end(), less);
        if (first.empty())
            first = sorted;
        ASSERT_EQ(first, sorted);
    } while (std::next_permutation(list.begin(), list.end()));
    EXPECT_EQ((std::vector<std::string>{"3.1 A", "3.10 B", "4.1 C", "a12", "ab1", "chapter 1", "Chapter 10"}), first);
}

TEST(DocumentRecord, RoundTripAndKeywordSlots)
{
    TopicRecord r{"/a b/c.htm", "Title: with\nline", -3};
    TopicRecord back = decode_record(encode_record(r));
    EXPECT_EQ(r.topic_path, back.topic_path);
    EXPECT_EQ(r.title, back.title);
    EXPECT_EQ(r.level, back.level);
    EXPECT_EQ("/only", decode_record("/only").topic_path);

    std::string long_cjk;
    for (int i = 0; i < 100; ++i)
        long_cjk += "中";
    std::string slot = slot_keyword(long_cjk);
    EXPECT_LE(slot.size(), 255u);
    EXPECT_EQ(0u, slot.size() % 3) << "cut at a character boundary";
    EXPECT_EQ(keyword_term("Setup"), keyword_term("SETUP"));
    EXPECT_EQ(keyword_term("ÄBC"), keyword_term("äbc"));
    EXPECT_LE(keyword_term(std::string(400, 'x')).size(), 240u);
    EXPECT_NE(keyword_term(std::string(300, 'x')), keyword_term(std::string(301, 'x')));
    EXPECT_EQ("a b", slot_keyword("a\nb"));
}

} // namespace

namespace {

/* A package deleted or replaced while it is indexed keeps no index. */
TEST(Indexer, PackageThatChangesWhileIndexedKeepsNoIndex)
{
    qvx::test::TempDir dir;
    setenv("QVX_INDEX_STORE", dir.path().c_str(), 1);
    setenv("QVX_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    std::string pkg = dir / "p.qpk";
    struct Case {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"deleted", [&] { std::filesystem::remove(pkg); }},
        {"replaced",
         [&] {
             std::filesystem::remove(pkg);
             qvx::test::make_package(pkg, {{"/b.htm", "other"}});
         }},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(pkg);
        ASSERT_TRUE(qvx::test::make_package(pkg, {{"/a.htm", "<title>A</title>text"}}));
        EXPECT_EQ(IndexResult::package_unreadable, build_index(pkg, IndexHooks{{}, c.change})) << c.what;
        EXPECT_FALSE(std::filesystem::exists(database_path(pkg))) << c.what;
        EXPECT_TRUE(database_folders().empty()) << c.what;
    }
    std::filesystem::remove(pkg);
    ASSERT_TRUE(qvx::test::make_package(pkg, {{"/a.htm", "<title>A</title>text"}}));
    EXPECT_EQ(IndexResult::ok, build_index(pkg));
    EXPECT_TRUE(std::filesystem::exists(database_path(pkg)));
}

} // namespace

namespace {

/* The package is not held for the whole run: a page of it can be read while
 * it is being indexed. The indexer is slowed down (2 ms a file) so that the
 * run lasts far longer than a read takes. */
TEST(Indexer, PageReadsWhileItsPackageIsIndexed)
{
    qvx::test::TempDir dir;
    setenv("QVX_INDEX_STORE", dir.path().c_str(), 1);
    setenv("QVX_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    std::string pkg = dir / "p.qpk";
    qvx::test::PackageFiles files;
    for (int i = 0; i < 200; ++i)
        files.push_back({"/p" + std::to_string(i) + ".htm", "<title>T</title>word" + std::to_string(i)});
    ASSERT_TRUE(qvx::test::make_package(pkg, files));

    std::atomic<bool> indexing{true};
    std::promise<void> started;
    bool signalled = false;
    IndexHooks hooks;
    hooks.on_file = [&](const std::string &) {
        if (!signalled) {
            signalled = true;
            started.set_value();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    struct Read {
        bool ok = false;
        bool during_indexing = false;
        double ms = 0;
    };
    auto reader = std::async(std::launch::async, [&, go = started.get_future()]() mutable {
        go.wait();
        std::vector<Read> reads;
        for (int i = 0; i < 5 && indexing; ++i) {
            auto start = std::chrono::steady_clock::now();
            Read r;
            qvx::fs::OpenMode mode; /* read-only, no create */
            if (qvx_fs_package p = qvx::fs::open_package(pkg.c_str(), mode)) {
                if (qvx_fs_file f = qvx_fs_file_open(p, "/p7.htm")) {
                    char buf[64];
                    r.ok = qvx_fs_file_read(f, buf, sizeof buf) > 0;
                    qvx_fs_file_close(f);
                }
                qvx_fs_close(p);
            }
            r.during_indexing = indexing;
            r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            reads.push_back(r);
        }
        return reads;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IndexResult::ok, build_index(pkg, hooks));
    indexing = false;
    double run_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::vector<Read> reads = reader.get();
    ASSERT_FALSE(reads.empty());
    double slowest = 0;
    for (const Read &r : reads) {
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.during_indexing) << "a read waited for the whole run (" << r.ms << " ms of " << run_ms << ")";
        slowest = std::max(slowest, r.ms);
    }
    /* Reported, not asserted: timing depends on the machine. */
    std::printf("[ figures  ] slowest of %zu page reads during a %.0f ms indexing run: %.2f ms\n", reads.size(), run_ms,
                slowest);
}

/* One page adds a bounded number of terms, whatever it holds: a page of
 * 300,000 distinct words is indexed by its start only (the bound is 100,000
 * terms, each word giving a term and its stem), and the rest of the package
 * as usual. */
TEST(Indexer, OnePageAddsABoundedNumberOfTerms)
{
    qvx::test::TempDir dir;
    setenv("QVX_INDEX_STORE", dir.path().c_str(), 1);
    setenv("QVX_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    std::string words;
    for (int i = 0; i < 300000; ++i)
        words += "w" + std::to_string(i) + " ";
    std::string pkg = dir / "p.qpk";
    ASSERT_TRUE(qvx::test::make_package(
        pkg, {{"/huge.htm", "<title>Huge</title>" + words}, {"/small.htm", "<title>Small</title>w299999 smallword"}}));
    ASSERT_EQ(IndexResult::ok, build_index(pkg));
    Xapian::Database db(database_path(pkg).string());
    EXPECT_EQ(2u, db.get_doccount());
    EXPECT_EQ(1u, db.get_termfreq("w5"));
    EXPECT_EQ(1u, db.get_termfreq("smallword"));
    EXPECT_EQ(1u, db.get_termfreq("w299999")) << "only the small page holds it";
    Xapian::Document huge = db.get_document(*db.postlist_begin("w5"));
    EXPECT_LT(huge.termlist_count(), 150000u);
    EXPECT_GT(huge.termlist_count(), 90000u);
}

/* The finished index takes the old one's place in one step: a watcher never
 * sees the index folder missing. Without the exchange (file systems that
 * lack it) the result is the same, only not in one step. */
TEST(Indexer, IndexSwapLeavesNoMomentWithoutAnIndex)
{
    qvx::test::TempDir dir;
    std::filesystem::path target = dir.path() / "db", build = dir.path() / ".build";
    auto lay_down = [](const std::filesystem::path &folder, const std::string &content) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "content") << content;
    };
    auto content = [&] {
        std::ifstream in(target / "content");
        std::string s;
        std::getline(in, s);
        return s;
    };
    lay_down(target, "0");
    std::atomic<bool> stop{false};
    std::atomic<long> missing{0}, looks{0};
    std::thread watcher([&] {
        struct stat st { };
        while (!stop) {
            if (::stat(target.c_str(), &st) != 0)
                ++missing;
            ++looks;
        }
    });
    for (int i = 1; i <= 300; ++i) {
        lay_down(build, std::to_string(i));
        ASSERT_TRUE(swap_in(build, target, true));
        ASSERT_FALSE(std::filesystem::exists(build));
    }
    stop = true;
    watcher.join();
    EXPECT_EQ("300", content());
    EXPECT_EQ(0, missing.load()) << "of " << looks.load() << " looks";

    lay_down(build, "fallback");
    EXPECT_TRUE(swap_in(build, target, false));
    EXPECT_EQ("fallback", content());
    EXPECT_FALSE(std::filesystem::exists(build));
    std::filesystem::remove_all(target);
    lay_down(build, "first");
    EXPECT_TRUE(swap_in(build, target, true)); /* no old index yet */
    EXPECT_EQ("first", content());
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ("db", e.path().filename().string()) << "left behind";
}

} // namespace

namespace {

/* Two packages of many topics, indexed into a store of their own. */
class StoreOfManyTopics : public ::testing::Test {
protected:
    static constexpr int kTopics = 400;

    void SetUp() override
    {
        setenv("QVX_INDEX_STORE", dir.path().c_str(), 1);
        setenv("QVX_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        for (const char *name : {"a", "b"}) {
            qvx::test::PackageFiles files;
            for (int i = 0; i < kTopics; ++i) {
                std::string page = "/" + std::string(name) + std::to_string(i) + ".htm";
                files.push_back({page,
                                 "<title>Topic " + std::to_string(i) + "</title>common text word" + std::string(name) +
                                     std::to_string(i)});
            }
            files.push_back({"/" + std::string(name) + "7.htm.meta", "Title:Seven\nLevel:2\nKeywords:Shared;Own\n"});
            std::string pkg = dir / (std::string(name) + ".qpk");
            ASSERT_TRUE(qvx::test::make_package(pkg, files));
            ASSERT_EQ(IndexResult::ok, build_index(pkg));
        }
    }

    qvx::test::TempDir dir;
};

/* Opening reads no topic; a query reads the records of its hits and no
 * others, from whichever package database they lie in. */
TEST_F(StoreOfManyTopics, SearchesReadOnlyTheRecordsOfTheirHits)
{
    std::unique_ptr<Searcher> s = Searcher::open();
    EXPECT_EQ(0u, s->records_read());

    std::vector<Hit> one = s->full_text("wordb123");
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(1u, s->records_read());
    EXPECT_EQ("/b123.htm", one[0].topic->topic_path);
    EXPECT_EQ("Topic 123", one[0].topic->title);
    EXPECT_EQ(dir / "b.qpk", one[0].table->package_path);

    std::vector<Hit> keyword = s->keyword("shared");
    ASSERT_EQ(2u, keyword.size());
    EXPECT_EQ(3u, s->records_read());
    for (const Hit &h : keyword) {
        EXPECT_EQ("Seven", h.topic->title);
        EXPECT_EQ(2, h.topic->level);
        EXPECT_EQ(h.table->package_path, (dir / h.topic->topic_path.substr(1, 1)).string() + ".qpk");
    }

    std::vector<Hit> all = s->full_text("common");
    EXPECT_EQ(2u * kTopics, all.size());
    EXPECT_EQ(3u + 2 * kTopics, s->records_read());

    std::size_t keywords = 0;
    for (const auto &list : s->keyword_lists())
        keywords += list.size();
    EXPECT_EQ(2u * (kTopics + 2), keywords) << "every title, and two keywords, in each package";
    EXPECT_EQ(3u + 2 * kTopics, s->records_read()) << "listing keywords reads no topic";
}

/* A finished index is kept compacted: compacting it again gains nothing,
 * and no build folder is left beside it. */
TEST_F(StoreOfManyTopics, IndexIsKeptCompacted)
{
    auto size_of = [](const std::filesystem::path &folder) {
        std::uintmax_t total = 0;
        for (const auto &e : std::filesystem::directory_iterator(folder))
            total += e.file_size();
        return total;
    };
    std::filesystem::path db = database_path(dir / "a.qpk");
    std::filesystem::path again = dir / "again";
    Xapian::Database(db.string()).compact(again.string());
    EXPECT_LE(size_of(db), size_of(again) + size_of(again) / 20);
    EXPECT_EQ(kTopics, static_cast<int>(Xapian::Database(db.string()).get_doccount()));
    for (const auto &e : std::filesystem::directory_iterator(db.parent_path()))
        EXPECT_NE('.', e.path().filename().string()[0]) << "left behind: " << e.path();
}

} // namespace
