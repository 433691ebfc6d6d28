/*
 * The tag scanner of qpk import: page titles, first paragraphs, meta
 * keywords, tables of contents and links resolved inside the package.
 *
 * Longer than most files: the summary, the table-of-contents reader and the
 * link resolver all walk pages with the one scanner kept private here (tags,
 * classes, charset-aware text), and splitting them would make that scanner
 * a header of its own for three readers that no one else uses.
 */
#include "import_html.h"

#include "html_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qpk {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/* The first place of `needle` (lower case) in `text` from `from`, case
 * ignored; npos when there is none. */
std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from = 0)
{
    if (needle.empty() || text.size() < needle.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

/* One tag as the scanner sees it. */
struct Tag {
    std::string name; /* lower case */
    bool closing = false;
    std::string_view attributes;
    std::size_t end = 0; /* just after ">" */

    std::string attribute(std::string_view wanted) const
    {
        std::string_view a = attributes;
        std::size_t i = 0;
        while (i < a.size()) {
            while (i < a.size() && (std::isspace(static_cast<unsigned char>(a[i])) || a[i] == '/'))
                ++i;
            std::size_t n = i;
            while (i < a.size() && a[i] != '=' && a[i] != '>' && !std::isspace(static_cast<unsigned char>(a[i])))
                ++i;
            std::string name(a.substr(n, i - n));
            std::transform(name.begin(), name.end(), name.begin(), lower);
            while (i < a.size() && std::isspace(static_cast<unsigned char>(a[i])))
                ++i;
            std::string_view value;
            if (i < a.size() && a[i] == '=') {
                ++i;
                while (i < a.size() && std::isspace(static_cast<unsigned char>(a[i])))
                    ++i;
                if (i < a.size() && (a[i] == '"' || a[i] == '\'')) {
                    char q = a[i++];
                    std::size_t e = a.find(q, i);
                    if (e == std::string_view::npos)
                        e = a.size();
                    value = a.substr(i, e - i);
                    i = e + 1;
                } else {
                    std::size_t v = i;
                    while (i < a.size() && !std::isspace(static_cast<unsigned char>(a[i])))
                        ++i;
                    value = a.substr(v, i - v);
                }
            }
            if (name == wanted)
                return qvx::se::decode_entities(value);
            if (name.empty() && i < a.size())
                ++i; /* a stray character: step over it */
        }
        return {};
    }
};

/* The next tag at or after `pos`; false at the end. Comments are skipped. */
bool next_tag(std::string_view text, std::size_t pos, Tag &tag, std::size_t *start = nullptr)
{
    for (;;) {
        std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos || lt + 1 >= text.size())
            return false;
        if (text.compare(lt, 4, "<!--") == 0) {
            std::size_t e = text.find("-->", lt + 4);
            if (e == std::string_view::npos)
                return false;
            pos = e + 3;
            continue;
        }
        std::size_t i = lt + 1;
        bool closing = text[i] == '/';
        if (closing)
            ++i;
        std::size_t n = i;
        while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == n) {
            pos = lt + 1;
            continue;
        }
        std::size_t e = i;
        char quote = 0;
        while (e < text.size() && (quote || text[e] != '>')) {
            if (quote && text[e] == quote)
                quote = 0;
            else if (!quote && (text[e] == '"' || text[e] == '\''))
                quote = text[e];
            ++e;
        }
        tag.name.assign(text.substr(n, i - n));
        std::transform(tag.name.begin(), tag.name.end(), tag.name.begin(), lower);
        tag.closing = closing;
        tag.attributes = text.substr(i, std::min(e, text.size()) - i);
        tag.end = std::min(e + 1, text.size());
        if (start)
            *start = lt;
        return true;
    }
}

bool has_class(const Tag &tag, std::string_view wanted)
{
    std::string cls = tag.attribute("class");
    std::string_view c = cls;
    std::size_t i = 0;
    while (i < c.size()) {
        while (i < c.size() && std::isspace(static_cast<unsigned char>(c[i])))
            ++i;
        std::size_t s = i;
        while (i < c.size() && !std::isspace(static_cast<unsigned char>(c[i])))
            ++i;
        if (c.substr(s, i - s) == wanted)
            return true;
    }
    return false;
}

