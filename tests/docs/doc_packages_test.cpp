// The documentation packages built into the program directory: each passes
// "qpk check", holds its home pages, lists only topics that exist with a
// titled ".meta", has every ".meta" titled and every link resolved inside
// its package; the tutorial PDF has several pages and a title. The checker
// itself is shown to find each kind of fault on a small fixture first.
#include "doc_check.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using qvx::test::DocPackage;

namespace {

// Comes from the QVX_PROGRAM_DIR macro; every package file is read from this folder.
const std::string kProgramDir = QVX_PROGRAM_DIR;

// `file` is both the file name under kProgramDir and the key in packages(), which is also the name
// "qvfs:" links use.
struct PackageCase {
    const char *file;
    std::vector<const char *> required; /* paths the viewer opens by name */
};

// Lets GoogleTest print a case as its file name.
void PrintTo(const PackageCase &c, std::ostream *os) { *os << c.file; }

// Each package, with the pages that must be present in it.
const PackageCase kPackages[] = {
    {"vx.qpk",
     {"/Orkan-VX/Orkan-VX_um/index.htm", "/Orkan-VX/nofiletip.htm", "/Orkan-VX/Orkan-VX_um/search.htm",
      "/Orkan-VX/Orkan-VX_um/getting_started.htm", "/Orkan-VX/Orkan-VX_um/browse/contents.htm",
      "/Orkan-VX/Orkan-VX_um/addresses.htm"}},
    {"vx-en.qpk", {"/Orkan-VX/Orkan-VX_um/index.htm", "/Orkan-VX/nofiletip.htm"}},
    {"klt.qpk", {"/KLT/index.htm"}},
    {"Qbench.qpk", {"/Qbench/Qbench教程.pdf"}},
};

/* All packages, read once for the whole run. */
const std::map<std::string, DocPackage> &packages()
{
    // Built on the first call, as a function-local static that is initialised once. A package that
    // read_doc_package cannot open is left out, and the tests that need it fail at their find.
    static const std::map<std::string, DocPackage> all = [] {
        std::map<std::string, DocPackage> m;
        for (const PackageCase &c : kPackages) {
            DocPackage pkg;
            std::string error;
            if (qvx::test::read_doc_package(kProgramDir + "/" + c.file, pkg, error))
                m.emplace(c.file, std::move(pkg));
        }
        return m;
    }();
    return all;
}

// These are pointers into the static map, so they stay valid for the whole run; the map itself is
// built fresh on each call.
std::map<std::string, const DocPackage *> by_name()
{
    std::map<std::string, const DocPackage *> m;
    for (const auto &[name, pkg] : packages())
        m.emplace(name, &pkg);
    return m;
}

// Wraps `body` in a minimal page for fixtures.
std::string page(const std::string &body)
{
    return "<html><head><title>t</title></head><body>" + body + "</body></html>";
}

} // namespace

