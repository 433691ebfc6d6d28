/*
 * CompanionLink: polling the companion's mailslot and turning each message
 * of the command channel into a request to the frame.
 */
#include "companion_link.h"

#include "command_channel.h"
#include "frame_ids.h"

#include <mailslot.h>
#include <trace.h>

namespace qvx::shell {

CompanionLink::CompanionLink(qvx::platform::MailslotServer *mailslot, std::function<bool()> busy)
    : mailslot_(mailslot), busy_(std::move(busy))
{
    timer_.setInterval(kMailslotPollMs);
    connect(&timer_, &QTimer::timeout, this, &CompanionLink::poll);
    if (active()) {
        qvx::platform::fs_trace("listen mailslot");
        timer_.start();
    }
}

bool CompanionLink::active() const { return mailslot_ && mailslot_->is_open(); }

void CompanionLink::poll()
{
    /* A closed channel (after "CLOSE" or a failed read) is never read again. */
    if (!active() || (busy_ && busy_()))
        return;
    ChannelCommand command;
    switch (poll_channel(*mailslot_, command)) {
    case ChannelPoll::kReadFailed:
        timer_.stop(); /* the channel is dead for this run */
        return;
    case ChannelPoll::kMessage:
        break;
    default:
        return;
    }
    switch (command.kind) {
    case ChannelCommand::kClose:
        timer_.stop();
        emit close_requested(); /* the mailslot is closed: this close is not only a hide */
        break;
    case ChannelCommand::kShow:
        emit command_requested(command.command);
        break;
    case ChannelCommand::kKeyword:
        emit keyword_requested(command.argument);
        break;
    case ChannelCommand::kSearch:
        emit search_requested(command.argument);
        break;
    case ChannelCommand::kIgnored:
        break;
    }
}

} // namespace qvx::shell
