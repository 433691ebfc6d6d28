/*
 * The quick search: the keyword ranking alone (tiers, order within a tier,
 * fuzzy matching by code points, set filters) on a catalogue made here, and
 * the whole search over two real indexed packages (keyword places, BM25
 * order of full-text hits, scopes, snippets).
 */
#include "package_builder.h"
#include "quick_fixture.h"
#include "temp_dir.h"

#include "quick_rank.h"
#include "quick_search.h"
#include "qvx_se.h"
#include "qvx_se_quick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace qvx::quick;

std::string ascii_fold(std::string_view t)
{
    std::string out(t);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/* "tier:keyword" for each match, best first. */
std::vector<std::string> ranked(const KeywordCatalog &c, std::string_view text, std::size_t limit,
                                const std::vector<bool> &sets = {})
{
    std::vector<std::string> out;
    for (const KeywordMatch &m : c.rank(text, limit, sets))
        out.push_back(std::string(tier_name(m.tier)) + ":" + std::string(c.keyword(m.entry)));
    return out;
}

TEST(QuickRank, TiersAndOrderWithinThem)
{
    KeywordCatalog c(ascii_fold);
    c.add_set({"os.path.join", "str.join", "Join", "joinery", "adjoining", "threading.Thread.join", "str.joinall",
               "std::unique_ptr", "std::vector", "vector_of_trees", "voice", "网络设置", "网上络页", "网页结构的络"});
    c.add_set({"str.join", "std::list::push_back", "std::vector::push_back", "push_back_all"});
    struct Case {
        const char *text;
        std::size_t limit;
        std::vector<std::string> expected;
    } cases[] = {
        /* exact (case ignored), prefix, the last part, a part's start, inside a word; the same keyword of two
         * sets in set order */
        {"join",
         20,
         {"exact:Join", "prefix:joinery", "anywhere:str.join", "anywhere:str.join", "anywhere:os.path.join",
          "anywhere:threading.Thread.join", "anywhere:str.joinall", "anywhere:adjoining"}},
        {"JOIN", 2, {"exact:Join", "prefix:joinery"}},
        {"push_back", 3, {"prefix:push_back_all", "anywhere:std::list::push_back", "anywhere:std::vector::push_back"}},
        /* a slip of typing against a part; letters in order within a short stretch */
        {"unqiue_ptr", 5, {"fuzzy:std::unique_ptr"}},
        {"vectr", 5, {"fuzzy:std::vector", "fuzzy:vector_of_trees", "fuzzy:std::vector::push_back"}},
        /* Chinese by characters: contained, then in order close together; never by bytes of other characters */
        {"网络", 5, {"prefix:网络设置", "fuzzy:网上络页"}},
        {"  ", 5, {}},
        {"zzzz", 5, {}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.expected, ranked(c, k.text, k.limit)) << k.text;
    EXPECT_EQ(std::vector<std::string>({"exact:str.join"}), ranked(c, "str.join", 5, {false, true}))
        << "only the second set";
}

TEST(QuickRank, FuzzyOnlyFillsRoomTheOtherTiersLeave)
{
    KeywordCatalog c(ascii_fold);
    c.add_set({"vector", "vectors", "std::vectr_like", "std::vector"});
    /* "vectr" is inside one keyword; the fuzzy ones follow it when there is room */
    EXPECT_EQ(std::vector<std::string>({"anywhere:std::vectr_like"}), ranked(c, "vectr", 1));
    EXPECT_EQ(
        std::vector<std::string>({"anywhere:std::vectr_like", "fuzzy:vector", "fuzzy:std::vector", "fuzzy:vectors"}),
        ranked(c, "vectr", 10));
}

/* Keys made from each text by the typing slips the fuzzy tier forgives (a
 * letter changed, added, dropped or two swapped, one for four characters
 * and two for eight), or by a letter or two put between its letters, among
 * keys that share most of its letters and digits: every such key is found,
 * whatever the cheap tests that pass over keys before the score. */
TEST(QuickRank, FuzzyFindsEveryKeyWithinTheSlipsAllowed)
{
    const char *texts[] = {"queuehandler", "unqiue_ptr", "vectr", "getattr", "readlines", "join", "os.path"};
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const char *before[] = {"", "std::", "os.", "Queue.", "a_b_"};
    const char *after[] = {"", "_42", ".join", "(set 3)", "::x"};
    for (const char *text : texts) {
        const std::string t = text;
        const unsigned slips = t.size() >= 8 ? 2 : t.size() >= 4 ? 1 : 0;
        std::vector<std::string> keys;
        for (int i = 0; i < 150; ++i) {
            std::string k = t;
            if (i % 3 == 0) {
                /* a letter or two between its letters */
                for (std::size_t n = 1 + pick(2); n > 0; --n)
                    k.insert(1 + pick(k.size() - 1), 1, letters[pick(letters.size())]);
            } else {
                for (unsigned n = pick(slips + 1); n > 0; --n) {
                    const std::size_t at = pick(k.size());
                    switch (pick(4)) {
                    case 0:
                        k[at] = letters[pick(letters.size())];
                        break;
                    case 1:
                        k.insert(at, 1, letters[pick(letters.size())]);
                        break;
                    case 2:
                        k.erase(at, 1);
                        break;
                    default:
                        if (at + 1 < k.size())
                            std::swap(k[at], k[at + 1]);
                    }
                }
            }
            keys.push_back(before[pick(5)] + k + after[pick(5)]);
        }
        /* keys with most of its characters, none within reach */
        std::vector<std::string> all = keys;
        for (int i = 0; i < 300; ++i) {
            std::string k;
            for (std::size_t n = 4 + pick(12); n > 0; --n)
                k += pick(2) ? t[pick(t.size())] : letters[pick(letters.size())];
            all.push_back(k);
        }
        KeywordCatalog c(ascii_fold);
        c.add_set(all);
        std::set<std::string> found;
        for (const KeywordMatch &m : c.rank(t, all.size()))
            found.insert(std::string(c.keyword(m.entry)));
        for (const std::string &k : keys)
            EXPECT_TRUE(found.count(k)) << text << " misses " << k;
    }
}

TEST(QuickRank, TypoDistanceCountsSwapsAsOne)
{
    struct Case {
        const char *a, *b;
        unsigned bound, expected;
    } cases[] = {
        {"unique_ptr", "unqiue_ptr", 2, 1},
        {"vector", "vectr", 1, 1},
        {"abc", "abc", 0, 0},
        {"abcdef", "badcfe", 2, 3} /* three swaps: over the bound */,
        {"网络", "络网", 1, 1},
        {"", "ab", 2, 2},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.expected, typo_distance(code_points(k.a), code_points(k.b), k.bound)) << k.a << " " << k.b;
}

TEST(QuickRank, CatalogueStaysSmall)
{
    KeywordCatalog c(ascii_fold);
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i)
        keys.push_back("Module" + std::to_string(i) + ".function_name");
    c.add_set(keys);
    EXPECT_EQ(5000u, c.size());
    /* every spelling differs from its folded form here: the worst case */
    EXPECT_LE(c.memory_bytes(), 2 * c.key_bytes() + 8 * c.size());
}

class QuickEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new qvx::test::TempDir("quick-se");
        setenv("QVX_RUNTIME_DIR", (dir_->path() / "rt").c_str(), 1);
        setenv("QVX_INDEX_STORE", (dir_->path() / "store").c_str(), 1);
        fs::create_directories(dir_->path() / "store");
        py_ = (dir_->path() / "pydemo.qpk").string();
        cpp_ = (dir_->path() / "cppdemo.qpk").string();
        ASSERT_TRUE(qvx::test::make_package(py_, qvx::test::pydemo_files()));
        ASSERT_TRUE(qvx::test::make_package(cpp_, qvx::test::cppdemo_files()));
        init_se(0);
        ASSERT_EQ(0, create_indexs(py_.c_str(), 1));
        ASSERT_EQ(0, create_indexs(cpp_.c_str(), 1));
        index_ = QuickIndex::load();
    }
    static void TearDownTestSuite()
    {
        index_.reset();
        release_se();
        delete dir_;
    }

    /* "kind title set address-path" of each hit */
    static std::vector<std::string> find(const std::string &text, std::size_t keywords, std::size_t texts)
    {
        std::vector<std::string> out;
        for (const QuickHit &h : quick_find(*index_, text, keywords, texts, 0))
            out.push_back(std::string(kind_name(h.kind)) + " " + h.title + " " + h.set + " " + h.topic_path);
        return out;
    }

    static qvx::test::TempDir *dir_;
    static std::string py_, cpp_;
    static std::shared_ptr<const QuickIndex> index_;
};
qvx::test::TempDir *QuickEngine::dir_ = nullptr;
std::string QuickEngine::py_, QuickEngine::cpp_;
std::shared_ptr<const QuickIndex> QuickEngine::index_;

