// qpk import: each kind of documentation tree, made small here, packed
// with its .meta files and categories; keyword hits that open the exact
// anchor through the search engine; damaged indexes that fall back to the
// plain import; an import that fails leaves the target as it was.
#include "qpk_run.h"
#include "zlib_bomb.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>

namespace fs = std::filesystem;
using namespace qpktest;

namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// Creates each file's parent folders before writing it, so names may carry subfolders such as
// "lib/mod.html".
void make_tree(const fs::path &root, const Tree &files)
{
    for (const auto &[name, bytes] : files) {
        fs::create_directories((root / name).parent_path());
        write_file(root / name, bytes);
    }
}

// zlib's one-shot compress writes into a buffer of its worst-case size and updates size to the
// bytes written. The string is then cut to that length.
std::string zlib(const std::string &text)
{
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.data()), text.size());
    out.resize(size);
    return out;
}

// windowBits of 16 + MAX_WBITS asks deflate for a gzip wrapper instead of a zlib one. The output
// buffer is deflateBound plus a margin, so a single Z_FINISH call takes all the input, and
// total_out gives the final length.
std::string gzip(const std::string &text)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The four text lines that open a version 2 objects.inv. The zlib stream of entries is appended
// directly after them.
const std::string kInventoryHeader = "# Sphinx inventory version 2\n# Project: Demo\n# Version: 1.0\n"
                                     "# The remainder of this file is compressed using zlib.\n";

// Makes a minimal UTF-8 page. head adds markup inside <head>, such as a keywords meta tag.
std::string page(const std::string &title, const std::string &body, const std::string &head = "")
{
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title>" + head + "</head><body>" + body +
        "</body></html>";
}

Tree sphinx_tree()
{
    // Each entry reads "name domain:role priority uri display". In the uri, "$" stands for the
    // name, and a display of "-" means the name itself, which is how "mod" leads to "#module-mod".
    // "gone" points at a page the tree lacks, and the last line has too few fields to be an entry.
    std::string inventory = "mod py:module 0 lib/mod.html#module-$ -\n"
                            "mod.run py:function 1 lib/mod.html#$ -\n"
                            "run-label std:label -1 lib/mod.html#run-label Running things\n"
                            "Run py:method 1 lib/mod.html#Run;x -\n"
                            "gone py:function 1 lib/missing.html#gone -\n"
                            "intro std:doc -1 intro.html Introduction\n"
                            "a name with blanks std:term -1 intro.html#term-blanks -\n"
                            "this line is no entry\n";
    return {
        {"objects.inv", kInventoryHeader + zlib(inventory)},
        {"index.html",
         page("Demo 1.0 documentation",
              "<div class=\"toctree-wrapper compound\"><ul>"
              "<li class=\"toctree-l1\"><a class=\"reference internal\" href=\"intro.html\">Introduction</a></li>"
              "<li class=\"toctree-l1\"><a href=\"lib/index.html\">Library</a><ul>"
              "<li class=\"toctree-l2\"><a href=\"lib/mod.html\">mod &#8212; the module</a><ul>"
              "<li class=\"toctree-l3\"><a href=\"lib/mod.html#functions\">Functions</a></li></ul></li>"
              "</ul></li></ul></div>")},
        {"intro.html",
         page("Introduction &#8212; Demo 1.0 documentation",
              "<p class=\"nav\">navigation</p><div role=\"main\"><h1>Intro</h1>"
              "<p>First <b>para</b>graph.</p><p>Second.</p></div>")},
        {"lib/index.html", page("Library &#8212; Demo 1.0 documentation", "<p>All modules.</p>")},
        {"lib/mod.html", page("mod &#8212; the module &#8212; Demo 1.0 documentation", "<p id=\"mod.run\">run</p>")},
        {"_static/style.css", "body {}"},
    };
}

// Reads the sidecar PATH.meta from the package. A failed cat is recorded against the path, and its
// (empty) output is still returned.
std::string meta_of(const std::string &pkg, const std::string &path)
{
    Result r = qpk({"cat", pkg, path + ".meta"});
    EXPECT_EQ(0, r.status) << path << ": " << r.err;
    return r.out;
}

// Reads the listing file "describ" of a category folder, one page path per line.
std::string describ(const std::string &pkg, const std::string &category)
{
    Result r = qpk({"cat", pkg, category + "/describ"});
    EXPECT_EQ(0, r.status) << category << ": " << r.err;
    return r.out;
}

bool has_line(const std::string &text, const std::string &line)
{
    // Prefixing a newline lets the first line match, and requiring a newline after the line stops
    // a prefix from matching. For "Title:A\nLabel:B\n", has_line(text, "Label:B") finds
    // "\nLabel:B\n", but "Label:" alone does not match. A last line without a newline never
    // matches.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

} // namespace

