/*
 * The "qvfs:" URL form and what the handler does with a URL apart from its
 * component plumbing.
 *
 * A URL is "qvfs:" + package part + ":" + in-package path. The package part
 * lies between the first and the last colon (a bare file name resolved
 * against the current directory, or a full path); the in-package path is
 * everything after the last colon. All text is UTF-8; the host hands URLs
 * over percent-encoded and they are decoded before splitting.
 */
#ifndef QVX_PROTOCOL_QVFS_URL_H
#define QVX_PROTOCOL_QVFS_URL_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx::linkbridge {

struct QvfsUrl {
    std::string package; /* package part */
    std::string path;    /* in-package path, passed to qvx_fs_file_open as it stands */
};

/* The root of every "qvfs:" URL. */
inline constexpr const char *kQvfsRoot = "qvfs:/";

/* Decodes %XX escapes (either case) to their bytes; malformed escapes and
 * %00 stay as they are. */
std::string percent_decode(const std::string &text);

/* Splits a URL (decoded first). nullopt when it has no colon, ends in its
 * last colon, or either part is empty. A URL with one colon gives the text
 * after it as both parts. */
std::optional<QvfsUrl> split_qvfs_url(const std::string &url);

/* The whole file at `path` in the package `package`, read in 256-byte
 * pieces; empty when the package file does not exist (no package is ever
 * created), cannot be opened, or holds no such file. */
std::vector<char> read_package_file(const std::string &package, const std::string &path);

/* Checksum of the directory part of an in-package path: h = 37, then for
 * each byte b (signed) h = h * 38 + b + 37 modulo 2^32. */
uint32_t temp_copy_checksum(const std::string &directory_part);

/* File name of the temporary copy of `path`: "qvfs_temp", then, when the
 * path has a "/" or "\", eight upper-case hex digits of the checksum of
 * everything up to its last separator, and the rest of the path. */
std::string temp_copy_name(const std::string &path);

/* The private directory of temporary copies: a directory of this user
 * only (mode 0700, owner checked, not a symlink) named "qvfs-<uid>" in
 * $TEMP (when set, not empty and under 260 characters), else $TMPDIR, else
 * /tmp; created when missing. Empty when no safe directory can be had. */
std::string temp_copy_dir();

/* temp_copy_dir() + "/" + temp_copy_name(path); empty without a directory. */
std::string temp_copy_path(const std::string &path);

/* The MIME type reported for an in-package path: "application/pgx" for a
 * path longer than ".pdf" that ends in it (ASCII case ignored), else
 * nothing (the browser types the file itself). */
std::optional<std::string> mime_type_for(const std::string &path);

/* Combines a relative reference with a base URL: a reference holding a
 * colon is returned as it stands; otherwise the base is cut at "/" into
 * non-empty segments, the last one is replaced by the reference and the
 * segments are joined with "/". No "." or ".." is resolved, and a leading
 * "/" is not taken as the package root. nullopt for a base without any
 * segment. */
std::optional<std::string> combine_qvfs_url(const std::string &base, const std::string &relative);

/* Canonical form of a URL: escapes decoded, nothing encoded. */
std::string canonicalize_qvfs_url(const std::string &url);

/* Removes every entry named "qvfs_temp*" from the directory of temporary
 * copies (entries that cannot be removed stay). Does not change the
 * current directory. */
void purge_temp_copies();

/* Formats a diagnostic message into 1024 bytes and sends it, with its
 * terminating zero, to the diagnostic mailslot when someone listens. A
 * message that does not fit is dropped. */
void trace_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qvx::linkbridge

#endif
