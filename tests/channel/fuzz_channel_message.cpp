// libFuzzer target: a mailslot message of the companion's channel, as the
// viewer reads it into its buffer, turned into text and a command.
#include "command_channel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<char> message(data, data + size);
    const std::string text = qvx::shell::channel_text(message);
    const qvx::shell::ChannelCommand command = qvx::shell::parse_channel_command(text);
    if ((command.kind == qvx::shell::ChannelCommand::kKeyword || command.kind == qvx::shell::ChannelCommand::kSearch) &&
        command.argument.isEmpty())
        __builtin_trap(); /* a command with an argument always has one */
    return 0;
}