bool valid_utf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        if (n == 9 || i + n >= s.size() + (n ? 0 : 1))
            return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

bool is_utf8_name(std::string charset)
{
    std::transform(charset.begin(), charset.end(), charset.begin(), lower);
    return charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii" || charset == "ascii";
}

/* The text of an HTML fragment, decoded like a page with the given charset:
 * tags dropped, character references decoded, blanks folded. */
std::string fragment_text(std::string_view fragment, const std::string &charset)
{
    if (is_utf8_name(charset) && valid_utf8(fragment) && find_ci(fragment, "<script") == std::string_view::npos &&
        find_ci(fragment, "<style") == std::string_view::npos) {
        /* inline markup ("<b>para</b>graph") keeps its words whole; other tags part them */
        std::string joined;
        for (std::size_t i = 0; i < fragment.size();) {
            if (fragment[i] == '<') {
                std::size_t e = fragment.find('>', i);
                if (e == std::string_view::npos)
                    break;
                std::string_view tag = fragment.substr(i + 1, e - i - 1);
                if (!tag.empty() && tag[0] == '/')
                    tag.remove_prefix(1);
                std::size_t n = 0;
                while (n < tag.size() && std::isalnum(static_cast<unsigned char>(tag[n])))
                    ++n;
                std::string name(tag.substr(0, n));
                std::transform(name.begin(), name.end(), name.begin(), lower);
                static const char *const kInline[] = {"a",    "b",   "i",   "em",    "strong", "code", "span", "tt",
                                                      "abbr", "sub", "sup", "small", "big",    "u",    "kbd",  "var"};
                bool inline_tag = std::find_if(std::begin(kInline), std::end(kInline),
                                               [&](const char *t) { return name == t; }) != std::end(kInline);
                if (!inline_tag)
                    joined.push_back(' ');
                i = e + 1;
                continue;
            }
            std::size_t e = fragment.find('<', i);
            if (e == std::string_view::npos)
                e = fragment.size();
            joined.append(fragment.substr(i, e - i));
            i = e;
        }
        return fold_blanks(qvx::se::decode_entities(joined));
    }
    std::string page;
    if (!charset.empty())
        page = "<meta charset=\"" + charset + "\">";
    page += "<body>";
    page += fragment;
    page += "</body>";
    return fold_blanks(qvx::se::html_text(page).body);
}

std::string cut_utf8(std::string text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text + "…";
}

constexpr std::size_t kSummaryBytes = 64 * 1024;
constexpr std::size_t kParagraphBytes = 16 * 1024;

/* Where the main part of a page starts, by the first of its markers, in
 * this order of preference: role="main", class="body", <main, <article.
 * One pass over at most kMarkerScanBytes of the page: a page without
 * markers (most pages of a plain tree) costs one look at each byte. */
std::size_t main_part(std::string_view page)
{
    static constexpr std::string_view kMarks[] = {"role=\"main\"", "class=\"body\"", "<main", "<article"};
    std::size_t found[4] = {std::string_view::npos, std::string_view::npos, std::string_view::npos,
                            std::string_view::npos};
    std::string_view window = page.substr(0, std::min(page.size(), kMarkerScanBytes));
    auto at = [&](std::size_t i, int k) {
        if (found[k] == std::string_view::npos && window.compare(i, kMarks[k].size(), kMarks[k]) == 0)
            found[k] = i;
    };
    for (std::size_t i = 0; i < window.size() && found[0] == std::string_view::npos; ++i) {
        switch (window[i]) {
        case 'r':
            at(i, 0);
            break;
        case 'c':
            at(i, 1);
            break;
        case '<':
            at(i, 2);
            at(i, 3);
            break;
        default:
            break;
        }
    }
    for (std::size_t f : found)
        if (f != std::string_view::npos)
            return f;
    return std::string_view::npos;
}

bool equals_ci(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

/* Text made fit to be read again as HTML: "&" and "<" escaped. */
std::string escape_text(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out.push_back(c);
    }
    return out;
}

/* Elements whose text is no summary of the page: navigation, side bars,
 * headers and footers, code. */