TEST(Import, SphinxKeywordsLeadToTheirAnchorsThroughTheIndex)
{
    TempDir dir;
    make_tree(dir / "src", sphinx_tree());
    const std::string pkg = dir.file("demo.qpk");
    Result r = qpk({"import", dir.file("src"), pkg});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Sphinx tree \"Demo 1.0\"")) << r.out;
    // These warnings match the inventory's bad entries: "gone" names a missing page, and the last
    // line cannot be read. The import still succeeds.
    EXPECT_NE(std::string::npos, r.err.find("1 keywords of the index lead to pages the tree does not hold")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("1 lines of the inventory could not be read")) << r.err;

    std::string mod = meta_of(pkg, "/lib/mod.html");
    // The "&#8212;" entity is decoded, and the " — Demo 1.0 documentation" suffix is not part of
    // the title.
    EXPECT_TRUE(has_line(mod, "Title:mod — the module")) << mod;
    EXPECT_TRUE(has_line(mod, "Label:Demo 1.0")) << mod;
    EXPECT_TRUE(has_line(mod, "CatIndex:0")) << mod;
    // The expected list is in byte order of the names, not inventory order. The ';' inside "Run;x"
    // is percent-encoded so that it cannot split the list.
    EXPECT_TRUE(has_line(mod, "Anchors:Run#Run%3Bx;Running things#run-label;mod#module-mod;mod.run#mod.run")) << mod;
    std::string intro = meta_of(pkg, "/intro.html");
    EXPECT_TRUE(has_line(intro, "Title:Introduction")) << intro;
    // Tags inside the paragraph are dropped, and the navigation paragraph before the main div does
    // not become the brief.
    EXPECT_TRUE(has_line(intro, "Brief:First paragraph.")) << intro;
    EXPECT_TRUE(has_line(intro, "Anchors:a name with blanks#term-blanks")) << intro;
    EXPECT_TRUE(has_line(meta_of(pkg, "/lib/index.html"), "CatIndex:1"));
    EXPECT_EQ(1, qpk({"cat", pkg, "/_static/style.css.meta"}).status) << "only pages get .meta files";

    // The top category holds the start page and Introduction. Library's pages form their own
    // subcategory, and the Functions entry, an anchor within mod.html, adds no page.
    EXPECT_EQ("/index.html\n/intro.html\n", describ(pkg, "/___cat/Demo 1.0"));
    EXPECT_EQ("/lib/index.html\n/lib/mod.html\n", describ(pkg, "/___cat/Demo 1.0/Library"));
    EXPECT_EQ("body {}", qpk({"cat", pkg, "/_static/style.css"}).out);

    /* through the engine as the keyword pane asks it */
    const std::string store = dir.file("store");
    fs::create_directories(store);
    ASSERT_EQ(0, qpk({"index", "--store", store, pkg}).status);
    struct Case {
        const char *keyword;
        std::string hits;
    } cases[] = {
        {"mod.run", "mod — the module\tqvfs:" + pkg + ":/lib/mod.html#mod.run\n"},
        {"MOD.RUN", "mod — the module\tqvfs:" + pkg + ":/lib/mod.html#mod.run\n"},
        {"Running things", "mod — the module\tqvfs:" + pkg + ":/lib/mod.html#run-label\n"},
        {"Run", "mod — the module\tqvfs:" + pkg + ":/lib/mod.html#Run%3Bx\n"},
        {"Introduction", "Introduction\tqvfs:" + pkg + ":/intro.html\n"},
    };
    for (const Case &c : cases) {
        Result k = qpk({"keywords", "--store", store, c.keyword});
        EXPECT_EQ(0, k.status) << c.keyword;
        EXPECT_EQ(c.hits, k.out) << c.keyword;
    }
    // The keyword whose page was missing from the tree was never packed, so it yields no hit.
    EXPECT_EQ(1, qpk({"keywords", "--store", store, "gone"}).status);
}

