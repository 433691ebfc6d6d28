/* The "qvfs:" URL operations: splitting, temporary names, MIME types,
 * combining and the parse actions of the handler. */
#include "internet_protocol.h"
#include "qvfs_url.h"
#include "url_protocol.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qvx::com;
using namespace qvx::linkbridge;

TEST(SplitQvfsUrl, Table)
{
    struct Case {
        const char *url;
        bool served;
        const char *package;
        const char *path;
    } cases[] = {
        {"qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm", true, "vx.qpk", "/Orkan-VX/Orkan-VX_um/index.htm"},
        {"qvfs:C:\\Program Files\\X\\vx.qpk:/a.htm", true, "C:\\Program Files\\X\\vx.qpk", "/a.htm"},
        {"qvfs:/home/u/docs/vx.qpk:/a/b.htm", true, "/home/u/docs/vx.qpk", "/a/b.htm"},
        {"qvfs:abc", true, "abc", "abc"}, /* one colon: both parts */
        {"qvfs:vx.qpk:/a/b.htm#part", true, "vx.qpk", "/a/b.htm#part"},
        {"qvfs:vx.qpk:/a/b.htm?x=1", true, "vx.qpk", "/a/b.htm?x=1"},
        /* escapes are decoded to UTF-8 bytes after the split */
        {"qvfs:vx.qpk:/Qbench/Qbench%E6%95%99%E7%A8%8B.pdf", true, "vx.qpk", "/Qbench/Qbench教程.pdf"},
        {"qvfs:my%20docs.qpk:/a%20b.htm", true, "my docs.qpk", "/a b.htm"},
        {"qvfs:vx.qpk%3A/x:/a.htm", true, "vx.qpk:/x", "/a.htm"}, /* an escaped colon is no separator */
        /* a colon inside the in-package path, plain or escaped: the package
         * part ends at the first ".qpk:" */
        {"qvfs:x.qpk:/a%3Ab.html", true, "x.qpk", "/a:b.html"},
        {"qvfs:x.qpk:/a:b.html", true, "x.qpk", "/a:b.html"},
        {"qvfs:/abs/dir/x.qpk:/a:b.html", true, "/abs/dir/x.qpk", "/a:b.html"},
        {"qvfs:/abs/dir/X.QPK:/d:e/a%3Ab:c.html", true, "/abs/dir/X.QPK", "/d:e/a:b:c.html"},
        {"qvfs:C:\\docs\\x.qpk:/a:b.htm", true, "C:\\docs\\x.qpk", "/a:b.htm"},
        {"qvfs:x.qpk::/a.htm", true, "x.qpk", ":/a.htm"}, /* the colon after ".qpk" ends the package */
        {"qvfs:/d/x.qpk.d/y.qpk:/a:b.htm", true, "/d/x.qpk.d/y.qpk", "/a:b.htm"},
        {"qvfs:docs:/a.htm", true, "docs", "/a.htm"}, /* no ".qpk:": first and last colon */
        {"qvfs:vx.qpk:/100%25.htm", true, "vx.qpk", "/100%.htm"},
        {"qvfs:vx.qpk:/bad%zz%0.htm", true, "vx.qpk", "/bad%zz%0.htm"}, /* malformed escapes stay */
        {"qvfs:vx.qpk:/nul%00.htm", true, "vx.qpk", "/nul%00.htm"},     /* no NUL inside a name */
        {"qvfs:vx.qpk:", false, "", ""},
        {"qvfs::/a.htm", false, "", ""},
        {"qvfs:", false, "", ""},
        {"novfs", false, "", ""},
        {"", false, "", ""},
        {"qvfs:vx.qpk:/a:", false, "", ""},
        {"qvfs:vx.qpk:/a%3A", true, "vx.qpk", "/a:"}, /* an escaped colon may end it */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        auto parts = split_qvfs_url(c.url);
        ASSERT_EQ(parts.has_value(), c.served);
        if (c.served) {
            EXPECT_EQ(parts->package, c.package);
            EXPECT_EQ(parts->path, c.path);
        }
    }
}