bool skipped_element(std::string_view name)
{
    static constexpr std::string_view kNames[] = {"nav",      "header", "footer", "aside",  "script", "style",
                                                  "noscript", "pre",    "form",   "button", "select", "template"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

/* Class words of blocks that are not the page's own text: tables of
 * contents, navigation, notes and the other admonitions, side bars, the
 * author and version lines, copyright, code. */
bool skipped_class(const Tag &tag)
{
    static constexpr std::string_view kWords[] = {"toc",
                                                  "contents",
                                                  "toctree-wrapper",
                                                  "navheader",
                                                  "navfooter",
                                                  "navigation",
                                                  "nav",
                                                  "navbar",
                                                  "breadcrumb",
                                                  "breadcrumbs",
                                                  "related",
                                                  "sphinxsidebar",
                                                  "sidebar",
                                                  "menu",
                                                  "header",
                                                  "footer",
                                                  "admonition",
                                                  "note",
                                                  "tip",
                                                  "hint",
                                                  "warning",
                                                  "caution",
                                                  "important",
                                                  "danger",
                                                  "attention",
                                                  "error",
                                                  "seealso",
                                                  "topic",
                                                  "versionadded",
                                                  "versionchanged",
                                                  "deprecated",
                                                  "deprecated-removed",
                                                  "availability",
                                                  "field-list",
                                                  "docinfo",
                                                  "author",
                                                  "authorgroup",
                                                  "copyright",
                                                  "legalnotice-title",
                                                  "admonition-title",
                                                  "topic-title",
                                                  "sidebar-title",
                                                  "rubric",
                                                  "title",
                                                  "subtitle",
                                                  "caption",
                                                  "headerlink",
                                                  "highlight",
                                                  "programlisting",
                                                  "screen",
                                                  "synopsis",
                                                  "mw-geshi"};
    const std::string cls = tag.attribute("class");
    std::string_view c = cls;
    std::size_t i = 0;
    while (i < c.size()) {
        while (i < c.size() && std::isspace(static_cast<unsigned char>(c[i])))
            ++i;
        std::size_t w = i;
        while (i < c.size() && !std::isspace(static_cast<unsigned char>(c[i])))
            ++i;
        std::string word(c.substr(w, i - w));
        std::transform(word.begin(), word.end(), word.begin(), lower);
        if (std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords))
            return true;
    }
    return false;
}

/* A paragraph's text that says nothing of the page: a caption of a table
 * of contents or a note, an author line, the source file's line. */
bool caption_text(const std::string &text)
{
    static constexpr std::string_view kCaptions[] = {"contents", "table of contents", "目录",     "目次", "内容",
                                                     "note",     "warning",           "see also", "注意", "提示"};
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    while (!folded.empty() && (folded.back() == ':' || folded.back() == '.'))
        folded.pop_back();
    if (std::find(std::begin(kCaptions), std::end(kCaptions), folded) != std::end(kCaptions))
        return true;
    static constexpr std::string_view kLeads[] = {"author:", "authors:", "source code:", "作者：", "作者:"};
    for (std::string_view lead : kLeads)
        if (folded.compare(0, lead.size(), lead) == 0)
            return true;
    /* two to six capitalised words and initials with no end of a sentence:
     * a name ("A. M. Kuchling", "A.M. Kuchling and Moshe Zadka") */
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    if (!ascii || text.empty() || std::strchr(".!?:", text.back()))
        return false;
    int words = 0;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t w = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i == w)
            break;
        std::string_view word(text.data() + w, i - w);
        if (++words > 6 || !(std::isupper(static_cast<unsigned char>(word[0])) || word == "and" || word == "&"))
            return false;
    }
    return words >= 2;
}