TEST(Import, DevhelpChaptersBecomeCategories)
{
    TempDir dir;
    // API holds Buttons and a Section that is only an anchor in api.html, with Deep below it. The
    // keyword that leads to another site has no page in the tree.
    std::string book = "<?xml version=\"1.0\"?>\n"
                       "<book xmlns=\"http://www.devhelp.net/book\" title=\"Widget Kit\" link=\"index.html\" "
                       "name=\"wk\" version=\"2\" language=\"c\"><chapters>"
                       "<sub name=\"API\" link=\"api.html\"><sub name=\"Buttons\" link=\"button.html\"/>"
                       "<sub name=\"Section\" link=\"api.html#sec\"><sub name=\"Deep\" link=\"deep.html\"/></sub></sub>"
                       "<sub name=\"FAQ\" link=\"faq.html\"/></chapters><functions>"
                       "<keyword type=\"function\" name=\"wk_button_new ()\" link=\"button.html#wk-button-new\"/>"
                       "<keyword type=\"struct\" name=\"WkButton\" link=\"button.html\"/>"
                       "<keyword type=\"function\" name=\"outside\" link=\"http://example.com/x.html\"/>"
                       "</functions></book>\n";
    Tree files = {{"index.html", page("Widget Kit Manual", "")},
                  {"api.html", page("API", "")},
                  {"button.html", page("", "<p>Buttons press.</p>")},
                  {"deep.html", page("Deep", "")},
                  {"faq.html", page("FAQ", "")}};
    // The same book is imported once plain and once gzip-compressed, and both must give the same
    // result.
    for (const char *name : {"wk.devhelp2", "wk.devhelp2.gz"}) {
        SCOPED_TRACE(name);
        // The source tree is rebuilt for each run, so the other book file from the previous round
        // is gone.
        fs::remove_all(dir / "src");
        make_tree(dir / "src", files);
        write_file(dir / "src" / name, std::string(name).ends_with(".gz") ? gzip(book) : book);
        const std::string pkg = dir.file("wk.qpk");
        Result r = qpk({"import", dir.file("src"), pkg});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("Devhelp tree \"Widget Kit\"")) << r.out;
        EXPECT_EQ("/index.html\n/faq.html\n", describ(pkg, "/___cat/Widget Kit"));
        // Deep is listed directly under API: the Section entry, an anchor of api.html, does not
        // make a category of its own.
        EXPECT_EQ("/api.html\n/button.html\n/deep.html\n", describ(pkg, "/___cat/Widget Kit/API"));
        std::string button = meta_of(pkg, "/button.html");
        EXPECT_TRUE(has_line(button, "Title:Buttons")) << "the chapter names an untitled page: " << button;
        EXPECT_TRUE(has_line(button, "Brief:Buttons press.")) << button;
        EXPECT_TRUE(has_line(button, "Keywords:WkButton")) << button;
        // The trailing " ()" of the keyword's name is dropped from the anchor's name.
        EXPECT_TRUE(has_line(button, "Anchors:wk_button_new#wk-button-new")) << button;
        EXPECT_TRUE(has_line(meta_of(pkg, "/api.html"), "CatIndex:1"));
    }
}

/* A book installed in a books folder of its own: its pages lie in the
 * folder its base names, absolute or relative to the book. */