TEST(TempCopyName, Table)
{
    struct Case {
        const char *path;
        const char *name;
    } cases[] = {
        {"/abc/x.htm", "qvfs_tempB9A20F30x.htm"},
        {"/x.htm", "qvfs_temp000005D2x.htm"},
        {"x.htm", "qvfs_temp"},
        {"", "qvfs_temp"},
        {"\\x.htm", "qvfs_temp000005FFx.htm"}, /* "\" separates as well: 37*38+92+37 */
        {"/abc/", "qvfs_tempB9A20F30"},        /* nothing after the last separator */
        {"/a\\b/c.htm", nullptr},              /* checked below: last of either kind */
    };
    for (const auto &c : cases) {
        if (!c.name)
            continue;
        SCOPED_TRACE(c.path);
        EXPECT_EQ(temp_copy_name(c.path), c.name);
    }
    EXPECT_EQ(temp_copy_name("/a\\b/c.htm").substr(17), "c.htm");
    /* Bytes above 0x7F count as negative. */
    uint32_t h = 37;
    for (signed char b : std::string("/\xE6\x95\x99/"))
        h = h * 38u + static_cast<uint32_t>(static_cast<int32_t>(b)) + 37u;
    EXPECT_EQ(temp_copy_checksum("/\xE6\x95\x99/"), h);
    uint32_t unsigned_reading = 37;
    for (unsigned char b : std::string("/\xE6\x95\x99/"))
        unsigned_reading = unsigned_reading * 38u + b + 37u;
    EXPECT_NE(temp_copy_checksum("/\xE6\x95\x99/"), unsigned_reading);
    /* The package does not enter the name; its folder tells packages apart. */
    EXPECT_EQ(temp_copy_name(split_qvfs_url("qvfs:a.qpk:/d/p.htm")->path),
              temp_copy_name(split_qvfs_url("qvfs:b.qpk:/d/p.htm")->path));
    EXPECT_NE(temp_copy_folder("/x/a.qpk"), temp_copy_folder("/x/b.qpk"));
    EXPECT_EQ(temp_copy_folder("/x/a.qpk").rfind("qvfs_temp_", 0), 0u);
}

/* File names are at most 255 bytes: a copy's name that would pass that
 * keeps its start in whole characters, a hash of the name and the
 * extension. */
TEST(TempCopyName, LongNamesAreShortened)
{
    const std::string prefix = temp_copy_name("/d/x").substr(0, 17); /* "qvfs_temp" + 8 digits */
    const std::string fits(255 - 17, 'x');
    EXPECT_EQ(temp_copy_name("/d/" + fits), prefix + fits);

    std::string stem;
    for (int i = 0; i < 83; ++i)
        stem += "说"; /* 249 bytes */
    struct Case {
        std::string file;
        const char *extension;
    } cases[] = {
        {stem + ".htm", ".htm"},
        {fits + "y.css", ".css"},
        {stem, ""},                              /* no extension */
        {stem + "." + std::string(40, 'e'), ""}, /* no real one */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.size());
        const std::string name = temp_copy_name("/d/" + c.file);
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.rfind(prefix, 0), 0u);
        const std::size_t tilde = name.rfind('~');
        ASSERT_NE(tilde, std::string::npos);
        EXPECT_EQ(name.substr(tilde + 17), c.extension);
        const std::string kept = name.substr(17, tilde - 17);
        EXPECT_EQ(c.file.compare(0, kept.size(), kept), 0) << "the start of the name is kept";
        if (c.file[0] != 'x') {
            EXPECT_EQ(kept.size() % 3, 0u) << "cut inside a character";
        }
    }
    /* two long names that differ only at their end get two copies */
    EXPECT_NE(temp_copy_name("/d/" + stem + "a.htm"), temp_copy_name("/d/" + stem + "b.htm"));
}

