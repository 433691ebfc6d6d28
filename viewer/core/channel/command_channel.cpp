/*
 * The companion's command channel: the mailslot through which the program
 * that launched the viewer steers it, read one message per poll. The
 * definitions of command_channel.h.
 */
#include "command_channel.h"

#include "frame_ids.h"

#include <mailslot.h>
#include <text.h>
#include <trace.h>

#include <algorithm>

using qvx::platform::fs_trace;

namespace qvx::shell {

std::string channel_text(const std::vector<char> &message)
{
    // With no zero byte, end is message.end() and every byte read is taken.
    const auto end = std::find(message.begin(), message.end(), '\0');
    return std::string(message.begin(), end);
}

ChannelCommand parse_channel_command(const std::string &text)
{
    ChannelCommand c;
    // The match is exact and case-sensitive, so "close" or "CLOSE " falls through and is ignored.
    if (text == "CLOSE") {
        c.kind = ChannelCommand::kClose;
        return c;
    }
    // Text without a space, such as "1", stays kIgnored.
    const std::size_t space = text.find(' ');
    if (space == std::string::npos)
        return c;
    const std::string number = text.substr(0, space);
    // After trimming, "2   " has an empty argument and counts as a show command, not a keyword
    // lookup.
    const std::string_view argument = platform::trim(std::string_view(text).substr(space + 1));
    if (argument.empty()) {
        static constexpr std::pair<const char *, int> kShows[] = {{"1", kCmdContentsPane},
                                                                  {"2", kCmdIndexPane},
                                                                  {"3", kCmdFavoritesPane},
                                                                  {"4", kCmdResultsPane},
                                                                  {"5", kCmdSearchWindow}};
        // Each number appears once in the table, so at most one entry matches; for example, "3 "
        // gives kShow with kCmdFavoritesPane.
        for (const auto &[n, command] : kShows)
            if (number == n) {
                c.kind = ChannelCommand::kShow;
                c.command = command;
            }
        return c;
    }
    // Only 2 and 5 take an argument, so "1 x", "3 x" or "4 x" stay kIgnored.
    if (number == "2" || number == "5") {
        c.kind = number == "2" ? ChannelCommand::kKeyword : ChannelCommand::kSearch;
        c.argument = QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size()));
    }
    return c;
}

ChannelPoll poll_channel(platform::MailslotServer &mailslot, ChannelCommand &command)
{
    // The command is reset first, so no early return leaves a previous poll's command in place.
    command = ChannelCommand();
    const platform::MailslotInfo info = mailslot.info();
    // The mailslot stays open here, so the next poll asks again.
    if (info.error != 0) {
        fs_trace("GetMailslotInfo failed with %d.\n", info.error);
        return ChannelPoll::kInfoFailed;
    }
    /* messages too long that the mailslot threw away as it took them */
    if (const platform::MailslotServer::Dropped dropped = mailslot.take_dropped(); dropped.count > 0) {
        fs_trace("read fail");
        // Several drops are reported in one trace with their count and the last size, not one
        // trace per message.
        if (dropped.count == 1)
            fs_trace("a message of %zu bytes is longer than %zu: dropped", dropped.last_size, kChannelMessageMax);
        else
            fs_trace("%zu messages longer than %zu bytes dropped, the last of them a message of %zu bytes",
                     dropped.count, kChannelMessageMax, dropped.last_size);
        // Drops are reported before any waiting message is read; that message is taken by a later
        // poll.
        return ChannelPoll::kTooLong;
    }
    // A negative size means no message is waiting.
    if (info.next_size < 0)
        return ChannelPoll::kIdle;
    const std::optional<std::vector<char>> message = mailslot.read(0);
    if (!message) {
        fs_trace("read fail");
        // After a failed read the mailslot is closed, and the caller gets kReadFailed, never
        // kMessage.
        mailslot.close();
        return ChannelPoll::kReadFailed;
    }
    // A message over the limit is not parsed, and unlike a failed read it leaves the mailslot
    // open.
    if (message->size() > kChannelMessageMax) {
        fs_trace("read fail");
        fs_trace("a message of %zu bytes is longer than %zu: dropped", message->size(), kChannelMessageMax);
        return ChannelPoll::kTooLong;
    }
    const std::string text = channel_text(*message);
    fs_trace("%s", text.c_str());
    command = parse_channel_command(text);
    // The switch only writes traces; CLOSE is the one kind that also acts, by closing the
    // mailslot.
    switch (command.kind) {
    case ChannelCommand::kClose:
        mailslot.close();
        break;
    case ChannelCommand::kShow:
        fs_trace("Content,Index,Favor,Result,Search");
        break;
    case ChannelCommand::kKeyword:
        fs_trace("Index");
        break;
    case ChannelCommand::kSearch:
        fs_trace("Search");
        break;
    case ChannelCommand::kIgnored:
        break;
    }
    // kMessage is returned for ignored text too, with command.kind set to kIgnored.
    return ChannelPoll::kMessage;
}

} // namespace qvx::shell