TEST(Import, DevhelpPagesComeFromTheBooksBase)
{
    TempDir dir;
    make_tree(dir / "doc/html",
              {{"index.html", page("Sig Manual", "")},
               {"classsig_1_1signal.html", page("sig::signal", "<p>Signals.</p>")},
               {"style.css", "p {}"}});
    auto book = [](const std::string &base) {
        return "<?xml version=\"1.0\"?>\n<book xmlns=\"http://www.devhelp.net/book\" title=\"Sig Reference\" "
               "name=\"sig-2.0\" base=\"" +
            base +
            "\" link=\"index.html\" version=\"2\" language=\"c++\"><chapters>"
            "<sub name=\"signal\" link=\"classsig_1_1signal.html\"/></chapters><functions>"
            "<keyword type=\"function\" name=\"sig::signal::connect()\" "
            "link=\"classsig_1_1signal.html#a12\"/></functions></book>\n";
    };
    struct Case {
        const char *what;
        std::string book_dir, base;
        bool name_the_file;
    } cases[] = {
        {"absolute base", "books/sig-2.0", dir.file("doc/html"), false},
        {"base relative to the book", "books/sig-2.0", "../../doc/html/", false},
        {"the book file named", "books/sig-2.0", dir.file("doc/html"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "books");
        make_tree(dir / c.book_dir, {{"sig-2.0.devhelp2", book(c.base)}});
        const std::string pkg = dir.file("sig.qpk");
        fs::remove(pkg);
        const std::string src = dir.file(c.book_dir) + (c.name_the_file ? "/sig-2.0.devhelp2" : "");
        Result r = qpk({"import", "--counts", src, pkg});
        ASSERT_EQ(0, r.status) << r.err;
        // The three numbers are pages, keywords and categories, in the order the installed-book
        // test reads them: two pages (style.css is no page), one keyword, one category.
        EXPECT_NE(std::string::npos, r.out.find("counts 2 1 1\n")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("Devhelp tree \"Sig Reference\": 2 pages")) << r.out;
        EXPECT_EQ("/index.html\n/classsig_1_1signal.html\n", describ(pkg, "/___cat/Sig Reference"));
        EXPECT_TRUE(has_line(meta_of(pkg, "/classsig_1_1signal.html"), "Anchors:sig::signal::connect#a12"));
        /* the start page names the set in the contents, not "Sig Manual" */
        EXPECT_TRUE(has_line(meta_of(pkg, "/index.html"), "Title:Sig Reference"));
        EXPECT_EQ("p {}", qpk({"cat", pkg, "/style.css"}).out);
        EXPECT_EQ(1, qpk({"cat", pkg, "/sig-2.0.devhelp2"}).status) << "the book itself is not a page of the set";
        // All pages were found in the base, so no keyword is reported as leading nowhere.
        EXPECT_EQ(std::string::npos, r.err.find("lead to pages the tree does not hold")) << r.err;
    }
}

/* A set that yields no page is an error with its reason, and nothing is
 * written: a package that opens nothing is no success. */
TEST(Import, SetWithoutPagesIsAnError)
{
    TempDir dir;
    // This book has pages to link to but no base folder, and none of its pages lie beside it.
    const std::string book_no_base = "<book xmlns=\"http://www.devhelp.net/book\" title=\"Lonely\" "
                                     "link=\"index.html\"><functions><keyword name=\"k\" link=\"index.html\"/>"
                                     "</functions></book>";
    const std::string book_gone_base = "<book title=\"Moved\" base=\"" + dir.file("nowhere") +
        "\" link=\"index.html\"/>";
    struct Case {
        const char *what;
        Tree files;
        const char *reason;
    } cases[] = {
        {"book alone, no base", {{"lonely.devhelp2", book_no_base}}, "names no base folder for its pages"},
        {"base that does not exist", {{"moved.devhelp2", book_gone_base}}, "nowhere does not exist"},
        {"plain tree without pages", {{"notes.txt", "text"}, {"img/a.png", "png"}}, "no pages (.html or .htm files)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "src");
        make_tree(dir / "src", c.files);
        const std::string pkg = dir.file("x.qpk");
        Result r = qpk({"import", "--counts", dir.file("src"), pkg});
        EXPECT_EQ(1, r.status) << r.out;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("not imported")) << r.err;
        // On failure, the counts line is not printed at all.
        EXPECT_EQ(std::string::npos, r.out.find("counts")) << r.out;
        EXPECT_FALSE(fs::exists(pkg));
    }
}

/* Debian's own devhelp-only book, when it is installed: its pages live
 * under the base its book names. */
TEST(Import, InstalledDevhelpBookWithBase)
{
    const fs::path book = "/usr/share/devhelp/books/libsigc++-2.0";
    // The test depends on a book installed on the system and is skipped without it.
    if (!fs::exists(book / "libsigc++-2.0.devhelp2"))
        GTEST_SKIP() << "libsigc++-2.0-doc is not installed (scripts/install-deps installs it)";
    TempDir dir;
    const std::string pkg = dir.file("sigc.qpk");
    Result r = qpk({"import", "--counts", book.string(), pkg});
    ASSERT_EQ(0, r.status) << r.err;
    long pages = 0, keywords = 0, categories = 0;
    // sscanf returns 3 only when all three counts were parsed from the start of stdout.
    ASSERT_EQ(3, std::sscanf(r.out.c_str(), "counts %ld %ld %ld", &pages, &keywords, &categories)) << r.out;
    // The installed book varies, so only lower bounds are checked.
    EXPECT_GT(pages, 100);
    EXPECT_GT(keywords, 1000);
    EXPECT_GT(categories, 5);
    EXPECT_EQ(0, qpk({"cat", pkg, "/index.html.meta"}).status);
}

TEST(Import, DoxygenTagFileGivesMembersAndCategories)
{
    TempDir dir;
    make_tree(dir / "src",
              {{"index.html", page("Demo: Main Page", "")},
               {"classns_1_1Foo.html", page("Demo: ns::Foo Class Reference", "")},
               {"foo_8h.html", page("Demo: foo.h File Reference", "")},
               {"demo.tag",
                "<?xml version='1.0'?><tagfile doxygen_version=\"1.9.4\">"
                "<compound kind=\"class\"><name>ns::Foo</name><filename>classns_1_1Foo.html</filename>"
                "<member kind=\"function\"><type>void</type><name>bar</name>"
                "<anchorfile>classns_1_1Foo.html</anchorfile><anchor>a1b2</anchor></member></compound>"
                "<compound kind=\"file\"><name>foo.h</name><filename>foo_8h</filename>"
                "<member kind=\"define\"><name>FOO_MAX</name><anchorfile>foo_8h.html</anchorfile>"
                "<anchor>ff00</anchor></member></compound></tagfile>"}});
    const std::string pkg = dir.file("d.qpk");
    // --title replaces whatever set name the tree would give, and becomes the label and the top
    // category.
    Result r = qpk({"import", "--title", "Demo API", dir.file("src"), pkg});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Doxygen tree \"Demo API\"")) << r.out;
    std::string foo = meta_of(pkg, "/classns_1_1Foo.html");
    EXPECT_TRUE(has_line(foo, "Level:3")) << "a class page is a page of the interface:\n" << foo;
    EXPECT_TRUE(has_line(foo, "Keywords:ns::Foo")) << foo;
    // A member anchor is named by its compound and member joined with "::".
    EXPECT_TRUE(has_line(foo, "Anchors:ns::Foo::bar#a1b2")) << foo;
    EXPECT_TRUE(has_line(foo, "Label:Demo API")) << foo;
    EXPECT_TRUE(has_line(meta_of(pkg, "/foo_8h.html"), "Anchors:FOO_MAX#ff00"));
    EXPECT_EQ("/index.html\n", describ(pkg, "/___cat/Demo API"));
    // Compounds are sorted into categories by kind: classes and files.
    EXPECT_EQ("/classns_1_1Foo.html\n", describ(pkg, "/___cat/Demo API/Classes"));
    EXPECT_EQ("/foo_8h.html\n", describ(pkg, "/___cat/Demo API/Files"));
}