TEST_F(QuickEngine, SetsCarryTheirKeywordsAndShortNames)
{
    ASSERT_EQ(2u, index_->sets().size());
    EXPECT_EQ("cppdemo", index_->sets()[0].name);
    EXPECT_EQ("pydemo", index_->sets()[1].name);
    std::vector<qvx::se::intree::KeywordSet> sets = qvx::se::intree::keyword_sets();
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(py_, sets[1].package_path);
    EXPECT_NE(sets[1].keywords.end(), std::find(sets[1].keywords.begin(), sets[1].keywords.end(), "os.path.join"));
}

TEST_F(QuickEngine, KeywordsLeadToTheirPlacesThenFullTextByRelevance)
{
    EXPECT_EQ(std::vector<std::string>({
                  "exact join pydemo /glossary/join.html",
                  "prefix joinery pydemo /glossary/join.html",
                  "prefix join (glossary) pydemo /glossary/join.html",
                  "anywhere str.join pydemo /library/stdtypes.html#str.join",
                  "anywhere os.path.join pydemo /library/os.path.html#os.path.join",
                  "anywhere threading.Thread.join pydemo /library/threading.html#threading.Thread.join",
              }),
              find("join", 6, 0));
    /* the page that says it five times before the one that says it once */
    EXPECT_EQ(std::vector<std::string>({"text Splicing howto pydemo /howto/splice.html",
                                        "text Built-in Types pydemo /library/stdtypes.html"}),
              find("splice", 0, 5));
    std::vector<qvx::se::intree::RankedHit> hits;
    ASSERT_EQ(2, qvx::se::intree::ranked_full_text("splice", {}, 10, &hits));
    EXPECT_GT(hits[0].weight, hits[1].weight);
    EXPECT_GT(hits[1].weight, 0.0);
    EXPECT_EQ(1, qvx::se::intree::ranked_full_text("splice", {}, 1, &hits)) << "only the hits asked for";
    EXPECT_EQ(-1, qvx::se::intree::ranked_full_text(std::string(2000, 'a'), {}, 10, &hits));
    EXPECT_TRUE(hits.empty());
}

