/*
 * qvx_fs.h - the public interface of the package file system library QVX_FS.
 *
 * A package (".qpk") is one ordinary file that holds a small file system of
 * directories and files. This library opens, reads, enumerates, creates,
 * writes and removes files inside packages, and walks the category tree that
 * a package keeps under "/___cat".
 *
 * Conventions
 *  - All functions are plain C, exported under these undecorated names.
 *  - Handles are opaque pointers; null is the failure result of every call
 *    that makes one. Files and categories are closed before their package.
 *  - Integers are 32-bit signed. Paths and names are byte strings, compared
 *    byte for byte (UTF-8 on this platform).
 *  - A failing call stores a small code (QVX_FS_E_*) in one process-wide
 *    variable that qvx_fs_last_error() returns. No call ever clears it: after
 *    a success it still holds the code of the last failure.
 *  - A null package or file handle gives the call's failure result and does
 *    not touch the error code.
 *  - An open package is held exclusively: another thread or process that
 *    opens the same file waits in qvx_fs_open until it is closed; the owning
 *    thread may open it again (re-entrant). The lock belongs to the file, not
 *    to the spelling of its path: "pkg.qpk", "./pkg.qpk" and its absolute
 *    path exclude each other, and the owner re-enters under any of them.
 *  - The handles of one package file in a process share its caches: what is
 *    written through one is read through every other at once.
 *  - A handle may be passed between threads: the calls on the handles of one
 *    package file (and on their file and category handles) run one at a
 *    time, each whole. A handle must not be closed while another thread
 *    still uses it or its files.
 *  - A damaged package never crashes the library: operations that meet bad
 *    block numbers, sizes or directory entries fail as a missing file or a
 *    short read. A write first checks the bitmap bits and records it relies
 *    on; a package found inconsistent is not written any further (its
 *    write calls fail), while reading goes on.
 *  - Every write call (mkdir, mkfil, file_write, rmfil) is all or nothing:
 *    the original bytes it overwrites go first to a rollback journal beside
 *    the package (its path with "-journal" appended). A call that fails
 *    half-way (a full disk, an I/O error, no room in the package) leaves
 *    the package as before it; a process killed in the middle leaves a
 *    journal that the next qvx_fs_open rolls back before anything else.
 *  - Bytes skipped by a seek past the end of a file and a write after it
 *    read as zeros.
 */
#ifndef QVX_FS_H
#define QVX_FS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QVX_FS_API __declspec(dllimport)
#else
#define QVX_FS_API __attribute__((visibility("default")))
#endif

typedef struct qvx_fs_package_s *qvx_fs_package;   /* an open package */
typedef struct qvx_fs_file_s *qvx_fs_file;         /* a file or directory, with its position */
typedef struct qvx_fs_category_s *qvx_fs_category; /* one category of the category tree */

/* Error codes kept by qvx_fs_last_error(). 0, 1 and 2 are never stored. */
enum {
    QVX_FS_E_OPEN = 3,        /* package neither opened nor created, shorter than 36 bytes, or unloadable */
    QVX_FS_E_INIT = 4,        /* a new package file could not be laid down */
    QVX_FS_E_NOMEM = 5,       /* no memory for the package handle */
    QVX_FS_E_PATH = 6,        /* path not walkable, or (rmfil) last component missing, or "."/".." removed */
    QVX_FS_E_EXISTS = 7,      /* an entry with that name already exists */
    QVX_FS_E_MKDIR = 8,       /* directory could not be created */
    QVX_FS_E_NOSPACE = 9,     /* internal: no free inode or block; never left by a finished call */
    QVX_FS_E_GROW = 10,       /* a file could not grow */
    QVX_FS_E_MKFIL = 11,      /* file could not be created */
    QVX_FS_E_NAMETOOLONG = 12 /* a name longer than 254 bytes was given to mkdir/mkfil */
};

/* Filled by qvx_fs_file_info: 12 bytes. */
typedef struct qvx_fs_stat {
    int32_t size;     /* current size in bytes */
    int32_t reserved; /* left as the caller set it */
    int32_t kind;     /* 0 regular file, 1 directory */
} qvx_fs_stat;

/* Filled by qvx_fs_category_info: 264 bytes. The package handle takes the
 * first word; on 32-bit systems a zero word follows it. */
typedef struct qvx_fs_category_desc {
    qvx_fs_package package;
#if UINTPTR_MAX == 0xffffffffu
    int32_t zero;
#endif
    char name[256]; /* last component of the category's path, zero-terminated */
} qvx_fs_category_desc;

/* ---- Packages ------------------------------------------------------------ */

/* Opens the package file at `path` (absolute, or relative to the current
 * directory), creating and laying down a new empty package when the file does
 * not exist (it is made under a temporary name and linked into place, so no
 * other opener sees it half made). An existing file that cannot be opened for
 * update is opened read-only (writes then fail with their codes). An existing
 * file that is not a package - not a regular file, shorter than 36 bytes, or
 * not beginning with the magic "QVFS" and format number 1 - is refused with
 * code 3 before anything else: it is neither locked nor written, and a lock
 * another program holds on it does not make the open wait. Otherwise waits
 * for the package lock without limit, then reads the ".mounts" side file of
 * an absolute path (one that begins with "/" or "\" or contains ":", and
 * does not begin with "."); a mount line naming a missing package leaves its
 * entry empty (nothing is created), and so does one naming a package that is
 * already being opened further up the chain of mounts (a cycle).
 * Returns the handle, or null with code 3 (cannot open or create, not a
 * package, header or root unreadable), 4 (new file not laid down) or 5 (no
 * memory). */
