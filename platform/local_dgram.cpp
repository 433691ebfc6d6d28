/*
 * Named, message-oriented local channels. The definitions of local_dgram.h.
 */
#include "local_dgram.h"
#include "runtime_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qvx::platform {

namespace {

/* Channel names are single file names: no separators, not "." or "..". */
bool valid_name(const std::string &name)
{
    // Refusing "." and ".." and any '/' keeps the socket file directly inside the runtime
    // directory. An embedded zero would cut the path short once it is copied as a C string.
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool make_address(const std::string &name, sockaddr_un &addr, std::string *path_out)
{
    if (!valid_name(name))
        return false;
    std::string path = runtime_path(name);
    // sun_path has a fixed size, and the path plus its terminating zero must fit, hence >= rather
    // than >. An empty runtime path counts as failure.
    if (path.empty() || path.size() >= sizeof(addr.sun_path))
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // Copies size + 1 bytes so the terminating zero is included; the memset before it clears the
    // rest of the address.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (path_out)
        *path_out = path;
    return true;
}

// Nonblocking, so sendto and recv never wait. SOCK_CLOEXEC keeps the descriptor out of programs
// started with exec.
int new_socket() { return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

} // namespace

bool dgram_send(const std::string &name, const void *data, std::size_t size)
{
    sockaddr_un addr;
    if (size > kMaxDgram || !make_address(name, addr, nullptr))
        return false;
    int fd = new_socket();
    if (fd < 0)
        return false;
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE. With a nonblocking socket, a full
    // listener queue or a missing listener makes sendto fail instead of wait, so both give false.
    // Each message uses a fresh socket, so nothing persists between sends.
    ssize_t n = sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::close(fd);
    return n == static_cast<ssize_t>(size);
}

bool dgram_listening(const std::string &name)
{
    sockaddr_un addr;
    if (!make_address(name, addr, nullptr))
        return false;
    int fd = new_socket();
    if (fd < 0)
        return false;
    // Connecting a datagram socket to the path succeeds only while a socket is bound there. A
    // socket file left by a reader that died is refused.
    bool live = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return live;
}

DgramListener::~DgramListener() { close(); }

bool DgramListener::bind(const std::string &name)
{
    close();
    sockaddr_un addr;
    std::string path;
    if (!make_address(name, addr, &path))
        return false;
    // The liveness check comes before the unlink below, so the file of a live reader is never
    // removed.
    if (dgram_listening(name))
        return false;
    struct stat st;
    // lstat does not follow a symbolic link at the path. Anything that is not a socket is left in
    // place, and bind fails.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return false;
        unlink(path.c_str()); /* a dead reader's leftover */
    }
    int fd = new_socket();
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    chmod(path.c_str(), 0600);
    // Asks for a 1 MiB receive buffer by default; the results of chmod and setsockopt do not
    // decide success.
    int buf = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    fd_ = fd;
    path_ = path;
    return true;
}

void DgramListener::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        // The file is unlinked only while the listener is open. A second close therefore removes
        // nothing.
        unlink(path_.c_str());
        path_.clear();
    }
}

long DgramListener::next_size() const
{
    if (fd_ < 0)
        return -1;
    char probe;
    // MSG_PEEK with MSG_TRUNC makes recv return the message's whole length while copying one byte,
    // and the message stays queued. An empty queue makes recv fail, giving -1.
    ssize_t n = recv(fd_, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0)
        return -1;
    return static_cast<long>(n);
}

bool DgramListener::set_receive_buffer(int bytes)
{
    return fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool DgramListener::receive(std::vector<char> &out, int timeout_ms, std::size_t limit, std::size_t *full_size)
{
    error_ = 0;
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        error_ = errno;
    // r == 0 is a timeout and leaves error_ at 0; only a failing poll sets it.
    if (r <= 0)
        return false;
    if (limit != 0) {
        /* one read: MSG_TRUNC gives the whole length of a longer message,
         * whose rest the socket throws away */
        out.resize(limit);
        ssize_t n;
        do {
            n = recv(fd_, out.data(), limit, MSG_DONTWAIT | MSG_TRUNC);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            out.clear();
            // EAGAIN means the message poll saw was no longer there; it is reported like a
            // timeout, with error 0.
            error_ = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
            return false;
        }
        // n can exceed limit. With limit 101 and a 5000-byte message, out keeps 101 bytes and
        // full_size gets 5000.
        out.resize(std::min(static_cast<std::size_t>(n), limit));
        if (full_size)
            *full_size = static_cast<std::size_t>(n);
        return true;
    }
    // Without a limit, the length is peeked first so out can be sized exactly before the real
    // read.
    char dummy;
    ssize_t size;
    do {
        size = recv(fd_, &dummy, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    } while (size < 0 && errno == EINTR);
    if (size < 0) {
        error_ = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    ssize_t n;
    do {
        // An empty message must still be taken off the socket, so a one-byte dummy buffer is
        // passed for it.
        n = recv(fd_, size ? out.data() : &dummy, size ? out.size() : 1, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        error_ = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
        return false;
    }
    out.resize(static_cast<std::size_t>(n));
    if (full_size)
        *full_size = out.size();
    return true;
}

} // namespace qvx::platform
