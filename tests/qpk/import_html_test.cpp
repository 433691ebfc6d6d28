/*
 * The summary qpk import makes of a page: the first paragraph of the main
 * part, found by its markers in their order of preference, else of the
 * body; markers looked for only near the start of the page. The page's
 * description comes first; what is no summary of the page (navigation,
 * notes, author lines, tables of contents, headings) is stepped over.
 */
#include "import_html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case's body is wrapped in the same page with the title "T". The cases with role="main" and
// class="body" show that markers are tried in their order of preference, not by where they stand:
// an earlier <main or <article still loses.
TEST(PageSummary, BriefFromTheMainPart)
{
    // This paragraph stands before any marker, so "Side bar" as the brief means the body's first
    // paragraph was taken and no marker was used.
    const std::string side = "<div id=\"side\"><p>Side bar</p></div>";
    // The qpk::kMarkerScanBytes spaces of padding push anything after this div beyond the marker
    // scan. The role="main" that follows is then not found, and the brief falls back to "Far
    // side".
    const std::string far_side = "<div><p>Far side</p>" + std::string(qpk::kMarkerScanBytes, ' ') + "</div>";
    // Each case has a label for failure messages (what), the markup placed inside <body> (body)
    // and the expected brief.
    struct Case {
        const char *what;
        std::string body;
        const char *brief;
    } cases[] = {
        {"no marker: the body's first paragraph", side + "<div><p>Text</p></div>", "Side bar"},
        {"role=\"main\"", side + "<div role=\"main\"><p>Main</p></div>", "Main"},
        {"role=\"main\" before an earlier <main", "<main><p>Tag</p></main>" + side + "<div role=\"main\"><p>Role</p>",
         "Role"},
        {"class=\"body\" before an earlier <article", "<article><p>Art</p></article><div class=\"body\"><p>Body</p>",
         "Body"},
        {"<main", side + "<main><p>In main</p></main>", "In main"},
        {"<article", side + "<article><p>In article</p></article>", "In article"},
        {"a marker beyond the scan: the body", far_side + "<div role=\"main\"><p>Late</p></div>", "Far side"},
    };
    // Each case builds a complete page, so every marker search starts at the same offset plus the
    // case's own body.
    for (const Case &c : cases) {
        std::string page = "<html><head><title>T</title></head><body>" + c.body + "</body></html>";
        qpk::PageSummary s = qpk::summarize_page(page);
        EXPECT_EQ(c.brief, s.brief) << c.what;
        // The title must come out as "T" in every case, so what the body contains never disturbs
        // reading the head.
        EXPECT_EQ("T", s.title) << c.what;
    }
}

// Each case shows one thing the brief steps over. The head's description wins unless it holds only
// a space, its entity "&amp;" comes out decoded, and a description in the page's declared charset
// is expected as the UTF-8 text shown. An unclosed skipped block swallows the rest of the page, so
// the brief is empty.
TEST(PageSummary, BriefIsThePagesOwnText)
{
    /* the shapes real documentation gives its pages: Sphinx, DocBook, Doxygen, plain */
    struct Case {
        // The head field holds extra head markup placed after the title, and an empty string means
        // none. The body field is the markup inside <body>.
        const char *what;
        std::string head, body;
        const char *brief;
    } cases[] = {
        {"the head's description first", "<meta name=\"Description\" content=\"What &amp; why\">", "<p>Body text.</p>",
         "What & why"},
        {"an empty description: the body", "<meta name=\"description\" content=\" \">", "<p>Body text.</p>",
         "Body text."},
        {"navigation and a side bar", "",
         "<nav><p>Home page of the set.</p></nav><aside><p class=\"sidebar-title\">Hello World!</p><p>Code "
         "here.</p></aside><div class=\"sphinxsidebar\"><p>Search box text.</p></div><p>The real start.</p>",
         "The real start."},
        {"a note and a nested admonition", "",
         "<div class=\"admonition note\"><p class=\"admonition-title\">Note</p><div><p>Inner.</p></div>"
         "<p>Noted text.</p></div><div class=\"tip\"><p>A tip.</p></div><p>After the notes.</p>",
         "After the notes."},
        {"an author field list (Sphinx)", "",
         "<h1>Functional HOWTO</h1><dl class=\"field-list simple\"><dt>Author</dt><dd><p>A. M. Kuchling</p></dd>"
         "</dl><p>In this document, we tour the features.</p>",
         "In this document, we tour the features."},
        {"an author line in a plain paragraph", "",
         "<p>A.M. Kuchling and Moshe Zadka</p><p>A new release of Python, version 2.0.</p>",
         "A new release of Python, version 2.0."},
        {"a DocBook table of contents", "",
         "<div class=\"navheader\"><table><tr><th>第 5 章 网络设置</th></tr></table></div>"
         "<div class=\"toc\"><p><strong>目录</strong></p><dl class=\"toc\"><dt><a href=\"#a\">5.1</a></dt>"
         "</dl></div><p>关于网络配置，请查看手册。</p>",
         "关于网络配置，请查看手册。"},
        {"a contents caption without its block", "", "<p>Contents</p><p>目录</p><p>First words here.</p>",
         "First words here."},
        {"headings and the source line", "",
         "<h1>os.path</h1><h2>Intro</h2><p><strong>Source code:</strong> Lib/posixpath.py</p>"
         "<div class=\"versionadded\"><p>New in version 3.4.</p></div><p>This module implements functions.</p>",
         "This module implements functions."},
        {"code, with a paragraph inside it", "",
         "<table><tr><td><span class=\"mw-geshi cpp\">template&lt;<br><p> class T,<br> class D</span></td></tr>"
         "</table><div class=\"programlisting\"><p>int x;</p></div><p>A smart pointer.</p>",
         "A smart pointer."},
        {"a paragraph closed by the next block, not by </p>", "", "<p>Open paragraph<div>other</div>",
         "Open paragraph"},
        {"a note's caption without its block", "", "<p>Note:</p><p>Use it so.</p>", "Use it so."},
        {"an unclosed skipped block leaves no brief", "", "<div class=\"toc\"><p>Only this.</p>", ""},
        {"an element without content is stepped over alone", "",
         "<hr class=\"footer\"><img class=\"note\" src=\"n.png\"><div class=\"tip\"/><p>Still found.</p>",
         "Still found."},
        {"a description in the page's own charset",
         "<meta charset=\"gb2312\"><meta name=\"description\" content=\"\xCD\xF8\xC2\xE7\">", "<p>x.</p>", "网络"},
    };
    for (const Case &c : cases) {
        // The case's head goes after <title>T</title>, so the title always comes first whatever
        // meta tags follow it.
        std::string page = "<html><head><title>T</title>" + c.head + "</head><body>" + c.body + "</body></html>";
        qpk::PageSummary s = qpk::summarize_page(page);
        // The expected brief is compared exactly, so leftover whitespace or undecoded entities
        // would fail here.
        EXPECT_EQ(c.brief, s.brief) << c.what;
        EXPECT_EQ("T", s.title) << c.what;
    }
}

} // namespace