TEST_F(QuickEngine, FuzzyAndChineseAcrossSets)
{
    EXPECT_EQ("fuzzy std::unique_ptr cppdemo /memory/unique_ptr.html", find("unqiue_ptr", 5, 0).at(0));
    EXPECT_EQ("fuzzy std::vector cppdemo /container/vector.html", find("vectr", 5, 0).at(0));
    std::vector<std::string> net = find("网络", 3, 3);
    ASSERT_GE(net.size(), 3u);
    EXPECT_EQ("prefix 网络接口 cppdemo /net/ch05.html", net[0]);
    EXPECT_EQ("anywhere 第 5 章 网络设置 cppdemo /net/ch05.html", net[1]);
    EXPECT_EQ("text 第 5 章 网络设置 cppdemo /net/ch05.html", net.back());
}

TEST_F(QuickEngine, ScopeNarrowsToTheSetsItNames)
{
    Scope s = index_->scope("  py: join ");
    EXPECT_EQ("py", s.prefix);
    EXPECT_EQ("join", s.text);
    EXPECT_EQ(std::vector<bool>({false, true}), s.sets);
    /* "::" is no scope, nor a word that begins no set's name */
    EXPECT_TRUE(index_->scope("std::vector").prefix.empty());
    EXPECT_EQ("rust:join", index_->scope("rust:join").text);

    for (const std::string &hit : find("cpp:push_back", 10, 10))
        EXPECT_NE(std::string::npos, hit.find(" cppdemo ")) << hit;
    EXPECT_EQ(std::vector<std::string>({"anywhere std::deque::push_back cppdemo /container/deque.html",
                                        "anywhere std::vector::push_back cppdemo /container/vector.html"}),
              find("CPPDEMO:push_back", 2, 0));
    EXPECT_TRUE(find("cpp:splice", 10, 10).empty());
}

TEST_F(QuickEngine, FullTextHitsCarryASnippetOfTheirPage)
{
    const Scope scope = index_->scope("splice");
    std::vector<QuickHit> hits = index_->full_text(scope, 2, 120);
    ASSERT_EQ(2u, hits.size());
    for (const QuickHit &h : hits)
        EXPECT_NE(std::string::npos, h.snippet.find("<b>splice")) << h.snippet;
    EXPECT_EQ("", qvx::se::intree::topic_snippet(py_, "/no/such.html", "splice", 100));
    EXPECT_EQ("", qvx::se::intree::topic_snippet(dir_->path().string() + "/missing.qpk", "/a.html", "x", 100));
}

} // namespace
