/*
 * Mailslots: named, message-oriented channels with one reader and any number
 * of writers, on the same machine and for the same user.
 *
 * A mailslot is named "\\.\mailslot\NAME" (the prefix compared without
 * regard to case). It is carried by the local datagram channel NAME
 * (local_dgram.h), whose socket file lies in the private runtime directory.
 * Each write is one message; messages arrive whole and in order. A message
 * written to a name that nobody reads is dropped without an error.
 *
 * The reader asks how big the next message is and how many wait, then reads
 * them one by one. Messages are taken from the socket into a queue of the
 * reader so that they can be counted; the queue takes at most
 * kMailslotQueue messages, the rest wait in the socket (whose buffer is
 * bounded too: a writer then finds the mailslot full), so a flood of
 * messages cannot grow the reader without end. A reader with a largest
 * message throws longer ones away as it takes them from the socket (only
 * their length is read, never their bytes kept): they take no place in the
 * queue, and a flood of them never holds up the messages behind it.
 */
#ifndef QVX_PLATFORM_MAILSLOT_H
#define QVX_PLATFORM_MAILSLOT_H

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "local_dgram.h"

namespace qvx::platform {

/* The channel name of a mailslot name: "NAME" for "\\.\mailslot\NAME";
 * empty when `mailslot` does not have that form or NAME cannot name a
 * channel (empty, ".", "..", or holding "/"). */
std::string mailslot_channel(const std::string &mailslot);

/* Messages a reader holds in its queue at most. */
constexpr std::size_t kMailslotQueue = 1024;

/* What a reader sees waiting. */
struct MailslotInfo {
    long next_size = -1;   /* bytes of the next message; -1 when none waits */
    std::size_t count = 0; /* messages waiting (in the queue) */
    int error = 0;         /* errno when the mailslot could not be asked
                              * (then nothing waits); 0 otherwise */
};

/* The reading end. Creating fails when the name is malformed or another
 * living reader holds it. Closing (or destroying) frees the name.
 * info() and read() are virtual so that a test can stand in failures. */
class MailslotServer {
public:
    MailslotServer() = default;
    virtual ~MailslotServer() = default;
    MailslotServer(const MailslotServer &) = delete;
    MailslotServer &operator=(const MailslotServer &) = delete;

    /* max_message: largest message accepted, 0 for any size up to the
     * channel's limit; larger messages are taken and discarded, and
     * counted (dropped()). With a largest message the socket's buffer is
     * kept small. */
    bool create(const std::string &mailslot, std::size_t max_message = 0);

    /* The messages over max_message thrown away since the last call, and
     * the length of the last of them; both 0 when none was. */
    struct Dropped {
        std::size_t count = 0;
        std::size_t last_size = 0;
    };
    Dropped take_dropped();
    void close();
    bool is_open() const { return listener_.is_open(); }
    const std::string &name() const { return name_; }

    /* Size of the next message and number waiting; never waits. A closed
     * mailslot reports EBADF. */
    virtual MailslotInfo info();

    /* Takes the next message. Waits up to timeout_ms for one (0: do not
     * wait, -1: forever). nullopt when none came or the mailslot failed
     * (closed, or its socket reports an error). */
    virtual std::optional<std::vector<char>> read(int timeout_ms = 0);

    /* Descriptor that becomes readable when a message arrives (for event
     * loops); -1 when closed. Messages already queued do not signal it. */
    int fd() const { return listener_.fd(); }

private:
    /* Moves what the socket holds into the queue (up to its bound); the
     * errno of a failing socket, else 0. */
    int drain();
    /* Takes one message from the socket (waiting up to timeout_ms) into
     * the queue, or counts it as dropped; false when none came or the
     * socket failed. */
    bool take(std::vector<char> &message, int timeout_ms);

    DgramListener listener_;
    std::deque<std::vector<char>> queue_;
    std::string name_;
    std::size_t max_message_ = 0;
    Dropped dropped_;
};

/* The writing end: opens an existing mailslot; each write is one message. */
class MailslotClient {
public:
    /* False when the name is malformed or nobody reads it right now. */
    bool open(const std::string &mailslot);
    bool is_open() const { return !channel_.empty(); }

    /* Sends one message; false when it was not delivered (the reader went
     * away, its queue is full, or the message is too big). */
    bool write(const void *data, std::size_t size) const;
    bool write(const std::string &text) const { return write(text.data(), text.size()); }

private:
    std::string channel_;
};

/* Opens `mailslot` for writing, sends one message and closes it again.
 * False when nobody reads the name (then the message is lost). */
bool mailslot_send(const std::string &mailslot, const void *data, std::size_t size);

} // namespace qvx::platform

#endif