/* A tag file installed apart from its pages: found beside it, in the html
 * folder beside it, through --base, or from the html folder below it; a
 * tag file whose pages cannot be found says how to name them. */
TEST(Import, DoxygenTagFileApartFromItsPages)
{
    const std::string tag = "<?xml version='1.0'?><tagfile><compound kind=\"class\"><name>sig::signal</name>"
                            "<filename>classsig_1_1signal.html</filename><member kind=\"function\">"
                            "<name>connect</name><anchorfile>classsig_1_1signal.html</anchorfile>"
                            "<anchor>a7</anchor></member></compound></tagfile>";
    const Tree pages = {{"index.html", page("Sig: Main Page", "")},
                        {"classsig_1_1signal.html", page("Sig: sig::signal Class Reference", "")}};
    TempDir dir;
    // Every page is written both into ref/html, beside the tag file in ref, and into "elsewhere",
    // which only --base can point to.
    for (const auto &[name, bytes] : pages) {
        make_tree(dir / "ref/html", {{name, bytes}});
        make_tree(dir / "elsewhere", {{name, bytes}});
    }
    make_tree(dir / "ref", {{"sig.tag", tag}});
    // The tag file in "lonely" has no pages near it, so it needs --base.
    make_tree(dir / "lonely", {{"sig.tag", tag}});
    struct Case {
        const char *what;
        std::vector<std::string> args;
    } cases[] = {
        {"the tag file named, pages in html/ beside it", {dir.file("ref/sig.tag")}},
        {"the html folder, the tag file above it", {dir.file("ref/html")}},
        {"the tag file named, --base", {"--base", dir.file("elsewhere"), dir.file("lonely/sig.tag")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pkg = dir.file("sig.qpk");
        fs::remove(pkg);
        std::vector<std::string> args = {"import", "--counts", "--title", "Sig"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(pkg);
        Result r = qpk(args);
        ASSERT_EQ(0, r.status) << r.err;
        // Two pages, two keywords (the class and its member) and two categories, in every way of
        // finding the pages.
        EXPECT_NE(std::string::npos, r.out.find("counts 2 2 2\n")) << r.out;
        std::string meta = meta_of(pkg, "/classsig_1_1signal.html");
        EXPECT_TRUE(has_line(meta, "Anchors:sig::signal::connect#a7")) << meta;
    }
    // Without --base, the lonely tag file fails, and the message says how to name the folder.
    Result r = qpk({"import", dir.file("lonely/sig.tag"), dir.file("lonely.qpk")});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("name their folder with --base DIR")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "lonely.qpk"));
}

TEST(Import, PlainTreeByItsFolders)
{
    TempDir dir;
    make_tree(dir / "src",
              {{"index.html", page("Home", "<p>Welcome home.</p>")},
               {"a.html",
                page("Alpha page", "<p>Brief\n  here &amp; there</p>",
                     "<meta name=\"keywords\" content=\"alpha, beta;gamma\">")},
               {"sub/index.htm", page("Sub Part", "")},
               {"sub/b.html", page("", "")},
               {"sub/deeper/c.html", page("C", "")},
               {"img/x.png", "png"},
               {"notes.txt", "text"}});
    const std::string pkg = dir.file("p.qpk");
    // The trailing "/" on the source must not change how the tree or its categories are named.
    Result r = qpk({"import", dir.file("src") + "/", pkg});
    ASSERT_EQ(0, r.status) << r.err;
    // Five .html or .htm files count as pages. The png and txt files are packed but are not pages.
    EXPECT_NE(std::string::npos, r.out.find("plain tree \"Home\": 5 pages")) << r.out;
    EXPECT_EQ("/index.html\n/a.html\n", describ(pkg, "/___cat/Home"));
    // The folder takes its category name from the title of its index.htm. "deeper" has no index
    // page, so its category keeps the folder's name.
    EXPECT_EQ("/sub/index.htm\n/sub/b.html\n", describ(pkg, "/___cat/Home/Sub Part"));
    EXPECT_EQ("/sub/deeper/c.html\n", describ(pkg, "/___cat/Home/Sub Part/deeper"));
    EXPECT_EQ(1, qpk({"cat", pkg, "/___cat/Home/img/describ"}).status) << "a folder without pages is no category";
    std::string a = meta_of(pkg, "/a.html");
    EXPECT_TRUE(has_line(a, "Title:Alpha page")) << a;
    // The newline and indent are collapsed to one space, and "&amp;" is decoded.
    EXPECT_TRUE(has_line(a, "Brief:Brief here & there")) << a;
    // The keywords meta content is split on commas and semicolons, trimmed, and rejoined with ';'.
    EXPECT_TRUE(has_line(a, "Keywords:alpha;beta;gamma")) << a;
    EXPECT_TRUE(has_line(meta_of(pkg, "/index.html"), "CatIndex:1"));
    EXPECT_TRUE(has_line(meta_of(pkg, "/sub/b.html"), "Title:b.html")) << "an untitled page is named by its file";
    EXPECT_EQ(0, qpk({"check", pkg}).status);
}

/* Levels rank what a search most often wants: a page an entry of the
 * interface leads to above a page of text, and both above the pages that
 * only lead elsewhere (contents, indexes). Labels and terms are no
 * entries of the interface. */
TEST(Import, LevelsPutInterfacePagesAboveContents)
{
    TempDir dir;
    make_tree(dir / "sphinx", sphinx_tree());
    make_tree(dir / "plain",
              {{"index.html", page("Home", "<p>Welcome home.</p>")},
               {"guide.html", page("Guide", "<p>How to.</p>")},
               {"genindex-A.html", page("Index A", "")},
               {"py-modindex.html", page("Modules", "")},
               {"index.zh-cn.html", page("目录", "")},
               {"indexing.html", page("Indexing", "<p>About indexes.</p>")}});
    // Each tree is imported quietly into its own package, and the cases below read the Level line
    // of a page's .meta.
    const std::string sphinx = dir.file("s.qpk"), plain = dir.file("p.qpk");
    ASSERT_EQ(0, qpk({"import", "-q", dir.file("sphinx"), sphinx}).status);
    ASSERT_EQ(0, qpk({"import", "-q", dir.file("plain"), plain}).status);
    struct Case {
        const std::string &package;
        const char *page;
        const char *level;
    } cases[] = {
        {sphinx, "/lib/mod.html", "Level:3"},   /* functions, a module, a method */
        {sphinx, "/intro.html", "Level:2"},     /* only a glossary term leads here */
        {sphinx, "/lib/index.html", "Level:1"}, /* a category's contents page */
        {sphinx, "/index.html", "Level:1"},      {plain, "/guide.html", "Level:2"},
        {plain, "/indexing.html", "Level:2"}, /* a name that only begins like an index's */
        {plain, "/index.html", "Level:1"},       {plain, "/genindex-A.html", "Level:1"},
        {plain, "/py-modindex.html", "Level:1"}, {plain, "/index.zh-cn.html", "Level:1"},
    };
    for (const Case &c : cases) {
        const std::string meta = meta_of(c.package, c.page);
        EXPECT_TRUE(has_line(meta, c.level)) << c.page << ":\n" << meta;
    }
}

/* A damaged index is reported and the tree imported by its folders. */
TEST(Import, DamagedIndexFallsBackToThePlainImport)
{
    std::string inventory = "mod py:module 0 mod.html#module-$ -\n";
    std::string good = zlib(inventory);
    std::string bad_stream = good;
    // A byte in the middle and one near the start are flipped, so the stream is corrupt rather
    // than merely short.
    bad_stream[bad_stream.size() / 2] ^= 0x55;
    bad_stream[2] ^= 0x7f;
    struct Case {
        const char *what;
        const char *name;
        std::string bytes;
        // When set, the warning must also contain this reason. The other cases only require the
        // plain-tree fallback.
        const char *why = nullptr; // the warning's reason, where it names one
    } cases[] = {
        {"inventory stream of garbage", "objects.inv", kInventoryHeader + "not zlib at all"},
        {"inventory stream damaged", "objects.inv", kInventoryHeader + bad_stream},
        {"inventory stream cut short", "objects.inv", kInventoryHeader + good.substr(0, good.size() - 6)},
        {"inventory of version 1", "objects.inv",
         "# Sphinx inventory version 1\n# Project: x\n# Version: 1\nmod mod.html\n"},
        {"inventory header cut short", "objects.inv", "# Sphinx inventory version 2\n# Proj"},
        {"inventory that inflates far past its tree (64 MiB of zeros)", "objects.inv",
         kInventoryHeader + qvx::test::zlib_of_zeros(std::size_t(64) << 20),
         "the inventory inflates to more than 16777216 bytes"},
        {"empty inventory file", "objects.inv", ""},
        {"book of broken XML", "wk.devhelp2", "<book title=\"x\"><chapters><sub name=\"a\" link="},
        {"book without <book>", "wk.devhelp2", "<?xml version=\"1.0\"?><library/>"},
        {"compressed book damaged", "wk.devhelp2.gz", "\x1f\x8b\x08\x00garbage"},
        {"tag file of broken XML", "demo.tag", "<tagfile><compound kind=\"class\"><name>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Every case also holds two valid pages, so the plain fallback has something to import.
        make_tree(dir / "src", {{"index.html", page("Start", "")}, {"mod.html", page("Mod", "")}, {c.name, c.bytes}});
        const std::string pkg = dir.file("x.qpk");
        Result r = qpk({"import", dir.file("src"), pkg});
        ASSERT_EQ(0, r.status) << r.err;
        // The import must neither crash nor be killed on any damaged file, however the stream is
        // broken.
        EXPECT_FALSE(r.signaled);
        EXPECT_NE(std::string::npos, r.err.find("imported as a plain tree")) << r.err;
        if (c.why) {
            EXPECT_NE(std::string::npos, r.err.find(c.why)) << r.err;
        }
        EXPECT_NE(std::string::npos, r.out.find("plain tree \"Start\": 2 pages")) << r.out;
        EXPECT_EQ("/index.html\n/mod.html\n", describ(pkg, "/___cat/Start"));
        // The damaged file is packed byte for byte as it lies in the tree.
        EXPECT_EQ(c.bytes, qpk({"cat", pkg, std::string("/") + c.name}).out) << "the damaged file is packed as it is";
    }
}

/* An import that fails leaves the target as it was and nothing beside it. */
TEST(Import, FailureLeavesTheTargetAsItWas)
{
    TempDir dir;
    make_tree(dir / "old", {{"old.html", page("Old", "")}});
    // The package lies in its own folder, so any file left beside it shows up in the listing
    // below.
    const std::string pkg = dir.file("out") + "/x.qpk";
    fs::create_directories(dir / "out");
    ASSERT_EQ(0, qpk({"import", dir.file("old"), pkg}).status);
    const std::string before = read_file(pkg);

    // A backslash in a page's file name makes this import fail after the old package already
    // exists.
    make_tree(dir / "src", {{"a.html", page("A", "")}, {"b\\c.html", page("bad name", "")}});
    Result r = qpk({"import", dir.file("src"), pkg});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("not imported")) << r.err;
    EXPECT_EQ(before, read_file(pkg));
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir / "out"))
        left.push_back(e.path().filename().string());
    // Only the old package may remain in out/: no temporary file and no partial output.
    EXPECT_EQ(std::vector<std::string>{"x.qpk"}, left);

    EXPECT_EQ(1, qpk({"import", dir.file("missing"), dir.file("y.qpk")}).status);
    EXPECT_FALSE(fs::exists(dir / "y.qpk"));
    // A missing target operand is a usage error (2), not a failed import (1).
    EXPECT_EQ(2, qpk({"import", dir.file("old")}).status);
}

