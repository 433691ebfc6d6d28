/*
 * The HTML scanner and the charset decoding: what text a page yields.
 */
#include "charset.h"
#include "html_text.h"

#include <gtest/gtest.h>

namespace {

using qvx::se::declared_charset;
using qvx::se::decode_entities;
using qvx::se::html_text;

// Body checks look for a substring, so they hold whatever other text or spacing the scanner puts
// around the expected words.
bool has(const std::string &hay, const std::string &needle) { return hay.find(needle) != std::string::npos; }

// The charset comes back spelled as the page wrote it ("big5", "GBK"). A charset= inside content
// counts only on an http-equiv meta, not on a keywords meta. A byte-order mark overrides any
// declaration, and a truncated or empty page yields "".
TEST(HtmlText, DeclaredCharset)
{
    struct Case {
        const char *page;
        const char *charset;
    } cases[] = {
        {"<meta charset=\"GBK\">", "GBK"},
        {"<META CHARSET=big5>", "big5"},
        {"<meta http-equiv='Content-Type' content='text/html; charset=gb2312'>", "gb2312"},
        {"<meta content=\"text/html;charset=ISO-8859-1\" http-equiv=\"content-type\">", "ISO-8859-1"},
        {"\xEF\xBB\xBF<meta charset=gbk>", "UTF-8"}, /* the byte-order mark wins */
        {"<meta name=keywords content='charset=gbk'>", ""},
        {"<p>no declaration</p>", ""},
        {"<meta charset=", ""},
        {"", ""},
    };
    // Each failure prints the page, so the failing case shows by its input.
    for (const Case &c : cases)
        EXPECT_EQ(c.charset, declared_charset(c.page)) << c.page;
}

TEST(HtmlText, VisibleTextTitleAndKeywords)
{
    // One page holds a trap for each rule: a script whose string holds "</p>", inline tags
    // splitting words, a comment, a doctype, a textarea and a bare "<" followed by a space.
    auto p = html_text("<!DOCTYPE html><html><head><TITLE> A &amp;\n B </TITLE>"
                       "<meta name=\"Keywords\" content=\"one, two;three,, ;\">"
                       "<script type=\"text/javascript\">var s = '</p>';</script>"
                       "<style>p { x: 1 }</style></head>"
                       "<body><p>Hel<b>lo</b> wor<i>ld</i></p><div>x&lt;y&#65;&#x42;</div><!-- gone -->"
                       "<textarea>kept</textarea>1 < 2</body></html>");
    // The title " A &amp;\n B " is trimmed, its newline and spaces collapse to single spaces, and
    // the entity is decoded, giving "A & B".
    EXPECT_EQ("A & B", p.title);
    // "one, two;three,, ;" splits on commas and semicolons, trims each item and drops the empty
    // ones, leaving three keywords.
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), p.keywords);
    // Inline tags add no space, so "Hel<b>lo</b>" joins into "Hello".
    EXPECT_TRUE(has(p.body, "Hello world")) << p.body;
    // &lt; gives "<", decimal &#65; gives "A" and hex &#x42; gives "B", with nothing between them.
    EXPECT_TRUE(has(p.body, "x<yAB")) << p.body;
    // Textarea content stays in the body, unlike script and style.
    EXPECT_TRUE(has(p.body, "kept"));
    // A "<" followed by a space is not taken as a tag.
    EXPECT_TRUE(has(p.body, "1 < 2"));
    // "var s" is absent even though the script contains "</p>", so the script is skipped up to its
    // own end tag.
    for (const char *gone : {"var s", "x: 1", "gone", "DOCTYPE"})
        EXPECT_FALSE(has(p.body, gone)) << gone;
}

TEST(HtmlText, CharsetsAreDecoded)
{
    // The page is a std::string so the UTF-16 case can carry NUL bytes with its length given
    // explicitly.
    struct Case {
        std::string page;
        const char *expected;
    } cases[] = {
        {"<meta charset=gbk><p>\xB1\xE0\xB3\xCC</p>", "编程"},
        {"<meta charset=gb2312><p>\xB1\xE0\xB3\xCC</p>", "编程"},
        {"<meta charset=GB18030><p>\xB1\xE0\xB3\xCC</p>", "编程"},
        {"<meta charset=big5><p>\xA4\xA4\xC2\x5F</p>", "中斷"},
        {"<meta charset=iso-8859-1><p>caf\xE9</p>", "café"},
        {"<meta charset=utf-8><p>caf\xC3\xA9</p>", "café"},
        /* no declaration, not UTF-8: the detector tells GBK from Latin-1 */
        {"<p>\xB4\xAE\xBF\xDA\xCD\xA8\xD0\xC5\xB5\xC4\xCB\xF7\xD2\xFD\xCB\xB5\xC3\xF7</p>", "串口通信的索引说明"},
        {"<p>Gr\xF6\xDF"
         "e M\xFCller</p>",
         "Größe Müller"},
        {"<html><body><p>Na\xEFve caf\xE9 cr\xE8me br\xFBl\xE9"
         "e</p></body></html>",
         "Naïve café crème brûlée"},
        /* a <meta> naming UTF-16 on a page that is not: read as UTF-8 */
        {"<meta charset=\"utf-16\"><p>plain caf\xC3\xA9</p>", "plain café"},
        {"<meta http-equiv=Content-Type content=\"text/html; charset=UTF-16LE\"><p>plain</p>", "plain"},
        /* only a byte-order mark selects UTF-16 */
        {std::string("\xFF\xFE<\0p\0>\0h\0i\0", 12), "hi"},
        {"<p>caf\xC3\xA9</p>", "café"}, /* no declaration, valid UTF-8 */
        {"<meta charset=no-such-charset><p>caf\xC3\xA9</p>", "café"},
        {"\xEF\xBB\xBF<p>caf\xC3\xA9</p>", "café"},
    };
    // html_text runs a second time only to build the failure message, which gtest streams only
    // when the check fails.
    for (const Case &c : cases)
        EXPECT_TRUE(has(html_text(c.page).body, c.expected)) << c.page << " -> " << html_text(c.page).body;
}

