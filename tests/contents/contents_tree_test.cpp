/* The contents tree out of packages: category index pages and plain
 * categories, the collection filter, the natural order of siblings with
 * folders first, several packages joined, one open per package, and what
 * bad input gives: no metadata, no "describ", no "/___cat", damaged
 * packages, long entry lines, a huge ".meta" file, a label of a thousand
 * names. */
#include "contents_tree.h"
#include "package_names.h"
#include "package_builder.h"
#include "temp_dir.h"
#include "topic_meta_file.h"

#include <gtest/gtest.h>

#include <qvx_fs.h>
#include <qvx_fs_walk.h>

#include <fstream>
#include <functional>
#include <random>

namespace {

using namespace qvx::contents;
using qvx::test::make_package;
using qvx::test::PackageFiles;

/* The tree as text: one line per node, indented two blanks a level; a
 * folder without URL ends in "/", a page shows its URL after " @". */
std::string render(const ContentsTree &tree)
{
    std::string out;
    std::function<void(const std::vector<std::int32_t> &, int)> walk = [&](const std::vector<std::int32_t> &ids,
                                                                           int depth) {
        for (std::int32_t id : ids) {
            const ContentsNode &n = tree.nodes[static_cast<std::size_t>(id)];
            out += std::string(2 * depth, ' ') + n.text + (n.url.empty() ? "/" : " @" + n.url) + "\n";
            walk(n.children, depth + 1);
        }
    };
    walk(tree.top, 0);
    return out;
}

class ContentsTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvx::shell::clear_topic_meta_cache();
        clear_contents_cache();
    }

    std::string path(const std::string &name) const { return (dir_.path() / name).string(); }

    /* The guide package: a category with an index page, a plain one, one
     * without "describ" and an empty one; entries of "/___cat" itself. */
    std::string guide_package()
    {
        const std::string p = path("guide.qpk");
        EXPECT_TRUE(make_package(
            p,
            {
                {"/___cat/describ", "/top.htm\n"},
                {"/___cat/Guide/describ",
                 "/guide/index.htm\r\n/guide/b.htm\n\n/guide/Chapter 10.htm\n/guide/c1.htm\n/guide/c2.htm"},
                {"/___cat/Guide/Sub/describ", "/guide/sub.htm"},
                {"/___cat/Plain/describ", "/plain/first.htm\n/plain/second.htm\n/plain/4.1.htm"},
                {"/___cat/NoDescrib/Child/describ", "/plain/first.htm"},
                {"/top.htm.meta", "Title:Top"},
                {"/guide/index.htm.meta", "Title:Guide Home\nCatIndex:1\nLabel:ARM7"},
                {"/guide/b.htm.meta", "Title:Chapter 2\nLabel:ARM7;ARM9"},
                {"/guide/Chapter 10.htm.meta", "Title:Chapter 10\nLabel:ARM9"},
                {"/guide/c1.htm.meta", "Title:chapter 1\nLabel:arm9"},
                {"/guide/sub.htm.meta", "Title:Sub page\nLabel:ARM"},
                {"/plain/first.htm.meta", "Title:First\nLabel:X"},
                {"/plain/second.htm.meta", "Title:3.10 B\nLabel:ARM9"},
                {"/plain/4.1.htm.meta", "Title:4.1 C\nLabel:ARM9"},
            }));
        qvx_fs_package pkg = qvx_fs_open(p.c_str());
        if (qvx_fs_file d = qvx_fs_mkdir(pkg, "/___cat/Empty"))
            qvx_fs_file_close(d);
        qvx_fs_close(pkg);
        return p;
    }

    qvx::test::TempDir dir_{"qvx-contents"};
};

