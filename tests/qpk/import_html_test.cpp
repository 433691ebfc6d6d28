/*
 * The summary qpk import makes of a page: the first paragraph of the main
 * part, found by its markers in their order of preference, else of the
 * body; markers looked for only near the start of the page.
 */
#include "import_html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PageSummary, BriefFromTheMainPart)
{
    const std::string side = "<div class=\"sidebar\"><p>Side bar</p></div>";
    const std::string far_side = "<div><p>Far side</p>" + std::string(qpk::kMarkerScanBytes, ' ') + "</div>";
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
    for (const Case &c : cases) {
        std::string page = "<html><head><title>T</title></head><body>" + c.body + "</body></html>";
        qpk::PageSummary s = qpk::summarize_page(page);
        EXPECT_EQ(c.brief, s.brief) << c.what;
        EXPECT_EQ("T", s.title) << c.what;
    }
}

} // namespace
