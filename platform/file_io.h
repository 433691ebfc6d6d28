/*
 * Reading and writing whole buffers through file descriptors: every read
 * and write goes on after interruptions and short transfers, so callers see
 * all or an error.
 */
#ifndef QVX_PLATFORM_FILE_IO_H
#define QVX_PLATFORM_FILE_IO_H

#include <cstddef>
#include <cstdint>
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

} // namespace qvx::platform

#endif
