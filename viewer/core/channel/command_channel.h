/*
 * The companion's command channel: the mailslot through which the program
 * that launched the viewer (an IDE) steers it, read one message per poll.
 *
 * A message is text of at most 260 bytes including its terminating zero; it
 * is read into a 260-byte buffer and its text is what comes before the
 * first zero byte, never more than the bytes read. The text is exactly
 * "CLOSE", or a command number, one space and an argument (ASCII white
 * space trimmed at both ends; a number followed only by white space has
 * none):
 *
 *   "1 " .. "5 "   show the contents, keyword, favorites or results pane,
 *                  or the search window (commands 32800, 32772, 32801,
 *                  32802, 32803)
 *   "2 WORD"       show the keyword pane and look WORD up there
 *   "5 TEXT"       a full-text search for TEXT
 *   "CLOSE"        end the channel and close the viewer
 *
 * Anything else (another number, no space, "close", an argument after 1, 3
 * or 4) is ignored; the channel has no replies. Arguments are UTF-8 text
 * (the system's multi-byte code page); bytes that are not UTF-8 arrive as
 * U+FFFD.
 *
 * Debug traces, in this order: "GetMailslotInfo failed with %d.\n" when the
 * mailslot cannot be asked; "read fail" when a read fails; the text of each
 * message read; "Content,Index,Favor,Result,Search" before a command without
 * argument; "Index" or "Search" before a command with one.
 *
 * Failures: when the mailslot cannot be asked, the poll ends and the next
 * one tries again. When a read fails the mailslot is closed: the channel is
 * dead for the rest of the run and the closed mailslot is never used again;
 * the viewer is then no companion any more, and its close box closes it.
 * A message longer than 260 bytes is not a failed channel: it alone is
 * dropped ("read fail" and a trace naming its size) and the launcher's later
 * messages, its "CLOSE" above all, still arrive. The viewer's mailslot
 * throws such messages away as it takes them from its socket (created with
 * kChannelMessageMax): a poll that finds some thrown away since the last
 * one says so once, naming the last one's size and how many there were,
 * and a flood of them holds up nothing behind it.
 */
#ifndef QVX_SHELL_COMMAND_CHANNEL_H
#define QVX_SHELL_COMMAND_CHANNEL_H

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace qvx::platform {
class MailslotServer;
}

namespace qvx::shell {

/* The read buffer: the longest message, its terminating zero included. */
inline constexpr std::size_t kChannelMessageMax = 260;

/* What one message asks for. */
struct ChannelCommand {
    enum Kind { kIgnored, kClose, kShow, kKeyword, kSearch };
    Kind kind = kIgnored;
    int command = 0;  /* kShow: the frame command that shows the pane or window */
    QString argument; /* kKeyword, kSearch: never empty */
};

/* The text of a message: its bytes up to the first zero byte (all of them
 * when there is none). */
std::string channel_text(const std::vector<char> &message);

/* The command a message text stands for; kIgnored for anything else. */
ChannelCommand parse_channel_command(const std::string &text);

/* What one poll did. */
enum class ChannelPoll {
    kIdle,       /* nothing waited */
    kInfoFailed, /* the mailslot could not be asked; try again next time */
    kTooLong,    /* a message longer than 260 bytes was dropped */
    kReadFailed, /* the read failed: the mailslot is closed for good */
    kMessage,    /* a message was read: `command` says what it asks */
};

/* One poll of an open mailslot: takes at most one message, writes the
 * traces above and fills `command` for kMessage. On "CLOSE" and on a failed
 * read the mailslot is closed before the call returns. */
ChannelPoll poll_channel(platform::MailslotServer &mailslot, ChannelCommand &command);

} // namespace qvx::shell

#endif