/* Block elements that end an open paragraph when they begin. */
bool ends_paragraph(std::string_view name)
{
    static constexpr std::string_view kNames[] = {"p",   "div", "section", "h1",     "h2",     "h3",    "h4",
                                                  "h5",  "h6",  "ul",      "ol",     "dl",     "table", "blockquote",
                                                  "pre", "nav", "aside",   "header", "footer", "hr"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

/* The first paragraph of `part` (at most kSummaryBytes of the page) that
 * is the page's own text, as the brief: one walk over its tags. Elements
 * that hold no summary are stepped over whole, counting their nested
 * elements of the same name; a paragraph ends at its "</p>" or at the
 * next block. */
std::string first_paragraph(std::string_view part, const std::string &charset)
{
    std::string skip_name; /* the element being stepped over, empty when none */
    int skip_depth = 0;
    std::size_t open = std::string_view::npos; /* text start of the open paragraph */
    Tag tag;
    std::size_t tag_start = 0;
    auto take = [&](std::size_t end) -> std::string {
        std::size_t stop = std::min(end, open + kParagraphBytes);
        std::string text = fragment_text(part.substr(open, stop - open), charset);
        open = std::string_view::npos;
        return text.empty() || caption_text(text) ? std::string() : cut_utf8(std::move(text), kBriefBytes);
    };
    for (std::size_t pos = 0; next_tag(part, pos, tag, &tag_start);) {
        pos = tag.end;
        if (!skip_name.empty()) {
            if (tag.name == skip_name)
                skip_depth += tag.closing ? -1 : (tag.attributes.empty() || tag.attributes.back() != '/') ? 1 : 0;
            if (skip_depth == 0)
                skip_name.clear();
            continue;
        }
        if (open != std::string_view::npos &&
            (tag.name == "p" || (!tag.closing && ends_paragraph(tag.name)) ||
             (tag.closing && (tag.name == "div" || tag.name == "td")))) {
            std::string text = take(tag_start);
            if (!text.empty())
                return text;
        }
        if (tag.closing)
            continue;
        static constexpr std::string_view kVoid[] = {"area", "base",  "br",   "col",    "embed", "hr",
                                                     "img",  "input", "link", "source", "track", "wbr"};
        const bool self_closed = (!tag.attributes.empty() && tag.attributes.back() == '/') ||
            std::find(std::begin(kVoid), std::end(kVoid), tag.name) != std::end(kVoid);
        if (!self_closed && (skipped_element(tag.name) || (tag.name != "p" && skipped_class(tag)))) {
            skip_name = tag.name;
            skip_depth = 1;
            continue;
        }
        if (tag.name == "p" && !skipped_class(tag))
            open = tag.end;
    }
    if (open != std::string_view::npos)
        return take(part.size());
    return std::string();
}

} // namespace

std::string fold_blanks(std::string_view text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

PageSummary summarize_page(std::string_view page)
{
    PageSummary s;
    std::string_view head = page.substr(0, std::min(page.size(), kSummaryBytes));
    std::string charset = qvx::se::declared_charset(head);
    std::size_t body = find_ci(head, "<body");

    /* The page's own description, when its head gives one. */
    std::string_view head_part = head.substr(0, std::min(body, head.size()));
    Tag tag;
    for (std::size_t pos = 0; s.brief.empty() && next_tag(head_part, pos, tag);) {
        pos = tag.end;
        if (tag.name != "meta" || tag.closing || !equals_ci(tag.attribute("name"), "description"))
            continue;
        std::string text = fragment_text(escape_text(tag.attribute("content")), charset);
        if (!text.empty())
            s.brief = cut_utf8(std::move(text), kBriefBytes);
    }

    /* Else the first paragraph of the main part when the page marks one
     * (often after a long side bar), else of the body. */
    std::size_t from = main_part(page);
    if (from == std::string_view::npos)
        from = body;
    if (s.brief.empty() && from != std::string_view::npos)
        s.brief = first_paragraph(page.substr(from, std::min(page.size() - from, kSummaryBytes)), charset);

    /* Title and keywords from the head alone. */
    std::size_t title_end = find_ci(head, "</title");
    std::size_t scan_end = body != std::string_view::npos ? body
        : title_end != std::string_view::npos             ? title_end + 8
                                                          : head.size();
    qvx::se::PageText text = qvx::se::html_text(head.substr(0, std::min(scan_end, head.size())));
    s.title = fold_blanks(text.title);
    s.keywords = std::move(text.keywords);
    return s;
}

namespace {

/* The entries as they are read: by index, so no reference moves when the
 * lists grow. Node 0 is the root. */
struct TocNode {
    std::string text, href;
    std::vector<std::size_t> children;
};

TocEntry entry_of(const std::vector<TocNode> &nodes, std::size_t i)
{
    TocEntry e{nodes[i].text, nodes[i].href, {}};
    e.children.reserve(nodes[i].children.size());
    for (std::size_t c : nodes[i].children)
        e.children.push_back(entry_of(nodes, c)); /* depth is bounded by kMaxDepth */
    return e;
}

} // namespace

std::vector<TocEntry> toc_lists(std::string_view page, std::string_view container_class)
{
    constexpr std::size_t kMaxDepth = 64;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<TocNode> nodes(1);
    Tag tag;
    std::size_t pos = 0;
    while (next_tag(page, pos, tag)) {
        pos = tag.end;
        if (tag.closing || !has_class(tag, container_class))
            continue;
        /* Inside the container: lists nest entries; the container ends with
         * the close of its element. */
        const std::string container = tag.name;
        int container_depth = 1;
        std::vector<std::size_t> owner{0};    /* per open list: the node its items go below */
        std::vector<std::size_t> open{kNone}; /* per open list: its item being read */
        std::size_t link = kNone, link_start = 0, tag_start = 0;
        while (next_tag(page, pos, tag, &tag_start)) {
            pos = tag.end;
            if (tag.name == container && !tag.closing)
                ++container_depth;
            if (tag.name == container && tag.closing && --container_depth == 0)
                break;
            if (tag.name == "ul" || tag.name == "ol") {
                if (!tag.closing) {
                    /* a list inside an item nests below it; too deep, or
                     * not inside an item, it adds to the list around it */
                    std::size_t below = open.back() != kNone && owner.size() < kMaxDepth ? open.back() : owner.back();
                    owner.push_back(below);
                    open.push_back(kNone);
                } else if (owner.size() > 1) {
                    owner.pop_back();
                    open.pop_back();
                }
            } else if (tag.name == "li" && !tag.closing && owner.size() > 1) {
                nodes.push_back({});
                const std::size_t item = nodes.size() - 1;
                nodes[owner.back()].children.push_back(item);
                open.back() = item;
            } else if (tag.name == "a" && !tag.closing && open.back() != kNone && nodes[open.back()].href.empty()) {
                link = open.back();
                nodes[link].href = tag.attribute("href");
                link_start = tag.end;
            } else if (tag.name == "a" && tag.closing && link != kNone) {
                nodes[link].text = fragment_text(page.substr(link_start, tag_start - link_start), "UTF-8");
                link = kNone;
            }
        }
    }
    return entry_of(nodes, 0).children;
}

std::string directory_of(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::optional<std::string> resolve_link(std::string_view base_dir, std::string_view href, std::string *anchor)
{
    std::string h = fold_blanks(href);
    std::string_view v = h;
    std::size_t hash = v.find('#');
    if (anchor)
        *anchor = hash == std::string_view::npos ? std::string() : std::string(v.substr(hash + 1));
    v = v.substr(0, hash);
    std::size_t query = v.find('?');
    v = v.substr(0, query);
    if (v.empty())
        return std::nullopt; /* a link inside the page itself */
    if (v.substr(0, 2) == "//")
        return std::nullopt;
    std::size_t colon = v.find(':');
    if (colon != std::string_view::npos && v.find('/') > colon)
        return std::nullopt; /* a scheme */
    /* percent escapes */
    std::string decoded;
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'  ? c - 'a' + 10
                : c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                        : -1;
        };
        if (v[i] == '%' && i + 2 < v.size() && hex(v[i + 1]) >= 0 && hex(v[i + 2]) >= 0) {
            char c = static_cast<char>(hex(v[i + 1]) * 16 + hex(v[i + 2]));
            if (c == 0)
                return std::nullopt;
            decoded.push_back(c);
            i += 2;
        } else {
            decoded.push_back(v[i]);
        }
    }
    std::string joined = decoded[0] == '/' ? decoded : std::string(base_dir) + "/" + decoded;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= joined.size()) {
        std::size_t e = joined.find('/', i);
        if (e == std::string::npos)
            e = joined.size();
        std::string part = joined.substr(i, e - i);
        i = e + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty())
        return std::nullopt;
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    return out;
}

} // namespace qpk