TEST(MimeTypeFor, Table)
{
    struct Case {
        const char *path;
        const char *type; /* null: none */
    } cases[] = {
        {"/Doc/Guide.PDF", "application/pgx"},
        {"/Qbench/Qbench教程.pdf", "application/pgx"},
        {"/a.Pdf", "application/pgx"},
        {"x.pdf", "application/pgx"},
        {".pdf", nullptr},
        {"/a.pdfx", nullptr},
        {"/a.htm", nullptr},
        {"/a.pdf#p=2", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        auto type = mime_type_for(c.path);
        ASSERT_EQ(type.has_value(), c.type != nullptr);
        if (c.type) {
            EXPECT_EQ(*type, c.type);
        }
    }
}

/* One rule for "is this a page document?" with the letter case ignored (the
 * handler, the indexer, the search window) or exact (the topic window's
 * refusal): the last extension counts, wherever else ".pdf" stands. */
TEST(IsPageDocument, Table)
{
    struct Case {
        const char *path;
        bool ignored; /* ExtensionCase::ignored */
        bool exact;   /* ExtensionCase::exact */
    } cases[] = {
        {"/Doc/Guide.pdf", true, true},
        {"/Doc/Guide.PDF", true, false},
        {"/a.Pdf", true, false},
        {"qvfs:p.qpk:/a.pdf.d/b.pdf", true, true},
        {"qvfs:p.qpk:/a.pdf.d/b.htm", false, false},
        {"qvfs:p.qpk:/x.pdf#p=2", false, false},
        {"/a.pdfx", false, false},
        {".pdf", false, false},
        {"pdf", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_page_document(c.path), c.ignored);
        EXPECT_EQ(is_page_document(c.path, ExtensionCase::exact), c.exact);
    }
}

TEST(CombineQvfsUrl, Table)
{
    struct Case {
        const char *base;
        const char *relative;
        const char *result; /* null: no result */
    } cases[] = {
        {"qvfs:vx.qpk:/A/B/c.htm", "d/e.htm", "qvfs:vx.qpk:/A/B/d/e.htm"},
        {"qvfs:vx.qpk:/A/B/c.htm", "../x.htm", "qvfs:vx.qpk:/A/B/../x.htm"},
        {"qvfs:vx.qpk:/A/B/c.htm", "/img/p.gif", "qvfs:vx.qpk:/A/B//img/p.gif"},
        {"qvfs:vx.qpk:/A/", "b.htm", "qvfs:vx.qpk:/b.htm"},
        {"qvfs:vx.qpk://A//B/c.htm", "d.htm", "qvfs:vx.qpk:/A/B/d.htm"},
        {"qvfs:vx.qpk:/A/B/c.htm", "mailto:x", "mailto:x"},
        {"qvfs:vx.qpk:/A/B/c.htm", "a.htm?x=1:2", "a.htm?x=1:2"},
        {"qvfs:vx.qpk:/A/B/c.htm", "qvfs:other.qpk:/z.htm", "qvfs:other.qpk:/z.htm"},
        {"qvfs:vx.qpk:/A/B/c.htm", "", "qvfs:vx.qpk:/A/B/"},
        {"", "a.htm", nullptr},
        {"///", "a.htm", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
        auto combined = combine_qvfs_url(c.base, c.relative);
        ASSERT_EQ(combined.has_value(), c.result != nullptr);
        if (c.result) {
            EXPECT_EQ(*combined, c.result);
        }
    }
}

/* The same operations through the handler's interface, with the caller's
 * buffer: lengths, and nothing written past the buffer. */
class ProtocolInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CVXUrlProtocol::create(nullptr, IID_IInternetProtocolInfo, info.put()), S_OK); }
    ComPtr<IInternetProtocolInfo> info;
};

