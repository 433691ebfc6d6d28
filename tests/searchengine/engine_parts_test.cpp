/*
 * Pieces of the engine: the ".meta" reader, the natural title order, the
 * topic records, and the indexer's check that the package stayed put.
 */
#include "document_record.h"
#include "index_store.h"
#include "indexer.h"
#include "natural_order.h"
#include "package_builder.h"
#include "temp_dir.h"
#include "topic_meta.h"

#include <gtest/gtest.h>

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
        {"Title:\xB8\xC5\xCA\xF6\r\nBrief:\xBC\xF2\xBD\xE9\r\nLabel:\xBB\xF9\xB4\xA1", "概述", true, 0, {},
         "简介", "基础", false}, /* a GBK file: every field decoded */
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
    struct Case {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"chapter 1", "Chapter 2", -1},
        {"Chapter 2", "Chapter 10", -1},
        {"Chapter 10", "chapter 1", 1},
        {"3.1 A", "3.10 B", -1},
        {"3.10 B", "4.1 C", 1},
        {"", "a", -1},
        {"  Same ", "same", 0},
        {"abc", "abd", -1},
        {"v2", "x10", -1},  /* numbers at the same offset compare by value, whatever precedes them */
        {"ab1", "b", -1},   /* B has no number at A's offset: compared as text */
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, natural_compare(natural_key(c.a), natural_key(c.b))) << c.a << " / " << c.b;
        EXPECT_EQ(-c.expected, natural_compare(natural_key(c.b), natural_key(c.a))) << c.b << " / " << c.a;
    }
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
        {"replaced", [&] {
             std::filesystem::remove(pkg);
             qvx::test::make_package(pkg, {{"/b.htm", "other"}});
         }},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(pkg);
        ASSERT_TRUE(qvx::test::make_package(pkg, {{"/a.htm", "<title>A</title>text"}}));
        EXPECT_EQ(IndexResult::package_unreadable, build_index(pkg, c.change)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(database_path(pkg))) << c.what;
        EXPECT_TRUE(database_folders().empty()) << c.what;
    }
    std::filesystem::remove(pkg);
    ASSERT_TRUE(qvx::test::make_package(pkg, {{"/a.htm", "<title>A</title>text"}}));
    EXPECT_EQ(IndexResult::ok, build_index(pkg, [] {}));
    EXPECT_TRUE(std::filesystem::exists(database_path(pkg)));
}

} // namespace