TEST(DocCheck, ResolvesRelativeLinksInsideThePackage)
{
    struct Case {
        const char *page, *link, *target;
    };
    // Traced through resolve_link: the query, the fragment and "./" are dropped, and ".." pops one
    // folder. Two ".." from "/A/" pop past the root, giving "". Non-ASCII names pass through byte
    // for byte.
    const Case cases[] = {
        {"/A/b/c.htm", "d.htm", "/A/b/d.htm"},
        {"/A/b/c.htm", "../style/x.css", "/A/style/x.css"},
        {"/A/b/c.htm", "./e/f.htm#part", "/A/b/e/f.htm"},
        {"/A/b/c.htm", "g.htm?x=1", "/A/b/g.htm"},
        {"/A/c.htm", "../../x.htm", ""}, /* climbs above the root */
        {"/c.htm", "Qbench教程.pdf", "/Qbench教程.pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qvx::test::resolve_link(c.page, c.link), c.target) << c.page << " + " << c.link;
}

TEST(DocCheck, FindsLinksInPagesAndStyleSheets)
{
    // Attribute names match in any case (SRC), both quote forms work, and "&amp;" is decoded to
    // "&".
    EXPECT_EQ(qvx::test::links_of("/a.htm", R"(<a href="x.htm#y">x</a><img SRC='i.png'><a href="p?a=1&amp;b=2">)"),
              (std::vector<std::string>{"x.htm#y", "i.png", "p?a=1&b=2"}));
    // Bare and quoted url() forms, with spaces inside the parentheses.
    EXPECT_EQ(qvx::test::links_of("/s.css", R"(h1 { background: url(b.png) } i { x: url( "c.svg" ) })"),
              (std::vector<std::string>{"b.png", "c.svg"}));
}

// One fixture holds each fault next to links that must pass: "b.htm#top" and "#top" find id="top",
// the https link is skipped, and "qvfs:other.qpk:/o.htm" resolves in `other`.
TEST(DocCheck, ReportsEveryKindOfFault)
{
    DocPackage other;
    other.name = "other.qpk";
    other.files = {{"/o.htm", page("")}};

    DocPackage pkg;
    pkg.name = "t.qpk";
    pkg.files = {
        {"/d/a.htm", page(R"(<a id="top" href="b.htm#top">ok</a><a href="#top">ok</a><a href="https://x.org/">ok</a>
                              <a href="qvfs:other.qpk:/o.htm">ok</a><a href="qvfs:other.qpk:/p.htm">bad</a>
                              <a href="qvfs:none.qpk:/o.htm">bad</a><a href="/d/b.htm">bad</a><a href="c.htm">bad</a>
                              <a href="b.htm#nowhere">bad</a><img src="../../up.png"><a href="ftp://x/">bad</a>)")},
        {"/d/a.htm.meta", "Title:A\n"},
        {"/d/b.htm", page(R"(<h2 id="top">B</h2><link rel="stylesheet" href="s.css">)")},
        {"/d/b.htm.meta", "title:lower case key does not count\n"},
        {"/d/s.css", "h1 { background: url(missing.png) }"},
        {"/d/gone.htm.meta", "Title:Gone\n"},
        {"/d/nometa.htm", page("")},
    };
    // /d/missing.htm is not a file, and /d/nometa.htm has no ".meta".
    pkg.topics = {{"/A", "/d/a.htm"}, {"/A", "/d/b.htm"}, {"/A/B", "/d/missing.htm"}, {"/A/B", "/d/nometa.htm"}};

    // "t.qpk" maps to pkg itself, so a "qvfs:" link may name its own package.
    const std::map<std::string, const DocPackage *> others{{"other.qpk", &other}, {"t.qpk", &pkg}};
    // Expected order: topic lines first, then files in path order. That means the links of
    // /d/a.htm in document order, then /d/b.htm.meta (its key is lower case), /d/gone.htm.meta,
    // and /d/s.css. The link from /d/b.htm to s.css resolves.
    EXPECT_EQ(qvx::test::check_doc_package(pkg, others),
              (std::vector<std::string>{
                  "t.qpk: category \"/A/B\" lists /d/missing.htm, which does not exist",
                  "t.qpk: category \"/A/B\" lists /d/nometa.htm, which has no .meta",
                  "t.qpk: /d/a.htm: link \"qvfs:other.qpk:/p.htm\" does not resolve",
                  "t.qpk: /d/a.htm: link \"qvfs:none.qpk:/o.htm\" names an unknown package",
                  "t.qpk: /d/a.htm: link \"/d/b.htm\" begins with \"/\", which does not resolve to the package root",
                  "t.qpk: /d/a.htm: link \"c.htm\" does not resolve",
                  "t.qpk: /d/a.htm: link \"b.htm#nowhere\" names an anchor missing from /d/b.htm",
                  "t.qpk: /d/a.htm: link \"../../up.png\" does not resolve",
                  "t.qpk: /d/a.htm: link \"ftp://x/\" has a scheme the viewer does not open",
                  "t.qpk: /d/b.htm.meta has no title",
                  "t.qpk: /d/gone.htm.meta describes a missing topic",
                  "t.qpk: /d/s.css: link \"missing.png\" does not resolve",
              }));

    // A package with no files and no topics yields exactly the one topic problem.
    DocPackage empty;
    empty.name = "e.qpk";
    EXPECT_EQ(qvx::test::check_doc_package(empty, {}),
              (std::vector<std::string>{"e.qpk: the category tree lists no topic"}));
}

class DocPackages : public testing::TestWithParam<PackageCase> { };

// Runs the qpk tool's check on the file through the shell, with paths in single quotes;
// std::system returns 0 only when the command exits 0.
TEST_P(DocPackages, PassesQpkCheck)
{
    const std::string command = std::string("'") + QPK_BINARY + "' check -q '" + kProgramDir + "/" + GetParam().file +
        "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Each problem check_doc_package finds becomes a separate failure, so one run lists them all.
// by_name() lets links into any package that was read resolve.
TEST_P(DocPackages, HoldsItsPagesAndAllItsTopicsAndLinksResolve)
{
    auto it = packages().find(GetParam().file);
    ASSERT_NE(it, packages().end()) << "cannot read " << GetParam().file;
    const DocPackage &pkg = it->second;
    for (const char *path : GetParam().required)
        EXPECT_TRUE(pkg.files.count(path)) << pkg.name << " lacks " << path;
    for (const std::string &problem : qvx::test::check_doc_package(pkg, by_name()))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Built, DocPackages, testing::ValuesIn(kPackages),
                         [](const testing::TestParamInfo<PackageCase> &info) {
                             std::string name;
                             for (const char *c = info.param.file; *c && *c != '.'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The PDF bytes come from the package read and are loaded from memory through a read-only QBuffer.
// The status must be Ready before pages, title or text are read.
TEST(DocPackages, TutorialIsATitledMultiPagePdf)
{
    auto it = packages().find("Qbench.qpk");
    ASSERT_NE(it, packages().end());
    const std::string &bytes = it->second.files.at("/Qbench/Qbench教程.pdf");
    // QByteArray copies the bytes; data is declared before buffer and doc, so it outlives both.
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QPdfDocument doc;
    doc.load(&buffer);
    ASSERT_EQ(doc.status(), QPdfDocument::Status::Ready);
    EXPECT_GE(doc.pageCount(), 5);
    EXPECT_EQ(doc.metaData(QPdfDocument::MetaDataField::Title).toString(),
              QStringLiteral("Qbench 教程：为工作台制作上下文帮助"));
    // Reads the last page, at index pageCount() - 1.
    EXPECT_TRUE(doc.getAllText(doc.pageCount() - 1).text().contains(QStringLiteral("命令速查")));
}

// Both packages must hold the same set of ".htm" page paths. files is a sorted map, so both lists
// come out in path order and compare element by element. ".html" pages are not compared.
TEST(DocPackages, EnglishManualHasTheSameTopicsAsTheChinese)
{
    auto zh = packages().find("vx.qpk"), en = packages().find("vx-en.qpk");
    ASSERT_NE(zh, packages().end());
    ASSERT_NE(en, packages().end());
    auto pages = [](const DocPackage &p) {
        std::vector<std::string> out;
        for (const auto &[path, bytes] : p.files)
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".htm") == 0)
                out.push_back(path);
        return out;
    };
    EXPECT_EQ(pages(zh->second), pages(en->second));
}