TEST(Import, ProgressLinesCountTheFiles)
{
    TempDir dir;
    make_tree(dir / "src", {{"a.html", page("A", "")}, {"b/c.html", page("C", "")}, {"b/d.css", ""}});
    Result r = qpk({"import", "-q", "--progress", dir.file("src"), dir.file("x.qpk")});
    ASSERT_EQ(0, r.status) << r.err;
    // Each line is "progress DONE TOTAL". All three files count, the stylesheet included, and -q
    // leaves nothing else on stdout.
    EXPECT_EQ("progress 1 3\nprogress 2 3\nprogress 3 3\n", r.out);
}

/* Pages and tables of contents cut anywhere, unbalanced and full of stray
 * markup: the import reads what it can and the package stays sound. */
TEST(Import, BrokenMarkupNeverStopsTheImport)
{
    const std::vector<std::string> pieces = {
        "<p",
        "<p>",
        "</p>",
        "<a href=\"",
        "<a href='x.html#",
        "\">",
        "</a>",
        "<ul>",
        "</ul>",
        "<li>",
        "</li>",
        "<!--",
        "-->",
        "<title>",
        "</title>",
        "<div class=\"toctree-wrapper\">",
        "</div>",
        "role=\"main\"",
        "&#",
        "&amp",
        "%",
        "%0",
        "../../",
        "#",
        "\"",
        "'",
        "<",
        ">",
        "text ",
        "\xE2\x80",
        "\xFF",
        "<meta name=keywords content=\"",
        "<body>",
        "<script>",
        "</script",
    };
    // A fixed seed and a fixed update rule make the same junk on every run, so a failure can be
    // repeated. next returns 15 bits of each new state.
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    // Joins n pieces chosen by next, so the pages mix unclosed tags, half entities, broken UTF-8
    // bytes and stray quotes.
    auto junk = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += pieces[next() % pieces.size()];
        return s;
    };
    TempDir dir;
    Tree files = {
        {"objects.inv", kInventoryHeader + zlib("p0 py:function 1 p0.html#$ -\nbad line\n" + junk(20) + "\n")},
        {"contents.html", junk(400)},
        {"index.html", junk(200)}};
    for (int i = 0; i < 30; ++i)
        files.push_back({"p" + std::to_string(i) + ".html", junk(static_cast<int>(next() % 300))});
    make_tree(dir / "src", files);
    const std::string pkg = dir.file("j.qpk");
    Result r = qpk({"import", dir.file("src"), pkg});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(r.signaled);
    // contents.html, index.html and the thirty junk pages make 32, so every page got its .meta
    // despite the markup.
    EXPECT_NE(std::string::npos, r.out.find("32 pages with .meta")) << r.out;
    Result check = qpk({"check", pkg});
    EXPECT_EQ(0, check.status) << check.out << check.err;
}

