/*
 * Mailslots: named, message-oriented channels with one reader and any number
 * of writers, for the same user on the same machine. The definitions of
 * mailslot.h.
 */
#include "mailslot.h"

#include <cerrno>
#include <utility>
#include <strings.h>

namespace qvx::platform {

namespace {
constexpr char kPrefix[] = "\\\\.\\mailslot\\";
// Excludes the terminating zero of the array.
constexpr std::size_t kPrefixLen = sizeof kPrefix - 1;
/* The socket buffer of a reader of short messages. */
constexpr int kSmallReceiveBuffer = 32 * 1024;
} // namespace

std::string mailslot_channel(const std::string &mailslot)
{
    // Using <= rejects a name that is only the prefix, since it has no channel part. strncasecmp
    // ignores case, so "\\.\MAILSLOT\log" gives "log".
    if (mailslot.size() <= kPrefixLen || strncasecmp(mailslot.c_str(), kPrefix, kPrefixLen) != 0)
        return {};
    std::string name = mailslot.substr(kPrefixLen);
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return {};
    return name;
}

bool MailslotServer::create(const std::string &mailslot, std::size_t max_message)
{
    close();
    std::string channel = mailslot_channel(mailslot);
    if (channel.empty() || !listener_.bind(channel))
        return false;
    name_ = mailslot;
    max_message_ = max_message;
    dropped_ = {};
    // Only a reader with a largest message shrinks the buffer; a failure of this call does not
    // fail create.
    if (max_message != 0)
        listener_.set_receive_buffer(kSmallReceiveBuffer);
    return true;
}

MailslotServer::Dropped MailslotServer::take_dropped() { return std::exchange(dropped_, Dropped{}); }

bool MailslotServer::take(std::vector<char> &message, int timeout_ms)
{
    std::size_t full = 0;
    // Asking for max_message_ + 1 bytes shows whether a message is too long. With max 100, a
    // 150-byte message gives full 150 > 100 and is dropped, while a 100-byte one is queued.
    // Returning true for a dropped message lets drain go on.
    if (!listener_.receive(message, timeout_ms, max_message_ ? max_message_ + 1 : 0, &full))
        return false;
    if (max_message_ != 0 && full > max_message_) {
        ++dropped_.count;
        dropped_.last_size = full;
        message.clear();
        return true;
    }
    queue_.push_back(std::move(message));
    // Resets the moved-from vector so the caller's buffer is empty again.
    message = {};
    return true;
}

void MailslotServer::close()
{
    listener_.close();
    queue_.clear();
    name_.clear();
}

int MailslotServer::drain()
{
    if (!listener_.is_open())
        return EBADF;
    std::vector<char> message;
    // Stops once the queue holds kMailslotQueue messages, leaving the rest in the socket, or at
    // the first take that finds nothing. A plain timeout gives error 0.
    while (queue_.size() < kMailslotQueue) {
        if (!take(message, 0))
            return listener_.error();
    }
    return 0;
}

MailslotInfo MailslotServer::info()
{
    MailslotInfo info;
    const int error = drain();
    // The error is reported only when nothing is queued, so messages already taken can still be
    // counted and read.
    if (error != 0 && queue_.empty()) {
        info.error = error;
        return info;
    }
    info.count = queue_.size();
    if (!queue_.empty())
        info.next_size = static_cast<long>(queue_.front().size());
    return info;
}

std::optional<std::vector<char>> MailslotServer::read(int timeout_ms)
{
    const int error = drain();
    // Waits only when nothing is queued, the socket did not fail and a timeout was given. The
    // second drain queues whatever arrived after the awaited message.
    if (queue_.empty() && error == 0 && timeout_ms != 0) {
        std::vector<char> message;
        take(message, timeout_ms);
        drain();
    }
    if (queue_.empty())
        return std::nullopt;
    std::vector<char> message = std::move(queue_.front());
    queue_.pop_front();
    return message;
}

bool MailslotClient::open(const std::string &mailslot)
{
    channel_.clear();
    std::string channel = mailslot_channel(mailslot);
    // The listener is checked only here; if the reader leaves later, write fails instead.
    if (channel.empty() || !dgram_listening(channel))
        return false;
    channel_ = channel;
    return true;
}

bool MailslotClient::write(const void *data, std::size_t size) const
{
    return !channel_.empty() && dgram_send(channel_, data, size);
}

bool mailslot_send(const std::string &mailslot, const void *data, std::size_t size)
{
    MailslotClient client;
    return client.open(mailslot) && client.write(data, size);
}

} // namespace qvx::platform
