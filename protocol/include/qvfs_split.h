/*
 * Splitting a "qvfs:" URL into its package part and in-package path: the
 * one definition that the protocol handler and the viewer's browser bridge
 * both use, so that a link names the same file whichever side reads it.
 *
 * A URL is "qvfs:" + package part + ":" + in-package path. The text is
 * percent-decoded first (%XX of either case to its byte; malformed escapes
 * and %00 stay as they are, so no name ever holds a NUL), then cut at its
 * first and its last colon: the package part lies between them, the path
 * after the last one. Plain C++, no other library: it is linked into both
 * the handler and the viewer.
 *
 * Beside it, the one rule for "is this a page document?": a path or URL
 * whose last extension is ".pdf".
 */
#ifndef QVX_PROTOCOL_QVFS_SPLIT_H
#define QVX_PROTOCOL_QVFS_SPLIT_H

#include <optional>
#include <string>
#include <string_view>

namespace qvx::linkbridge {

struct QvfsUrl {
    std::string package; /* package part */
    std::string path;    /* in-package path, passed to qvx_fs_file_open as it stands */
};

/* Decodes %XX escapes (either case) to their bytes; malformed escapes and
 * %00 stay as they are. */
std::string percent_decode(const std::string &text);

/* Splits a URL (decoded first). nullopt when it has no colon, ends in its
 * last colon, or either part is empty. A URL with one colon gives the text
 * after it as both parts. */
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

} // namespace qvx::linkbridge

#endif