TEST_F(ContentsTreeTest, CategoryRulesAndNaturalOrder)
{
    const std::string p = guide_package();
    const ContentsTree tree = build_contents_tree({{"guide.qpk", p}}, "");
    EXPECT_EQ("Plain/\n"
              "  3.10 B @qvfs:guide.qpk:/plain/second.htm\n"
              "  4.1 C @qvfs:guide.qpk:/plain/4.1.htm\n"
              "  First @qvfs:guide.qpk:/plain/first.htm\n"
              "NoDescrib/\n"
              "  Child/\n"
              "    First @qvfs:guide.qpk:/plain/first.htm\n"
              "Empty/\n"
              "Guide Home @qvfs:guide.qpk:/guide/index.htm\n"
              "  Sub/\n"
              "    Sub page @qvfs:guide.qpk:/guide/sub.htm\n"
              "   @qvfs:guide.qpk:/guide/c2.htm\n" /* no metadata: no text */
              "  chapter 1 @qvfs:guide.qpk:/guide/c1.htm\n"
              "  Chapter 2 @qvfs:guide.qpk:/guide/b.htm\n"
              "  Chapter 10 @qvfs:guide.qpk:/guide/Chapter 10.htm\n",
              render(tree));
    EXPECT_EQ((std::vector<std::string>{"ARM", "ARM7", "ARM9", "arm9", "X"}), tree.collections);
    for (std::size_t i = 0; i < tree.top.size(); ++i)
        EXPECT_EQ(static_cast<std::int32_t>(i), tree.nodes[static_cast<std::size_t>(tree.top[i])].row);
}

/* 'ARM7;ARM9' passes ARM9 and fails arm9 and ARM. A category whose index
 * page fails gives no node: its pages and subcategories go a level up; a
 * plain category's first page stays whatever the filter. */