/* A table of contents of many entries, each with pages below it, nested
 * three deep: every entry keeps its place. */
TEST(Import, LargeTableOfContentsKeepsItsShape)
{
    // Each of the 40 chapters lists its index and B, with A holding A1 one level deeper.
    std::string toc = "<div class=\"toctree-wrapper\"><ul>";
    Tree files;
    for (int i = 0; i < 40; ++i) {
        std::string n = std::to_string(i);
        toc += "<li><a href=\"c" + n + "/index.html\">Chapter " + n + "</a><ul>" + "<li><a href=\"c" + n +
            "/a.html\">A</a><ul><li><a href=\"c" + n + "/a1.html\">A1</a></li></ul></li>" + "<li><a href=\"c" + n +
            "/b.html\">B</a></li></ul></li>";
        for (const char *p : {"index", "a", "a1", "b"})
            files.push_back({"c" + n + "/" + p + ".html", page(p, "")});
    }
    toc += "</ul></div>";
    files.push_back({"index.html", page("Big", toc)});
    // The empty inventory still carries the header's project and version, which name the top
    // category "Demo 1.0".
    files.push_back({"objects.inv", kInventoryHeader + zlib("")});
    TempDir dir;
    make_tree(dir / "src", files);
    const std::string pkg = dir.file("big.qpk");
    Result r = qpk({"import", dir.file("src"), pkg});
    ASSERT_EQ(0, r.status) << r.err;
    // One top category, 40 chapters and 40 "A" subcategories make 81.
    EXPECT_NE(std::string::npos, r.out.find("81 categories")) << r.out;
    for (int i : {0, 17, 39}) {
        std::string n = std::to_string(i);
        // Each chapter's own category holds its index and B, and A's pages sit in the A
        // subcategory, for the first, a middle and the last chapter.
        EXPECT_EQ("/c" + n + "/index.html\n/c" + n + "/b.html\n", describ(pkg, "/___cat/Demo 1.0/Chapter " + n));
        EXPECT_EQ("/c" + n + "/a.html\n/c" + n + "/a1.html\n", describ(pkg, "/___cat/Demo 1.0/Chapter " + n + "/A"));
    }
}
