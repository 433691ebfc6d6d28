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
 */
#ifndef QVX_PROTOCOL_QVFS_SPLIT_H
#define QVX_PROTOCOL_QVFS_SPLIT_H

#include <optional>
#include <string>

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

} // namespace qvx::linkbridge

#endif