TEST_F(ContentsTreeTest, CollectionFilter)
{
    const std::string p = guide_package();
    struct Case {
        std::string filter;
        std::string tree;
    } cases[] = {
        {"ARM9",
         "Sub/\n"
         "  Sub page @qvfs:guide.qpk:/guide/sub.htm\n"
         "Plain/\n"
         "  3.10 B @qvfs:guide.qpk:/plain/second.htm\n"
         "  4.1 C @qvfs:guide.qpk:/plain/4.1.htm\n"
         "  First @qvfs:guide.qpk:/plain/first.htm\n"
         "NoDescrib/\n"
         "  Child/\n"
         "    First @qvfs:guide.qpk:/plain/first.htm\n"
         "Empty/\n"
         "Chapter 2 @qvfs:guide.qpk:/guide/b.htm\n"
         "Chapter 10 @qvfs:guide.qpk:/guide/Chapter 10.htm\n"},
        {"arm9",
         "Sub/\n"
         "  Sub page @qvfs:guide.qpk:/guide/sub.htm\n"
         "Plain/\n"
         "  First @qvfs:guide.qpk:/plain/first.htm\n"
         "NoDescrib/\n"
         "  Child/\n"
         "    First @qvfs:guide.qpk:/plain/first.htm\n"
         "Empty/\n"
         "chapter 1 @qvfs:guide.qpk:/guide/c1.htm\n"},
        {"ARM7",
         "Plain/\n"
         "  First @qvfs:guide.qpk:/plain/first.htm\n"
         "NoDescrib/\n"
         "  Child/\n"
         "    First @qvfs:guide.qpk:/plain/first.htm\n"
         "Empty/\n"
         "Guide Home @qvfs:guide.qpk:/guide/index.htm\n"
         "  Sub/\n"
         "    Sub page @qvfs:guide.qpk:/guide/sub.htm\n"
         "  Chapter 2 @qvfs:guide.qpk:/guide/b.htm\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.tree, render(build_contents_tree({{"guide.qpk", p}}, c.filter))) << c.filter;
}

/* Packages join in catalogue order under one root; each is opened once for
 * its whole tree, and building again over unchanged packages opens none. */
TEST_F(ContentsTreeTest, PackagesJoinWithOneOpenEach)
{
    const std::string g = guide_package();
    const std::string s = path("second.qpk");
    ASSERT_TRUE(make_package(s, {{"/___cat/A Second/describ", "/x.htm"}, {"/x.htm.meta", "Title:X page\nLabel:Zeta"}}));
    const std::uint64_t before = qvx::shell::topic_meta_package_opens();
    const ContentsTree tree = build_contents_tree({{"second.qpk", s}, {"guide.qpk", g}, {"gone.qpk", path("gone.qpk")}},
                                                  "");
    EXPECT_EQ(before + 2, qvx::shell::topic_meta_package_opens());
    ASSERT_GE(tree.top.size(), 2u);
    EXPECT_EQ("A Second", tree.nodes[static_cast<std::size_t>(tree.top[0])].text) << "folders keep catalogue order";
    EXPECT_EQ("Plain", tree.nodes[static_cast<std::size_t>(tree.top[1])].text);
    ASSERT_FALSE(tree.collections.empty());
    EXPECT_EQ("Zeta", tree.collections.back());

    const ContentsTree again = build_contents_tree({{"second.qpk", s}, {"guide.qpk", g}}, "ARM9");
    EXPECT_EQ(before + 2, qvx::shell::topic_meta_package_opens()) << "another filter reads nothing again";
    EXPECT_EQ(tree.collections, again.collections);

    /* a changed package is walked again */
    qvx_fs_package pkg = qvx_fs_open(s.c_str());
    qvx_fs_file d = qvx_fs_mkdir(pkg, "/___cat/B New");
    qvx_fs_file_close(d);
    qvx_fs_close(pkg);
    const ContentsTree changed = build_contents_tree({{"second.qpk", s}}, "");
    EXPECT_EQ(before + 3, qvx::shell::topic_meta_package_opens());
    EXPECT_EQ("A Second/\n  X page @qvfs:second.qpk:/x.htm\nB New/\n", render(changed));
}

TEST_F(ContentsTreeTest, LocateFormReadsSpaces)
{
    EXPECT_EQ("qvfs:a.qpk:/Getting Started/a b.htm", locate_form("qvfs:a.qpk:/Getting%20Started/a%20b.htm"));
    EXPECT_EQ("%2", locate_form("%2"));
    EXPECT_EQ("x%2x", locate_form("x%2x"));
}

/* Every road to a topic brings its address to the catalogue's form: the
 * path the engine indexed a program-directory package from becomes its
 * name, the user's packages keep their full paths, Locate drops the
 * anchor. */
TEST_F(ContentsTreeTest, AddressesTakeTheCatalogueNames)
{
    qvx::topics::set_catalogued_packages(
        {{"/opt/orkan-vx/bin/vx.qpk", "vx.qpk"},
         {"/opt/orkan-vx/bin/my docs.qpk", "my docs.qpk"},
         {"/home/u/.local/share/Orkan-VX/packages/py.qpk", "/home/u/.local/share/Orkan-VX/packages/py.qpk"}});
    const struct {
        const char *given, *stored, *located;
    } cases[] = {
        {"qvfs:/opt/orkan-vx/bin/vx.qpk:/a/b.htm", "qvfs:vx.qpk:/a/b.htm", "qvfs:vx.qpk:/a/b.htm"},
        {"qvfs:/opt/orkan-vx/bin/vx.qpk:/a/b.htm#x:y", "qvfs:vx.qpk:/a/b.htm#x:y", "qvfs:vx.qpk:/a/b.htm"},
        {"qvfs:/opt/orkan-vx/bin/my%20docs.qpk:/a%20b.htm", "qvfs:my docs.qpk:/a b.htm", "qvfs:my docs.qpk:/a b.htm"},
        {"qvfs:vx.qpk:/a.htm#top", "qvfs:vx.qpk:/a.htm#top", "qvfs:vx.qpk:/a.htm"},
        {"qvfs:/home/u/.local/share/Orkan-VX/packages/py.qpk:/os.html#os.path",
         "qvfs:/home/u/.local/share/Orkan-VX/packages/py.qpk:/os.html#os.path",
         "qvfs:/home/u/.local/share/Orkan-VX/packages/py.qpk:/os.html"},
        {"qvfs:/elsewhere/vx.qpk:/a.htm", "qvfs:/elsewhere/vx.qpk:/a.htm", "qvfs:/elsewhere/vx.qpk:/a.htm"},
        {"https://example.org/a#b", "https://example.org/a#b", "https://example.org/a#b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.stored, qvx::topics::catalogue_address(std::string(c.given))) << c.given;
        EXPECT_EQ(c.located, locate_form(c.given)) << c.given;
    }
    qvx::topics::set_catalogued_packages({});
    EXPECT_EQ("qvfs:/opt/orkan-vx/bin/vx.qpk:/a.htm",
              qvx::topics::catalogue_address(std::string("qvfs:/opt/orkan-vx/bin/vx.qpk:/a.htm")));
}

/* Bad input shows what it can: no "/___cat", files that are no packages
 * or damaged ones, next to a good package that still shows. */
TEST_F(ContentsTreeTest, DamagedAndUnusualPackages)
{
    const std::string good = path("good.qpk");
    ASSERT_TRUE(make_package(good, {{"/___cat/Good/describ", "/g.htm"}, {"/g.htm.meta", "Title:G"}}));
    const std::string no_cat = path("nocat.qpk");
    ASSERT_TRUE(make_package(no_cat, {{"/a.htm.meta", "Title:A"}}));
    const std::string junk = path("junk.qpk");
    {
        std::ofstream out(junk, std::ios::binary);
        out << "QVFS and then nothing a package would hold";
    }
    const std::string empty = path("empty.qpk");
    std::ofstream(empty).close();

    /* a real package, its bytes after the header scrambled here and there */
    const std::string damaged = path("damaged.qpk");
    PackageFiles files;
    for (int i = 0; i < 40; ++i) {
        files.push_back({"/___cat/C" + std::to_string(i) + "/describ", "/p" + std::to_string(i) + ".htm\n/q.htm"});
        files.push_back({"/p" + std::to_string(i) + ".htm.meta", "Title:P" + std::to_string(i)});
    }
    ASSERT_TRUE(make_package(damaged, files));
    {
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        std::mt19937 rng(7);
        for (std::streamoff off = 64; off < (std::streamoff(2) << 20); off += 997) {
            f.seekp(off);
            for (int k = 0; k < 24; ++k)
                f.put(static_cast<char>(rng()));
        }
    }

    const ContentsTree tree = build_contents_tree(
        {{"nocat.qpk", no_cat}, {"junk.qpk", junk}, {"empty.qpk", empty}, {"damaged.qpk", damaged}, {"good.qpk", good}},
        "");
    bool good_shown = false;
    for (const ContentsNode &n : tree.nodes)
        good_shown = good_shown || n.url == "qvfs:good.qpk:/g.htm";
    EXPECT_TRUE(good_shown) << render(tree);
    for (const ContentsNode &n : tree.nodes)
        EXPECT_EQ(std::string::npos, n.url.find("nocat.qpk")) << n.url;
}

/* Long entry lines are cut to 254 bytes; a 1 MiB ".meta" file gives a
 * node text of at most kMaxText bytes; a label of a thousand names filters
 * and lists all of them. */
TEST_F(ContentsTreeTest, OversizedEntriesAndMetadata)
{
    const std::string long_entry = "/" + std::string(299, 'e');
    std::string huge_title = "Title:";
    while (huge_title.size() < (1u << 20))
        huge_title += "汉字 and text ";
    std::string label = "Label:";
    for (int i = 0; i < 1000; ++i)
        label += (i ? ";" : "") + std::string("n") + std::to_string(i);
    const std::string p = path("big.qpk");
    ASSERT_TRUE(make_package(p,
                             {
                                 {"/___cat/Big/describ", "/first.htm\n" + long_entry + "\n/huge.htm\n/labels.htm"},
                                 {"/first.htm.meta", "Title:First"},
                                 {"/huge.htm.meta", huge_title + "\nLabel:n999"},
                                 {"/labels.htm.meta", "Title:Many labels\n" + label},
                             }));
    const ContentsTree tree = build_contents_tree({{"big.qpk", p}}, "");
    ASSERT_EQ(1u, tree.top.size());
    const ContentsNode &big = tree.nodes[static_cast<std::size_t>(tree.top[0])];
    ASSERT_EQ(4u, big.children.size());
    bool cut_entry = false, cut_title = false;
    for (std::int32_t id : big.children) {
        const ContentsNode &n = tree.nodes[static_cast<std::size_t>(id)];
        EXPECT_LE(n.text.size(), kMaxText);
        if (n.url == "qvfs:big.qpk:" + long_entry.substr(0, 254))
            cut_entry = true;
        if (n.url == "qvfs:big.qpk:/huge.htm") {
            cut_title = n.text.size() > kMaxText - 4;
            EXPECT_EQ(0u, n.text.rfind("汉字", 0));
        }
    }
    EXPECT_TRUE(cut_entry);
    EXPECT_TRUE(cut_title);
    EXPECT_EQ(1000u, tree.collections.size());
    EXPECT_EQ("n0", tree.collections.front());
    EXPECT_EQ("n999", tree.collections.back());

    const ContentsTree filtered = build_contents_tree({{"big.qpk", p}}, "n999");
    ASSERT_EQ(1u, filtered.top.size());
    std::vector<std::string> urls;
    for (std::int32_t id : filtered.nodes[static_cast<std::size_t>(filtered.top[0])].children)
        urls.push_back(filtered.nodes[static_cast<std::size_t>(id)].url);
    EXPECT_EQ(
        (std::vector<std::string>{"qvfs:big.qpk:/first.htm", "qvfs:big.qpk:/labels.htm", "qvfs:big.qpk:/huge.htm"}),
        urls);
}

} // namespace

/* A crafted package whose category "A" holds two entries that lead back to
 * "/___cat", and whose "/docs/deep" holds two that lead back to the root:
 * the walks of the tree and of the collection names enter each folder
 * once, show what is really there and end. */
TEST_F(ContentsTreeTest, FoldersThatLeadBackUpAreEnteredOnce)
{
    const std::string p = path("looped.qpk");
    ASSERT_TRUE(make_package(p,
                             {
                                 {"/___cat/A/describ", "/a.htm"},
                                 {"/___cat/A/up", "x"},
                                 {"/___cat/A/round", "x"},
                                 {"/a.htm.meta", "Title:A page\nLabel:Rock"},
                                 {"/docs/deep/b.htm.meta", "Title:B page\nLabel:Stone"},
                                 {"/docs/deep/back", "x"},
                                 {"/docs/deep/again", "x"},
                             }));
    qvx::fs::EntryIdentity cat;
    {
        qvx_fs_package pkg = qvx_fs_open(p.c_str());
        qvx_fs_file dir = qvx_fs_file_open(pkg, "/___cat");
        ASSERT_TRUE(qvx::fs::entry_identity(dir, &cat));
        qvx_fs_file_close(dir);
        qvx_fs_close(pkg);
    }
    const std::pair<const char *, int64_t> links[] = {
        {"up", cat.inode}, {"round", cat.inode}, {"back", 1}, {"again", 1}};
    for (const auto &[name, inode] : links)
        ASSERT_TRUE(qvx::test::point_entry_at(p, name, static_cast<int32_t>(inode))) << name;

    EXPECT_EQ("A/\n  A page @qvfs:looped.qpk:/a.htm\n", render(build_contents_tree({{"looped.qpk", p}}, "")));
    EXPECT_EQ((std::vector<std::string>{"Rock", "Stone"}), qvx::shell::collection_names({p}));
}
