/*
 * Named, message-oriented local channels: one reader, many writers.
 *
 * A channel is a Unix datagram socket whose file is named after the channel
 * in the private runtime directory (runtime_dir.h). Writers never block and
 * never fail loudly: a message to a name nobody listens on is dropped. The
 * trace listener and the mailslots are built on this.
 */
#ifndef QVX_PLATFORM_LOCAL_DGRAM_H
#define QVX_PLATFORM_LOCAL_DGRAM_H

#include <cstddef>
#include <string>
#include <vector>

namespace qvx::platform {

/* Largest message a channel carries. */
constexpr std::size_t kMaxDgram = 64 * 1024;

/* Sends one message to the channel `name`. True when a listener took it;
 * false when nobody listens, the name is unusable or the listener's queue
 * is full. Never blocks. */
bool dgram_send(const std::string &name, const void *data, std::size_t size);

/* True when a listener is bound to `name` right now. */
bool dgram_listening(const std::string &name);

/* The reading end. Binding replaces a stale socket file left by a reader
 * that died, but refuses to steal a name that a live reader holds. */
class DgramListener {
public:
    DgramListener() = default;
    ~DgramListener();
    DgramListener(const DgramListener &) = delete;
    DgramListener &operator=(const DgramListener &) = delete;

    bool bind(const std::string &name);
    void close();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    /* Size of the next waiting message, or -1 when none waits.
     * (A waiting empty message has size 0.) */
    long next_size() const;

    /* Waits up to timeout_ms (-1: forever, 0: poll) for a message and
     * stores it in `out`. With a `limit`, at most that many bytes of it are
     * copied (a longer message is taken from the socket all the same) and
     * `full_size` gets its whole length. False on timeout or error; error()
     * then says which: 0 after a timeout, else the errno of the call that
     * failed (EBADF when the listener is closed). */
    bool receive(std::vector<char> &out, int timeout_ms, std::size_t limit = 0, std::size_t *full_size = nullptr);

    /* Asks for a socket receive buffer of `bytes` (the system may round
     * it); false when the socket refuses. */
    bool set_receive_buffer(int bytes);
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

} // namespace qvx::platform

#endif
