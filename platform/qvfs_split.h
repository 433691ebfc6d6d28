/*
 * Splitting a "qvfs:" URL into its package part and in-package path: the
 * one definition that the protocol handler, the search engine and the
 * viewer's browser bridge all use, so that a link names the same file
 * whichever side reads it.
 *
 * A URL is "qvfs:" + package part + ":" + in-package path. The split is
 * made on the text as it came, escapes still in, so that an escaped colon
 * ("%3A") is part of a name and never a separator. The package part
 * follows the first colon and ends at the first ".qpk:" after it (ASCII
 * case ignored): a package file is named "*.qpk" and its path holds no
 * colon, while an in-package path may ("qvfs:/d/x.qpk:/a:b.htm" is the
 * file "/a:b.htm" of "/d/x.qpk"). A package part without ".qpk:" lies
 * between the first and the last colon (a drive letter may come before
 * it). Each part is then percent-decoded (%XX of either case to its byte;
 * malformed escapes and %00 stay as they are, so no name ever holds a NUL).
 *
 * Beside it, the one rule for "is this a page document?": a path or URL
 * whose last extension is ".pdf".
 */
#ifndef QVX_PLATFORM_QVFS_SPLIT_H
#define QVX_PLATFORM_QVFS_SPLIT_H

#include <optional>
#include <string>
#include <string_view>

namespace qvx::platform {

struct QvfsUrl {
    std::string package; /* package part */
    std::string path;    /* in-package path, passed to qvx_fs_file_open as it stands */
};

/* Decodes %XX escapes (either case) to their bytes; malformed escapes and
 * %00 stay as they are. */
std::string percent_decode(const std::string &text);

/* Splits a URL as the header says, then decodes each part. nullopt when it
 * has no colon, ends in a colon, or either part is empty. A URL with one
 * colon gives the text after it as both parts. */
std::optional<QvfsUrl> split_qvfs_url(const std::string &url);

/* How a page document's extension is compared. */
enum class ExtensionCase {
    ignored, /* ASCII case ignored: ".PDF" is one (serving, indexing, listing) */
    exact,   /* ".pdf" only: the topic window's rule for refusing a page document */
};

/* Whether a path (or a whole URL) names a page document: its last extension
 * is ".pdf" and something comes before it ("/a/b.pdf", "qvfs:p.qpk:/a.pdf.d/b.pdf";
 * not ".pdf", "x.pdf#p=2" or "a.pdf.d/b.htm"). */
bool is_page_document(std::string_view path, ExtensionCase extension_case = ExtensionCase::ignored);

} // namespace qvx::platform

#endif
