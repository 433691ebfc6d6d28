/*
 * Reading and writing whole buffers through file descriptors: every read
 * and write goes on after interruptions and short transfers, so callers see
 * all or an error. And the stamp of a file, to notice it changing.
 */
#ifndef QVX_PLATFORM_FILE_IO_H
#define QVX_PLATFORM_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace qvx::platform {

/* Writes all `size` bytes of `data` to `fd`; false on the first failing
 * write, with errno saying why. */
bool write_all(int fd, const void *data, std::size_t size);

/* Writes all `size` bytes of `data` at `offset` of `fd`; false on the first
 * failing write, with errno saying why (ENOSPC for a write that makes no
 * progress). */
bool pwrite_all(int fd, const void *data, std::size_t size, int64_t offset);

/* Reads `size` bytes at `offset` of `fd` into `data`, stopping early only
 * at the file's end: the count read, or -1 on a failing read, with errno
 * saying why. */
ssize_t pread_all(int fd, void *data, std::size_t size, int64_t offset);

/* Appends everything `fd` still gives, up to its end, to `out`; false on a
 * failing read, with errno saying why (what was read stays in `out`). */
bool read_all(int fd, std::string &out);

/* Reads the whole file at `path` into `out` (replacing what it held); false
 * when it cannot be opened or read, with errno saying why. */
bool read_file(const std::string &path, std::string &out);

/* The identity and state of a regular file: device, inode, size and
 * modification time. A file that is replaced, written or truncated gets
 * another stamp (unless a write keeps its size within the clock tick of its
 * last change). */
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_sec = 0;
    long mtime_nsec = 0;
    bool operator==(const FileStamp &) const = default;

    /* The stamp of the regular file at `path` (symbolic links followed);
     * nothing when it cannot be read or is no regular file. */
    static std::optional<FileStamp> of(const std::string &path);
};

} // namespace qvx::platform

#endif
