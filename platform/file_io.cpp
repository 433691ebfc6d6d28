/*
 * Reading and writing whole buffers through file descriptors. The
 * definitions of file_io.h.
 */
#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::platform {

// Loops because write may transfer fewer bytes than asked. Each pass moves p on and shrinks size
// by the count written: 10000 bytes with a first write of 4096 leave 5904 for the next pass. An
// interrupted call (EINTR) retries the same range instead of failing.
bool write_all(int fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t put = ::write(fd, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        if (put == 0) { // no progress and no reason: call it a full device
            errno = ENOSPC;
            return false;
        }
        p += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The same loop as write_all, but the offset advances with each partial write. pwrite does not use
// or move the file position of fd.
bool pwrite_all(int fd, const void *data, std::size_t size, int64_t offset)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t put = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        if (put == 0) { // no progress and no reason: call it a full device
            errno = ENOSPC;
            return false;
        }
        p += put;
        offset += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Returns less than size only when pread reports the file's end. For example, 100 bytes asked at
// offset 950 of a 1000-byte file give 50. Bytes read before a failing call are not counted: the
// result is then -1.
ssize_t pread_all(int fd, void *data, std::size_t size, int64_t offset)
{
    char *p = static_cast<char *>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break; // the file's end
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Reads in 64 KiB chunks on the stack until read returns 0. Everything read before a failure has
// already been appended.
bool read_all(int fd, std::string &out)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

bool read_file(const std::string &path, std::string &out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = read_all(fd, out);
    // close may change errno itself; saving and restoring it hands the caller the errno of the
    // failed read.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

std::optional<FileStamp> FileStamp::of(const std::string &path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // The nanoseconds of the modification time are kept, so two changes within one second still
    // differ where the file system records finer times.
    return FileStamp{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

} // namespace qvx::platform
