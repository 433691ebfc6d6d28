/*
 * The "qvfs:" URL form and what the handler does with a URL apart from its
 * component plumbing.
 *
 * A URL is "qvfs:" + package part + ":" + in-package path (a bare file name
 * resolved against the current directory, or a full path); qvfs_split.h
 * says where the split falls. All text is UTF-8; the host hands URLs over
 * percent-encoded and each part is decoded after the split.
 */
#ifndef QVX_PROTOCOL_QVFS_URL_H
#define QVX_PROTOCOL_QVFS_URL_H

#include "qvfs_split.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx::linkbridge {

/* The URL split and the page-document rule live in the platform layer,
 * shared with the search engine and the viewer. */
using platform::ExtensionCase;
using platform::is_page_document;
using platform::percent_decode;
using platform::QvfsUrl;
using platform::split_qvfs_url;

/* The root of every "qvfs:" URL. */
inline constexpr const char *kQvfsRoot = "qvfs:/";

/* How long a request waits for a package that another thread or process
 * holds before it gives up and says the package is busy. */
inline constexpr int kPackageLockWaitMs = 2000;

/* What reading one file out of a package gave. */
struct PackageRead {
    enum Outcome {
        kRead,      /* `data` holds the whole file (possibly nothing) */
        kNoFile,    /* the package holds no file of either name */
        kNoPackage, /* no package file there, or it cannot be opened */
        kBusy,      /* the package stayed locked past kPackageLockWaitMs */
    } outcome = kNoPackage;
    std::vector<char> data;
    std::string name; /* the in-package name that was read */
};

/* Reads the whole file `path` out of the package `package` (qvx_fs_cpp.h).
 * The package is opened read-only, never created, with its mounts, and
 * closed before this returns. A path holding a "?" whose exact name is not
 * in the package is read under the name before the "?": pages address
 * their style sheets and scripts with a query ("a.css?v=2") that names no
 * file of its own. A directory counts as no file. */
PackageRead read_package_file(const std::string &package, const std::string &path);

/* Checksum of the directory part of an in-package path: h = 37, then for
 * each byte b (signed) h = h * 38 + b + 37 modulo 2^32. */
uint32_t temp_copy_checksum(const std::string &directory_part);

/* File name of the temporary copy of `path`: "qvfs_temp", then, when the
 * path has a "/" or "\", eight upper-case hex digits of the checksum of
 * everything up to its last separator, and the rest of the path. A name
 * that would pass the 255 bytes a file name may have keeps its start (cut
 * between characters), then "~", sixteen hex digits of a hash of the whole
 * file name and its extension: the copy stays typed by its extension, and
 * two long names still get two copies. */
std::string temp_copy_name(const std::string &path);

/* The folder, inside a process's folder of copies, that holds the copies
 * of one package: "qvfs_temp_" and sixteen hex digits of a hash of the package's
 * full path, so that "/a/x.htm" of two packages are two copies. */
std::string temp_copy_folder(const std::string &package);

/* The directories that may hold copies, in the order they are tried:
 * "qvfs-<uid>" in $TEMP (when set, not empty and under 260 characters),
 * "qvfs-<uid>" in $TMPDIR (/tmp when unset), and "copies" in the private
 * runtime directory. Each is used only as a directory of this user alone
 * (mode 0700, owner checked, not a symlink). */
std::vector<std::string> temp_copy_dirs();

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

/* This process's folder inside the directory of copies `dir`
 * ("<dir>/<pid>-XXXXXX", process_folder.h): made on first use, after `dir`
 * is checked as a private directory, and locked for the life of the
 * process. The packages' folders of copies lie in it. Empty when `dir`
 * cannot be used. */
std::string process_copies_dir(const std::string &dir);

/* Removes, from every directory of copies that exists, the folders of
 * processes that are gone (their lock can be taken) with the copies in
 * them, and each entry named "qvfs_temp*" left by the flat layout of
 * earlier versions. The folders of running processes, this one's
 * included, stay: a second program that loads the handler never takes the
 * copies a running viewer hands its document components. Entries that
 * cannot be removed stay. Creates nothing and does not change the current
 * directory. */
void purge_temp_copies();

/* Formats a diagnostic message into 1024 bytes and sends it, with its
 * terminating zero, to the diagnostic mailslot when someone listens. A
 * message that does not fit is dropped. */
void trace_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qvx::linkbridge

#endif
