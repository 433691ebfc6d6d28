/* The bridge's side of hosted documents: the class registered for a
 * content type, the table of bound addresses, and the host page. */
#include "document_binding.h"
#include "scratch_env.h"

#include "class_registry.h"
#include "pgxview.h"

#include <gtest/gtest.h>

namespace {

// The key whose CLSID value decides which class is used for application/pgx.
const std::string kMimeKey = "Software\\Classes\\MIME\\Database\\Content Type\\application/pgx";

TEST(DocumentBinding, ClassForContentTypeComesFromTheRegistry)
{
    ScratchEnv env;
    qvx::com::ClassRegistry registry;
    // With nothing written, neither application/pgx nor an empty content type yields a class.
    EXPECT_FALSE(document_class_for("application/pgx")); /* nothing registered */
    EXPECT_FALSE(document_class_for(""));
    const struct {
        const char *value;
        bool found;
    } cases[] = {
        {"{21D489FE-E20D-490C-BE82-D37D97F84621}", true},
        {"{21d489fe-e20d-490c-be82-d37d97f84621}", true},
        {"21D489FE-E20D-490C-BE82-D37D97F84621", false},
        {"{21D489FE-E20D-490C-BE82-D37D97F8462}", false},
        {"", false},
    };
    for (const auto &c : cases) {
        // Each case overwrites the same value: the braced form is found in upper or lower case,
        // while one without braces or one hex digit short is not.
        ASSERT_TRUE(registry.set_value(kMimeKey, "CLSID", c.value));
        auto clsid = document_class_for("application/pgx");
        EXPECT_EQ(clsid.has_value(), c.found) << c.value;
        if (clsid) {
            EXPECT_TRUE(*clsid == qvx::pgxview::CLSID_PgxViewADoc);
        }
    }
    EXPECT_FALSE(document_class_for("text/html"));
}

TEST(DocumentBinding, AddressesAreBoundWithoutTheirFragment)
{
    DocumentBinding binding{"application/pgx", qvx::pgxview::CLSID_PgxViewADoc, "/tmp/copy.pdf", "T"};
    // Stored under an address with a #page fragment; the finds below succeed with no fragment or
    // another one, but not for another path or host.
    DocumentBindings::instance().set(QUrl("qvfh://p9/a/doc.pdf#page=2"), binding);
    auto found = DocumentBindings::instance().find(QUrl("qvfh://p9/a/doc.pdf"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->cache_file, QStringLiteral("/tmp/copy.pdf"));
    EXPECT_TRUE(DocumentBindings::instance().find(QUrl("qvfh://p9/a/doc.pdf#x")));
    EXPECT_FALSE(DocumentBindings::instance().find(QUrl("qvfh://p9/a/other.pdf")));
    EXPECT_FALSE(DocumentBindings::instance().find(QUrl("qvfh://p8/a/doc.pdf")));
}

TEST(DocumentBinding, HostPageCarriesTheTitleEscaped)
{
    // Markup characters in the title must come out as entities inside the title element, while the
    // non-ASCII text passes through as UTF-8, which the page declares.
    const QString page = QString::fromUtf8(document_host_page(QStringLiteral("A <b>&</b> 教程")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>A &lt;b&gt;&amp;&lt;/b&gt; 教程</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("charset=\"utf-8\"")));
}

} // namespace