TEST_F(ProtocolInfoTest, ParseUrlActions)
{
    struct Case {
        PARSEACTION action;
        const char *url;
        HRESULT hr;
        const char *text; /* null: nothing written */
        DWORD length;
    } cases[] = {
        {PARSE_ROOTDOCUMENT, "qvfs:vx.qpk:/a/b.htm", S_OK, "qvfs:/", 6},
        {PARSE_ROOTDOCUMENT, "qvfs:C:\\x\\y.qpk:/z.htm", S_OK, "qvfs:/", 6},
        {PARSE_CANONICALIZE, "qvfs:vx.qpk:/a%20b/%E6%95%99.htm", S_OK, "qvfs:vx.qpk:/a b/教.htm", 24},
        {PARSE_CANONICALIZE, "qvfs:vx.qpk:/plain.htm", S_OK, "qvfs:vx.qpk:/plain.htm", 22},
        {PARSE_ENCODE, "qvfs:vx.qpk:/a.htm", S_FALSE, nullptr, 0},
        {PARSE_DECODE, "qvfs:vx.qpk:/a.htm", S_FALSE, nullptr, 0},
        {static_cast<PARSEACTION>(2), "qvfs:vx.qpk:/a.htm", INET_E_DEFAULT_ACTION, nullptr, 0},
        {static_cast<PARSEACTION>(19), "qvfs:vx.qpk:/a.htm", INET_E_DEFAULT_ACTION, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " action " + std::to_string(c.action));
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        DWORD length = 0;
        EXPECT_EQ(info->ParseUrl(c.url, c.action, 0, buffer, sizeof buffer, &length, 0), c.hr);
        if (c.text) {
            EXPECT_STREQ(buffer, c.text);
            EXPECT_EQ(length, c.length);
        } else {
            EXPECT_EQ(buffer[0], '#');
        }
    }
}

TEST_F(ProtocolInfoTest, ResultsThatDoNotFitAreNotWritten)
{
    struct Case {
        PARSEACTION action;
        DWORD needed; /* bytes with the terminator */
    } actions[] = {
        {PARSE_CANONICALIZE, 21}, /* "qvfs:vx.qpk:/a/b.htm" */
        {PARSE_ROOTDOCUMENT, 7},  /* "qvfs:/" */
    };
    for (const auto &a : actions) {
        for (DWORD capacity : {0u, 1u, a.needed - 1, a.needed}) {
            SCOPED_TRACE("action " + std::to_string(a.action) + " capacity " + std::to_string(capacity));
            char buffer[32];
            std::memset(buffer, '#', sizeof buffer);
            DWORD length = 0;
            HRESULT hr = info->ParseUrl("qvfs:vx.qpk:/a/b.htm", a.action, 0, buffer, capacity, &length, 0);
            if (capacity >= a.needed) {
                EXPECT_EQ(hr, S_OK);
                EXPECT_EQ(std::strlen(buffer) + 1, a.needed);
                EXPECT_EQ(buffer[a.needed], '#');
                continue;
            }
            EXPECT_EQ(hr, E_INSUFFICIENT_BUFFER);
            EXPECT_EQ(length, a.needed);
            /* at most an empty text, never an unterminated one */
            if (capacity > 0) {
                EXPECT_EQ(buffer[0], '\0');
            }
            for (std::size_t i = capacity > 0 ? 1 : 0; i < sizeof buffer; ++i)
                ASSERT_EQ(buffer[i], '#') << "byte " << i << " written";
        }
    }
}

TEST_F(ProtocolInfoTest, CombineUrlLengthsAndFailures)
{
    char buffer[64];
    DWORD length = 0;
    ASSERT_EQ(info->CombineUrl("qvfs:vx.qpk:/A/B/c.htm", "d.htm", 0, buffer, sizeof buffer, &length, 0), S_OK);
    EXPECT_STREQ(buffer, "qvfs:vx.qpk:/A/B/d.htm");
    EXPECT_EQ(length, std::strlen(buffer) + 1);

    ASSERT_EQ(info->CombineUrl("qvfs:a:/b", "mailto:x", 0, buffer, sizeof buffer, &length, 0), S_OK);
    EXPECT_STREQ(buffer, "mailto:x");
    EXPECT_EQ(length, 9u);

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(info->CombineUrl("qvfs:vx.qpk:/A/B/c.htm", "d.htm", 0, buffer, 10, &length, 0), E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 23u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(info->CombineUrl("", "d.htm", 0, buffer, sizeof buffer, &length, 0), E_FAIL);
    EXPECT_EQ(buffer[0], '\0');

    EXPECT_EQ(info->CompareUrl("qvfs:a:/b", "qvfs:a:/b", 0), E_NOTIMPL);
    EXPECT_EQ(info->QueryInfo("qvfs:a:/b", 0, 0, buffer, sizeof buffer, &length, 0), E_NOTIMPL);
}
