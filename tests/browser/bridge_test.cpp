/* The bridge's translations without the engine: package addresses to the
 * internal form and back, the URL handed to the handler, and the
 * Content-Type of replies. */
#include "package_names.h"
#include "protocol_request.h"
#include "qvfs_address.h"
#include "qvfs_split.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
// Shortens the QString comparisons in the expectations.
std::string s(const QString &q) { return q.toStdString(); }
} // namespace

// Each case goes from the visible form to an internal URL and back. The shown form decodes %20 to
// a space but keeps %25. The request form percent-encodes non-ASCII bytes and spaces, drops the
// fragment, and encodes '?' as %3F, so a query becomes part of the file name.
TEST(QvfsAddress, RoundTrips)
{
    auto &map = QvfsAddressMap::instance();
    struct Case {
        const char *visible; /* what the user types */
        const char *shown;   /* what the address box shows afterwards */
        const char *request; /* what the handler receives */
    } cases[] = {
        {"qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm", "qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm",
         "qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm"},
        {"qvfs:Qbench.qpk:/Qbench/Qbench教程.pdf", "qvfs:Qbench.qpk:/Qbench/Qbench教程.pdf",
         "qvfs:Qbench.qpk:/Qbench/Qbench%E6%95%99%E7%A8%8B.pdf"},
        {"qvfs:vx.qpk:/a%20b.htm", "qvfs:vx.qpk:/a b.htm", "qvfs:vx.qpk:/a%20b.htm"},
        {"qvfs:vx.qpk:/a/b.htm#part", "qvfs:vx.qpk:/a/b.htm#part", "qvfs:vx.qpk:/a/b.htm"},
        {"qvfs:vx.qpk:/a/b.htm?x=1", "qvfs:vx.qpk:/a/b.htm?x=1", "qvfs:vx.qpk:/a/b.htm%3Fx=1"},
        {"qvfs:/opt/docs 1/vx.qpk:/a.htm", "qvfs:/opt/docs 1/vx.qpk:/a.htm", "qvfs:/opt/docs%201/vx.qpk:/a.htm"},
        {"qvfs:100%25.qpk:/a.htm", "qvfs:100%25.qpk:/a.htm", "qvfs:100%25.qpk:/a.htm"},
        {"QVFS:vx.qpk:/a.htm", "qvfs:vx.qpk:/a.htm", "qvfs:vx.qpk:/a.htm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.visible);
        QUrl internal = map.to_internal(QString::fromUtf8(c.visible));
        ASSERT_TRUE(internal.isValid());
        // Internal URLs use the qvfh scheme whatever case the user typed for qvfs, and the shown
        // form is lowercased.
        EXPECT_EQ(internal.scheme().toStdString(), "qvfh");
        EXPECT_EQ(s(map.to_visible(internal)), c.shown);
        EXPECT_EQ(map.request_url(internal).toStdString(), c.request);
    }
    /* one host per package part, stable */
    EXPECT_EQ(map.to_internal("qvfs:vx.qpk:/x.htm").host(), map.to_internal("qvfs:vx.qpk:/y/z.htm").host());
    // Package parts that differ only in case get different hosts, so the package name is compared
    // case-sensitively.
    EXPECT_NE(map.to_internal("qvfs:vx.qpk:/x.htm").host(), map.to_internal("qvfs:VX.qpk:/x.htm").host());

    // Addresses with no file path, no package, nothing after qvfs:, another scheme, or no scheme
    // all map to an empty URL.
    for (const char *bad : {"qvfs:vx.qpk:", "qvfs::/a.htm", "qvfs:", "http://x/y", "vx.qpk:/a.htm"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(map.to_internal(QString::fromUtf8(bad)).isEmpty());
    }
    /* hosts nobody handed out are not served */
    EXPECT_TRUE(map.request_url(QUrl("qvfh://p999/a.htm")).isEmpty());
    // An internal URL with an unknown host shows as empty, while a URL of another scheme passes
    // through to_visible unchanged.
    EXPECT_EQ(s(map.to_visible(QUrl("qvfh://p999/a.htm"))), "");
    EXPECT_EQ(s(map.to_visible(QUrl("about:blank"))), "about:blank");
}

/* The bridge and the handler read a URL alike: what the bridge hands the
 * handler for an address names the package and the file that the handler
 * finds in the address itself. */
TEST(QvfsAddress, BridgeAndHandlerSplitAlike)
{
    auto &map = QvfsAddressMap::instance();
    // The cases cover encoded NUL bytes in the package and in the path, %2500, malformed and
    // truncated escapes, a literal and an encoded '?', an encoded ':' in the package, a folder
    // with a space, a Windows path, and ':' in the file name.
    const char *cases[] = {
        "qvfs:vx.qpk:/a/b.htm",
        "qvfs:vx.qpk:/nul%00.htm",
        "qvfs:nul%00.qpk:/a.htm",
        "qvfs:vx.qpk:/x%2500.htm",
        "qvfs:vx.qpk:/a%20b/%E6%95%99.htm",
        "qvfs:vx.qpk:/bad%zz%0.htm",
        "qvfs:vx.qpk:/half%4",
        "qvfs:vx.qpk:/s.css?v=1",
        "qvfs:vx.qpk:/s.css%3Fv=1",
        "qvfs:vx.qpk%3A/x:/a.htm",
        "qvfs:/opt/docs 1/vx.qpk:/a.htm",
        "qvfs:100%25.qpk:/a.htm",
        "qvfs:C:\\docs\\vx.qpk:/a.htm",
        "qvfs:vx.qpk:/a:b.htm",
        "qvfs:/d/vx.qpk:/a%3Ab.htm",
    };
    for (const char *url : cases) {
        SCOPED_TRACE(url);
        const auto direct = qvx::platform::split_qvfs_url(url);
        ASSERT_TRUE(direct);
        const QUrl internal = map.to_internal(QString::fromUtf8(url));
        ASSERT_FALSE(internal.isEmpty());
        // Splitting the URL handed to the handler must give the same package and path as splitting
        // the typed address directly.
        const auto handed = qvx::platform::split_qvfs_url(map.request_url(internal).toStdString());
        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->package, direct->package);
        EXPECT_EQ(handed->path, direct->path);
    }
    /* addresses that neither side serves */
    for (const char *bad : {"qvfs:vx.qpk:", "qvfs::/a.htm", "qvfs:vx.qpk:%00:"}) {
        SCOPED_TRACE(bad);
        // Here the check is only that both sides agree: the split succeeds exactly when
        // to_internal gives a non-empty URL.
        EXPECT_EQ(qvx::platform::split_qvfs_url(bad).has_value(), !map.to_internal(bad).isEmpty());
    }
}

/* The handler is handed the file a bare package name names in the package
 * folders (a package the user imported); the address the user sees keeps
 * the name. */
TEST(QvfsAddress, HandlerGetsTheFileOfABareName)
{
    qvx::test::TempDir dir;
    std::ofstream(dir.path() / "imported.qpk") << "package";
    // The first package folder does not exist, so the name is found in the second.
    // resolved_request_url substitutes the file's full path and drops the fragment, and it leaves
    // a name found in no folder as it stands.
    qvx::topics::set_package_folders({(dir.path() / "program").string(), dir.path().string()});
    auto &map = QvfsAddressMap::instance();
    const QUrl internal = map.to_internal("qvfs:imported.qpk:/library/os.path.html#x");
    EXPECT_EQ(map.resolved_request_url(internal).toStdString(),
              "qvfs:" + dir.path().string() + "/imported.qpk:/library/os.path.html");
    EXPECT_EQ(map.request_url(internal).toStdString(), "qvfs:imported.qpk:/library/os.path.html");
    EXPECT_EQ(s(map.to_visible(internal)), "qvfs:imported.qpk:/library/os.path.html#x");
    const QUrl unknown = map.to_internal("qvfs:elsewhere.qpk:/a.htm");
    EXPECT_EQ(map.resolved_request_url(unknown).toStdString(), "qvfs:elsewhere.qpk:/a.htm");
    // Package folders are global state; resetting them keeps later tests from seeing this folder.
    qvx::topics::set_package_folders({});
}

// Text types get "; charset=utf-8" unless the data declares another charset (an HTML meta charset
// or a CSS @charset) or starts with a UTF-8 byte order mark. The extension is matched regardless
// of case, PNG gets no charset while SVG does, and a type the caller reports wins over the
// extension.
TEST(ReplyContentType, Table)
{
    struct Case {
        const char *path;
        const char *reported;
        const char *data;
        const char *type;
    } cases[] = {
        {"/a/b.htm", "", "<html><body>中文</body></html>", "text/html; charset=utf-8"},
        {"/a/b.HTML", "", "<html>", "text/html; charset=utf-8"},
        {"/a/b.htm", "", "<html><head><meta charset=gbk>", "text/html"},
        {"/a/b.htm", "", "\xEF\xBB\xBF<html>", "text/html"},
        {"/s.css", "", "h1{}", "text/css; charset=utf-8"},
        {"/s.css", "", "@charset \"gbk\"; h1{}", "text/css"},
        {"/x.js", "", "var a;", "text/javascript; charset=utf-8"},
        {"/i.png", "", "\x89PNG", "image/png"},
        {"/i.svg", "", "<svg/>", "image/svg+xml; charset=utf-8"},
        {"/d.pdf", "application/pgx", "%PDF", "application/pgx"},
        {"/t.txt", "", "text", "text/plain; charset=utf-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reply_content_type(c.path, c.reported, c.data).toStdString(), c.type);
    }
}

// The package name holds markup, so the page must escape it; the last check makes sure no raw <b>
// is left anywhere in the page.
TEST(PackageBusyPage, SaysSoInBothLanguagesAndEscapesTheName)
{
    const QString page = QString::fromUtf8(package_busy_page(QStringLiteral("/opt/docs/<b>&.qpk")));
    EXPECT_TRUE(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("资料包正忙")));
    EXPECT_TRUE(page.contains(QStringLiteral("Package busy")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;&amp;.qpk")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
}
