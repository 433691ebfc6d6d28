/*
 * import_html.h - what qpk import reads out of HTML pages: a page's title,
 * first paragraph and meta keywords, the nested lists of a table of
 * contents, and links resolved to paths inside the package.
 *
 * The scanner is a forgiving tag reader, not a full parser: it never fails
 * and never reads outside the text it is given.
 */
#ifndef QVX_TOOLS_QPK_IMPORT_HTML_H
#define QVX_TOOLS_QPK_IMPORT_HTML_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qpk {

struct PageSummary {
    std::string title;                 /* <title>, entities decoded, blanks folded */
    std::string brief;                 /* the page's description or first paragraph, at most kBriefBytes */
    std::vector<std::string> keywords; /* <meta name="keywords"> */
};

inline constexpr std::size_t kBriefBytes = 300;
inline constexpr std::size_t kMarkerScanBytes = 512 * 1024;

/* The summary of a page from its first bytes (the head and the start of the
 * main part are enough). The brief is the head's <meta name="description">,
 * else the first paragraph of the main part that is the page's own text:
 * navigation, side bars, tables of contents, notes and other admonitions,
 * author, version and source lines, headings and captions ("Contents",
 * "目录", "Note") are stepped over, in one walk over at most 64 KiB. The
 * main part is found by its markers within the first kMarkerScanBytes; a
 * page that shows none there gives the first such paragraph of its body. */
PageSummary summarize_page(std::string_view page);

/* One entry of a table of contents: its text, its link as written, and the
 * entries nested below it. */
struct TocEntry {
    std::string text;
    std::string href;
    std::vector<TocEntry> children;
};

/* The entries of the nested <ul>/<ol> lists inside every element whose
 * class attribute holds `container_class` ("toctree-wrapper"), in page
 * order. Nesting deeper than 64 levels is flattened. */
std::vector<TocEntry> toc_lists(std::string_view page, std::string_view container_class);

/* The path inside the package that the link `href`, written in a page of
 * the directory `base_dir` ("/" or "/a/b"), leads to: "." and ".." resolved,
 * percent escapes decoded, the query dropped; the fragment (without "#",
 * as written) in *anchor. Nothing for links that leave the tree (a scheme,
 * "//", ".." above the root) or lead nowhere. */
std::optional<std::string> resolve_link(std::string_view base_dir, std::string_view href, std::string *anchor);

/* The directory part of a package path ("/a/b.html" gives "/a"). */
std::string directory_of(std::string_view path);

/* Blanks (any run of white space) folded to one space, trimmed. */
std::string fold_blanks(std::string_view text);

} // namespace qpk

#endif