/* Every named reference of HTML, with and without ";" where HTML allows it. */
TEST(HtmlText, NamedReferences)
{
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"&hellip;&mdash;&nbsp;x", "\u2026\u2014 x"},
        {"&CounterClockwiseContourIntegral;", "\u2233"}, /* the longest name */
        {"&NotEqualTilde;", "\u2242\u0338"},             /* two code points */
        {"&Afr;&zwnj;&bigstar;", "\U0001D504\u200C\u2605"},
        {"&AMP; &amp &copy2024 &notit;", "& & \u00A92024 \u00ACit;"}, /* legacy names without ";" */
        {"&hellip &nosuchname; &ampx; & ;", "&hellip &nosuchname; &x; & ;"},
        {"&#65;&#x42;&#67", "AB&#67"},
    };
    // decode_entities works on plain text. A legacy name such as "amp" or "not" decodes without
    // ";" and the rest stays literal ("&notit;" gives "¬it;"). A non-legacy name ("&hellip") and a
    // numeric reference without ";" ("&#67") are left as written.
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, decode_entities(c.text)) << c.text;
}

TEST(HtmlText, BadInputGivesValidUtf8AndNeverOverruns)
{
    // Each page breaks off mid-construct or holds bytes that are not valid in its declared
    // charset.
    const std::string pages[] = {
        "<meta charset=utf-8><p>bad \xFF\xFE bytes \xE4\xB8</p>",
        "<meta charset=gbk><p>\xB1</p>",
        "<html><title>never closed",
        "<p attr=\"never closed",
        "<!-- never closed",
        "<script>never closed",
        "<",
        "<<<>>>&&&;;;&#;&#x;&#99999999999;&#0;&",
        "</",
        "<!",
        std::string("\0\0<p>\0</p>", 10),
        "",
        "\xF6\xA7\x97\xA5", /* lead byte beyond U+10FFFF, which iconv's UTF-8 passes on */
    };
    for (const std::string &page : pages) {
        auto p = html_text(page);
        EXPECT_TRUE(qvx::se::is_valid_utf8(p.body)) << page;
        EXPECT_TRUE(qvx::se::is_valid_utf8(p.title)) << page;
    }
    // An unclosed title takes the text up to the end of the input.
    EXPECT_EQ("never closed", html_text("<html><title>never closed").title);
}

TEST(HtmlText, RandomMarkupNeverBreaksTheScanner)
{
    const char *pieces[] = {"<",        ">",        "</",
                            "<!--",     "-->",      "<script>",
                            "</script", "<title>",  "</title>",
                            "<meta ",   "charset=", "gbk",
                            "utf-8",    "big5",     "name=keywords content=",
                            "\"",       "'",        "&",
                            "&#x",      ";",        "&amp",
                            "a",        " ",        "\xB1\xE0",
                            "\xFF",     "\xE4\xB8", "\xEF\xBB\xBF",
                            "=",        "/"};
    // A fixed seed with rand_r builds the same 3000 pages on every run, so a failure repeats, and
    // the global rand state is not touched.
    unsigned seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string page;
        // From 0 to 39 pieces, so empty pages are among the cases.
        int n = static_cast<int>(rand_r(&seed) % 40);
        for (int i = 0; i < n; ++i)
            page += pieces[static_cast<std::size_t>(rand_r(&seed)) % (sizeof pieces / sizeof *pieces)];
        auto p = html_text(page);
        // ASSERT stops the test at the first bad page, so one page is reported rather than
        // thousands.
        ASSERT_TRUE(qvx::se::is_valid_utf8(p.body)) << page;
        ASSERT_TRUE(qvx::se::is_valid_utf8(p.title)) << page;
        for (const std::string &k : p.keywords)
            ASSERT_TRUE(qvx::se::is_valid_utf8(k)) << page;
    }
}

TEST(HtmlText, LargePage)
{
    std::string page = "<meta charset=utf-8><title>Big</title>";
    // Each paragraph is 23 bytes, so the page is about 4.6 MB. i % 10 cycles through the digits,
    // so "para9" is present.
    for (int i = 0; i < 200000; ++i)
        page += "<p>para" + std::to_string(i % 10) + " &amp; text</p>";
    auto p = html_text(page);
    EXPECT_EQ("Big", p.title);
    EXPECT_TRUE(has(p.body, "para9 & text"));
}

} // namespace