QVX_FS_API qvx_fs_package qvx_fs_open(const char *path);

/* Closes the package, every package mounted into it, and releases its lock.
 * Returns 0 (also for a null handle). */
QVX_FS_API int qvx_fs_close(qvx_fs_package package);

/* Opens the package at `path` and mounts it under the name `path` itself
 * (`unused` is ignored). Returns 1 when the mount holds an open package, 0
 * when opening failed or `path` is the package itself (the entry then stays,
 * empty) or `package` is null. */
QVX_FS_API int qvx_fs_mount(qvx_fs_package package, const char *unused, const char *path);

/* The code of the last failure (0 if none yet). */
QVX_FS_API int qvx_fs_last_error(void);

/* ---- Files: lookup, reading, enumeration ----------------------------------- */

/* Opens the file or directory at `path` ("/" or "\" separators, runs of them
 * count as one; "/" alone is the root), position 0. Mount names are tried as
 * byte prefixes first. Null with code 6 when the path has no component or a
 * component before the last is missing or not a directory; null without a
 * code when only the last component is missing. */
QVX_FS_API qvx_fs_file qvx_fs_file_open(qvx_fs_package package, const char *path);

/* Copies up to `count` bytes (taken as unsigned) from the position into
 * `buffer`, advances the position and returns the number copied; 0 at or
 * past the end, for a count of 0 or a null handle. */
QVX_FS_API int qvx_fs_file_read(qvx_fs_file file, void *buffer, int count);

/* Sets the position to `position` (absolute, unchecked) and returns it;
 * 0 for a null handle. */
QVX_FS_API int qvx_fs_file_fseek(qvx_fs_file file, int position);

/* Fills `stat` with size and kind and returns the size; 0 for a null
 * argument. */
QVX_FS_API int qvx_fs_file_info(qvx_fs_file file, qvx_fs_stat *stat);

/* Enumerate a directory's entries after "." and "..", in directory order.
 * Each stores one name with its zero in `name` (at most `capacity` bytes, a
 * longer name cut to capacity - 1 bytes) and returns the entry's stored
 * length (name bytes + 1), or 0 when there is none (or on a null argument).
 * qvx_fs_file_first starts again from the first entry. */
QVX_FS_API int qvx_fs_file_first(qvx_fs_file file, char *name, int capacity);
QVX_FS_API int qvx_fs_file_next(qvx_fs_file file, char *name, int capacity);

/* Frees the handle. Returns 0; 1 for a null handle. */
QVX_FS_API int qvx_fs_file_close(qvx_fs_file file);

/* ---- Writing --------------------------------------------------------------- */

/* Writes `count` bytes at the position, growing the file first when they
 * reach past its end; advances the position and returns the bytes written.
 * 0 with code 10 when the file cannot grow (no free block, block map full,
 * package read-only); then nothing changes. */
QVX_FS_API int qvx_fs_file_write(qvx_fs_file file, const void *data, int count);

/* Create a new empty directory / regular file at `path` (mounts do not
 * apply) and return a handle on it. Null with code 6 (parent not walkable),
 * 7 (name exists), 12 (name longer than 254 bytes), or 8 / 11 (no free inode
 * or block, parent could not grow, package read-only). */
QVX_FS_API qvx_fs_file qvx_fs_mkdir(qvx_fs_package package, const char *path);
QVX_FS_API qvx_fs_file qvx_fs_mkfil(qvx_fs_package package, const char *path);

/* Removes the file, or the directory with everything below it, at `path`.
 * Returns 0; 1 with code 6 when the parent cannot be walked, the last
 * component is missing, or it is "." or "..", or the package is read-only
 * (nothing can be removed from it). */
QVX_FS_API int qvx_fs_rmfil(qvx_fs_package package, const char *path);

/* Self test: writes a small tree into a fresh package at $QVX_SELFTEST_PATH
 * (default: a file in the temporary directory), reads it back and traces
 * "Export Welldone!". Returns 0. */
QVX_FS_API int test_qvx(void);

/* ---- Categories ------------------------------------------------------------ */

/* The top category "/___cat", or null when the package has none (or is
 * null). */
QVX_FS_API qvx_fs_category qvx_fs_category_top(qvx_fs_package package);

/* Open the first / next child category (every entry of the category
 * directory except "describ"); a new handle the caller closes, or null when
 * there is none or it cannot be opened (the cursor moves on anyway). */
QVX_FS_API qvx_fs_category qvx_fs_category_first_child(qvx_fs_category category);
QVX_FS_API qvx_fs_category qvx_fs_category_next_child(qvx_fs_category category);

/* Copy the first / next line of the category's "describ" list into `buffer`
 * (cut to capacity - 1 bytes, zero-terminated) and return the bytes stored;
 * 0 when there is none. */
QVX_FS_API int qvx_fs_category_first_file(qvx_fs_category category, char *buffer, int capacity);
QVX_FS_API int qvx_fs_category_next_file(qvx_fs_category category, char *buffer, int capacity);

/* Fills `desc` with the package, 0 and the category's name. Returns 0; -1
 * when either argument is null. */
QVX_FS_API int qvx_fs_category_info(qvx_fs_category category, qvx_fs_category_desc *desc);

/* Closes the category (not its children, not its package). Returns 0; -1
 * for a null handle. */
QVX_FS_API int qvx_fs_category_close(qvx_fs_category category);

#ifdef __cplusplus
}
#endif

#endif /* QVX_FS_H */
