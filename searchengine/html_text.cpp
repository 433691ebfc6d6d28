/*
 * A small HTML scanner: it does not build a tree, it walks the bytes once.
 * Markup is found by ASCII bytes only, so it works on UTF-8 text after
 * decoding. Anything unbalanced (an open comment, an unclosed tag or quote)
 * runs to the end of the page and is dropped, never read past.
 */
#include "html_text.h"

#include "charset.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qvx::se {

namespace {

// Lowers ASCII only; bytes of UTF-8 sequences are above 0x7F and pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
using qvx::platform::append_utf8;
using qvx::platform::trim;
bool is_space(char c) { return qvx::platform::is_ascii_space(c); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Tag and attribute names run over these characters, so a prefixed name such as xml:lang stays one
// name.
bool is_name_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':'; }

std::string lower_copy(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = lower(c);
    return out;
}

/* Position of `needle` (lower case) in `hay` from `from`, ignoring ASCII
 * case; npos when absent. */
std::size_t find_nocase(std::string_view hay, std::string_view needle, std::size_t from)
{
    // Only hay is folded, so needle must already be lower case; an empty needle or a needle longer
    // than hay gives npos.
    if (needle.empty() || hay.size() < needle.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (lower(hay[i]) != needle[0])
            continue;
        std::size_t k = 1;
        while (k < needle.size() && lower(hay[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

/* Folds runs of white space to one blank and trims. */
std::string fold_space(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    // gap holds a pending blank that is written only before the next non-space character and never
    // at the start. So "  a \n b " becomes "a b".
    bool gap = false;
    for (char c : s) {
        if (is_space(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty())
            out.push_back(' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

struct NamedEntity {
    const char *name;            /* without the ";" */
    unsigned long first, second; /* second is 0 for one code point */
    bool legacy;                 /* also recognised without the ";" */
};

/* Every named character reference of HTML, sorted by name. */
constexpr NamedEntity kEntities[] = {
#include "html_entities.inc"
};
// Limits of the name search in decode_entities: up to 33 letters and digits are gathered, and
// legacy names are tried from at most 6 characters down to 2.
constexpr std::size_t kLongestName = 32;
constexpr std::size_t kLongestLegacyName = 6;

const NamedEntity *find_entity(std::string_view name)
{
    const NamedEntity *end = std::end(kEntities);
    // Binary search compares names as strings, so kEntities must be sorted in that same byte order
    // or lookups miss.
    const NamedEntity *it = std::lower_bound(std::begin(kEntities), end, name,
                                             [](const NamedEntity &e, std::string_view n) { return e.name < n; });
    return it != end && name == it->name ? it : nullptr;
}

void append_entity(std::string &out, const NamedEntity &e)
{
    append_utf8(out, e.first == 0xA0 ? ' ' : e.first); /* a no-break space still parts words */
    if (e.second)
        append_utf8(out, e.second);
}

/* Names of elements that do not break words (inline text markup). */
bool is_inline(std::string_view tag)
{
    // These elements add no blank, so "<b>Ex</b>ample" stays one word in the body; every other tag
    // inserts a blank.
    static constexpr std::array<std::string_view, 27> names = {
        "a", "abbr", "b",    "bdi",   "bdo",  "big",    "cite",   "code", "dfn", "em", "font", "i",   "kbd", "mark",
        "q", "s",    "samp", "small", "span", "strike", "strong", "sub",  "sup", "tt", "u",    "var", "wbr"};
    return std::find(names.begin(), names.end(), tag) != names.end();
}

/* One tag: its lower-case name, whether it closes, and its attributes. */
struct Tag {
    std::string name;
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes; /* names lower case */
    std::size_t end = 0;                                         /* index after '>' */

    std::string attribute(std::string_view key) const
    {
        for (const auto &[k, v] : attributes)
            if (k == key)
                return v;
        return {};
    }
};

/* Parses the tag whose '<' is at `at`; the name starts at at+1 (or at+2 for
 * a closing tag). Unterminated tags end at the end of the text. */
Tag parse_tag(std::string_view s, std::size_t at)
{
    Tag tag;
    // Every loop checks i < s.size(), so parsing never reads past s, even for a tag cut off by the
    // end.
    std::size_t i = at + 1;
    if (i < s.size() && s[i] == '/') {
        tag.closing = true;
        ++i;
    }
    std::size_t start = i;
    while (i < s.size() && is_name_char(s[i]))
        ++i;
    tag.name = lower_copy(s.substr(start, i - start));
    while (i < s.size() && s[i] != '>') {
        // Blanks and slashes between attributes are skipped, so "<br/>" and "<img / src=x>" both
        // parse.
        if (is_space(s[i]) || s[i] == '/') {
            ++i;
            continue;
        }
        std::size_t ks = i;
        while (i < s.size() && !is_space(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/')
            ++i;
        std::string key = lower_copy(s.substr(ks, i - ks));
        // A byte that cannot start a key is dropped. In "<a =x>", the '=' is skipped and x is then
        // read as a key with an empty value.
        if (i == ks) { /* a stray character */
            ++i;
            continue;
        }
        while (i < s.size() && is_space(s[i]))
            ++i;
        std::string value;
        if (i < s.size() && s[i] == '=') {
            ++i;
            while (i < s.size() && is_space(s[i]))
                ++i;
            // A quoted value runs to the matching quote and may hold '>' and blanks; an unclosed
            // quote takes the rest of the text.
            if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
                char q = s[i++];
                std::size_t vs = i;
                while (i < s.size() && s[i] != q)
                    ++i;
                value = s.substr(vs, i - vs);
                if (i < s.size())
                    ++i;
            } else {
                // An unquoted value ends only at a blank or '>', so "href=a/b" keeps a/b.
                std::size_t vs = i;
                while (i < s.size() && !is_space(s[i]) && s[i] != '>')
                    ++i;
                value = s.substr(vs, i - vs);
            }
        }
        tag.attributes.emplace_back(std::move(key), std::move(value));
    }
    tag.end = i < s.size() ? i + 1 : s.size();
    return tag;
}

std::string charset_of_meta(const Tag &tag)
{
    // A charset attribute wins. Otherwise only http-equiv Content-Type (any case) with "charset"
    // inside content counts.
    std::string cs = tag.attribute("charset");
    if (!cs.empty())
        return std::string(trim(cs));
    if (lower_copy(tag.attribute("http-equiv")) != "content-type")
        return {};
    std::string content = tag.attribute("content");
    std::size_t p = find_nocase(content, "charset", 0);
    if (p == std::string::npos)
        return {};
    // Skips the 7 letters of "charset", then blanks and '='. For example, content "text/html;
    // charset = ISO-8859-1" gives ISO-8859-1.
    p += 7;
    while (p < content.size() && (is_space(content[p]) || content[p] == '='))
        ++p;
    std::size_t e = p;
    while (e < content.size() && (is_name_char(content[e]) || content[e] == '.'))
        ++e;
    return content.substr(p, e - p);
}

void split_keywords(std::string_view list, std::vector<std::string> &out)
{
    for (std::string_view raw : qvx::platform::split_runs(list, ",;")) {
        // Pieces that are empty after folding are dropped.
        std::string piece = fold_space(raw);
        if (!piece.empty())
            out.push_back(std::move(piece));
    }
}

} // namespace

std::string decode_entities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '&') {
            out.push_back(c);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '#') {
            // The ';' must lie within 12 bytes after the '&'; otherwise the '&' is kept as text.
            std::size_t semi = text.substr(0, std::min(text.size(), i + 13)).find(';', i + 1);
            if (semi == std::string_view::npos) {
                out.push_back(c);
                continue;
            }
            std::string_view ref = text.substr(i + 1, semi - i - 1);
            unsigned long cp = 0;
            // ref still starts with '#', so ref[1] is the x of "&#x41;".
            bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            std::size_t k = hex ? 2 : 1;
            bool any = false;
            for (; k < ref.size(); ++k) {
                char d = ref[k];
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && lower(d) >= 'a' && lower(d) <= 'f')
                    v = lower(d) - 'a' + 10;
                else
                    break;
                any = true;
                // The clamp keeps cp from overflowing however many digits follow. For example,
                // "&#x41;" gives 0x41, an 'A'.
                cp = std::min<unsigned long>(cp * (hex ? 16 : 10) + static_cast<unsigned long>(v), 0x110000);
            }
            // No digits, or a stray character before the ';' as in "&#12a;", leaves the '&'
            // literal and copies the rest as plain text.
            if (!any || k != ref.size()) {
                out.push_back(c);
                continue;
            }
            // "&#0;" becomes U+FFFD.
            append_utf8(out, cp == 0 ? 0xFFFD : static_cast<char32_t>(cp)); /* cp <= 0x110000 */
            i = semi;
            continue;
        }
        /* a name: the longest one followed by ";", else the longest legacy
         * name that starts the letters ("&copy2024" is "\u00A92024") */
        std::size_t n = 0;
        // Stops at 33, one past kLongestName, so an overlong run never matches an entity.
        while (i + 1 + n < text.size() && n <= kLongestName &&
               (is_alpha(text[i + 1 + n]) || (text[i + 1 + n] >= '0' && text[i + 1 + n] <= '9')))
            ++n;
        std::string_view name = text.substr(i + 1, n);
        if (i + 1 + n < text.size() && text[i + 1 + n] == ';') {
            if (const NamedEntity *e = find_entity(name)) {
                append_entity(out, *e);
                i += n + 1;
                continue;
            }
        }
        const NamedEntity *legacy = nullptr;
        // The longest candidate is tried first, and only entities flagged legacy count here.
        for (std::size_t len = std::min(n, kLongestLegacyName); len >= 2 && !legacy; --len) {
            const NamedEntity *e = find_entity(name.substr(0, len));
            if (e && e->legacy)
                legacy = e;
        }
        if (!legacy) {
            out.push_back(c);
            continue;
        }
        append_entity(out, *legacy);
        // i lands on the last letter of the legacy name and the loop's ++i steps past it, so the
        // characters after the name stay text.
        i += std::strlen(legacy->name);
    }
    return out;
}

std::string declared_charset(std::string_view page)
{
    // A byte-order mark wins over any meta declaration.
    if (page.size() >= 3 && page.substr(0, 3) == "\xEF\xBB\xBF")
        return "UTF-8";
    if (page.size() >= 2 && page.substr(0, 2) == "\xFF\xFE")
        return "UTF-16LE";
    if (page.size() >= 2 && page.substr(0, 2) == "\xFE\xFF")
        return "UTF-16BE";
    // Only the first 16 KiB are searched, and parse_tag works on head, so a tag cut at that limit
    // ends there.
    std::string_view head = page.substr(0, std::min<std::size_t>(page.size(), 16384));
    for (std::size_t at = find_nocase(head, "<meta", 0); at != std::string_view::npos;
         at = find_nocase(head, "<meta", at + 5)) {
        // The first meta tag that yields a non-empty charset decides.
        std::string cs = charset_of_meta(parse_tag(head, at));
        if (cs.empty())
            continue;
        /* A page whose markup can be read as ASCII is no UTF-16 text,
         * whatever it says: browsers read such a label as UTF-8. */
        if (lower_copy(cs).rfind("utf-16", 0) == 0)
            return "UTF-8";
        return cs;
    }
    return {};
}

PageText html_text(std::string_view page)
{
    std::string charset = declared_charset(page);
    std::string_view bytes = page;
    // Only the UTF-8 mark is stripped; to_utf8 gets the UTF-16 labels with their marks in place.
    if (charset == "UTF-8" && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::string text = to_utf8(bytes, charset);
    std::string_view s = text;

    PageText out;
    std::string body;
    body.reserve(s.size() / 2);
    // run marks text not yet copied. flush decodes entities in s[run, end) and appends the result,
    // so markup is dropped by moving run past it.
    std::size_t run = 0; /* start of the current text run */
    auto flush = [&](std::size_t end) {
        if (end > run)
            body += decode_entities(s.substr(run, end - run));
    };

    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t lt = s.find('<', i);
        // With no further '<', or a '<' as the last byte, the rest of the text is flushed after
        // the loop.
        if (lt == std::string_view::npos || lt + 1 >= s.size())
            break;
        char next = s[lt + 1];
        if (s.compare(lt, 4, "<!--") == 0) {
            flush(lt);
            std::size_t e = s.find("-->", lt + 4);
            // An unclosed comment swallows the rest of the page.
            i = run = (e == std::string_view::npos) ? s.size() : e + 3;
            body.push_back(' ');
            continue;
        }
        if (next == '!' || next == '?') {
            flush(lt);
            std::size_t e = s.find('>', lt + 2);
            i = run = (e == std::string_view::npos) ? s.size() : e + 1;
            body.push_back(' ');
            continue;
        }
        // A '<' followed by neither a letter nor a slash and a letter stays text, as in "a < b";
        // run is left alone, so it is flushed with the text around it.
        if (!is_alpha(next) && !(next == '/' && lt + 2 < s.size() && is_alpha(s[lt + 2]))) {
            i = lt + 1; /* a literal '<' */
            continue;
        }
        flush(lt);
        Tag tag = parse_tag(s, lt);
        i = run = tag.end;
        if (!is_inline(tag.name))
            body.push_back(' ');
        if (tag.closing)
            continue;
        // The content of these elements is raw: it is skipped to the closer, found case-blind, so
        // a '<' inside a script starts no tag.
        if (tag.name == "script" || tag.name == "style" || tag.name == "title" || tag.name == "textarea" ||
            tag.name == "template") {
            std::string closer = "</" + tag.name;
            std::size_t e = find_nocase(s, closer, i);
            std::size_t content_end = (e == std::string_view::npos) ? s.size() : e;
            // Only the first title is kept. Title text stays out of the body, while textarea text
            // goes in.
            if (tag.name == "title" && out.title.empty())
                out.title = fold_space(decode_entities(s.substr(i, content_end - i)));
            if (tag.name == "textarea")
                body += decode_entities(s.substr(i, content_end - i));
            if (e == std::string_view::npos) {
                i = run = s.size();
            } else {
                // Scanning resumes after the '>' of the closer; a closer with no '>' ends the
                // scan.
                std::size_t gt = s.find('>', e);
                i = run = (gt == std::string_view::npos) ? s.size() : gt + 1;
            }
            continue;
        }
        // Entities in the content are decoded before splitting, so an encoded comma also separates
        // keywords.
        if (tag.name == "meta" && lower_copy(trim(tag.attribute("name"))) == "keywords")
            split_keywords(decode_entities(tag.attribute("content")), out.keywords);
    }
    // Flushes the text after the last tag.
    if (run < s.size())
        flush(s.size());
    out.body = std::move(body);
    return out;
}

} // namespace qvx::se
