/* The companion's command channel over a real mailslot pair: the command
 * texts, one message per poll in the order sent, the 260-byte buffer
 * (messages of 0, 259, 260, 261 and 10,000 bytes, with and without their
 * zero byte), bytes that are not UTF-8, a flood of messages, a sender that
 * is gone before the read, a mailslot that cannot be asked, a failed read,
 * and the traces each step writes. */
#include "command_channel.h"
#include "frame_ids.h"
#include "scratch_env.h"

#include <local_dgram.h>
#include <mailslot.h>
#include <trace.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvx::shell;
using qvx::platform::mailslot_send;
using qvx::platform::MailslotServer;

namespace {

constexpr char kName[] = "\\\\.\\mailslot\\ide";

std::vector<std::string> drain_trace(qvx::platform::DgramListener &listwin)
{
    std::vector<std::string> lines;
    std::vector<char> m;
    while (listwin.receive(m, 0))
        lines.emplace_back(m.data(), strnlen(m.data(), m.size()));
    return lines;
}

/* A mailslot whose reads fail although a message waits. */
class FailingReads : public MailslotServer {
public:
    std::optional<std::vector<char>> read(int) override { return std::nullopt; }
};

class Channel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(listwin_.bind(qvx::platform::kTraceListener));
        ASSERT_TRUE(server_.create(kName, kChannelMessageMax)); /* as the viewer makes it */
    }
    bool send(const std::string &bytes) { return mailslot_send(kName, bytes.data(), bytes.size()); }
    ChannelPoll poll() { return poll_channel(server_, command_); }
    std::vector<std::string> trace() { return drain_trace(listwin_); }

    ScratchRuntimeDir runtime_;
    qvx::platform::DgramListener listwin_;
    MailslotServer server_;
    ChannelCommand command_;
};

} // namespace

TEST(ChannelCommands, TextsAndWhatTheyAsk)
{
    using K = ChannelCommand::Kind;
    struct Case {
        std::string text;
        K kind;
        int command;
        const char *argument;
    } cases[] = {
        {"CLOSE", K::kClose, 0, ""},
        {"close", K::kIgnored, 0, ""},
        {"CLOSE ", K::kIgnored, 0, ""},
        {"", K::kIgnored, 0, ""},
        {"1", K::kIgnored, 0, ""},
        {"1 ", K::kShow, kCmdContentsPane, ""},
        {"2   ", K::kShow, kCmdIndexPane, ""},
        {"3 \t\r\n", K::kShow, kCmdFavoritesPane, ""},
        {"4 ", K::kShow, kCmdResultsPane, ""},
        {"5 ", K::kShow, kCmdSearchWindow, ""},
        {"6 ", K::kIgnored, 0, ""},
        {"01 ", K::kIgnored, 0, ""},
        {" 1 ", K::kIgnored, 0, ""},
        {"1 x", K::kIgnored, 0, ""},
        {"3 x", K::kIgnored, 0, ""},
        {"4 x", K::kIgnored, 0, ""},
        {"2 pwm", K::kKeyword, 0, "pwm"},
        {"2 \t pwm  \r\n", K::kKeyword, 0, "pwm"},
        /* C++ names and filter codes reach the keyword pane whole */
        {"2 std::vector::push_back", K::kKeyword, 0, "std::vector::push_back"},
        {"2 std::chrono::duration::count:ARM", K::kKeyword, 0, "std::chrono::duration::count:ARM"},
        {"2 operator<<", K::kKeyword, 0, "operator<<"},
        {"2 pwm:3,10", K::kKeyword, 0, "pwm:3,10"},
        {"5 hello world", K::kSearch, 0, "hello world"},
        {"5  hello  world ", K::kSearch, 0, "hello  world"},
        {"5 定时器", K::kSearch, 0, "定时器"},
        {"2 a b c", K::kKeyword, 0, "a b c"},
        {"2\tpwm", K::kIgnored, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ChannelCommand got = parse_channel_command(c.text);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.command, c.command);
        EXPECT_EQ(got.argument.toStdString(), c.argument);
    }
    /* bytes that are not UTF-8 arrive as U+FFFD, never as a shorter text */
    const ChannelCommand bad = parse_channel_command("5 a\xff\xfe"
                                                     "b\xc3");
    EXPECT_EQ(bad.kind, ChannelCommand::kSearch);
    EXPECT_EQ(bad.argument, QStringLiteral("a\uFFFD\uFFFDb\uFFFD"));
}

TEST(ChannelCommands, TextEndsAtTheFirstZeroByte)
{
    EXPECT_EQ(channel_text({}), "");
    EXPECT_EQ(channel_text({'1', ' '}), "1 ");
    EXPECT_EQ(channel_text({'C', 'L', 'O', 'S', 'E', '\0'}), "CLOSE");
    EXPECT_EQ(channel_text({'1', ' ', '\0', 'x', '\0'}), "1 ");
    EXPECT_EQ(channel_text({'\0', 'C', 'L', 'O', 'S', 'E'}), "");
}

TEST_F(Channel, OneMessagePerPollInTheOrderSent)
{
    EXPECT_EQ(poll(), ChannelPoll::kIdle);
    ASSERT_TRUE(send(std::string("2 pwm", 6)));
    ASSERT_TRUE(send(std::string("5 hello world", 14)));
    ASSERT_TRUE(send(std::string("1 ", 3)));
    EXPECT_EQ(poll(), ChannelPoll::kMessage);
    EXPECT_EQ(command_.kind, ChannelCommand::kKeyword);
    EXPECT_EQ(command_.argument, QStringLiteral("pwm"));
    EXPECT_EQ(server_.info().count, 2u) << "one message per poll";
    EXPECT_EQ(poll(), ChannelPoll::kMessage);
    EXPECT_EQ(command_.kind, ChannelCommand::kSearch);
    EXPECT_EQ(command_.argument, QStringLiteral("hello world"));
    EXPECT_EQ(poll(), ChannelPoll::kMessage);
    EXPECT_EQ(command_.kind, ChannelCommand::kShow);
    EXPECT_EQ(command_.command, int(kCmdContentsPane));
    EXPECT_EQ(poll(), ChannelPoll::kIdle);
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"2 pwm", "Index", "5 hello world", "Search", "1 ",
                                        "Content,Index,Favor,Result,Search"}));

    ASSERT_TRUE(send(std::string("close", 6)));
    EXPECT_EQ(poll(), ChannelPoll::kMessage);
    EXPECT_EQ(command_.kind, ChannelCommand::kIgnored);
    EXPECT_TRUE(server_.is_open());
    ASSERT_TRUE(send(std::string("CLOSE", 6)));
    EXPECT_EQ(poll(), ChannelPoll::kMessage);
    EXPECT_EQ(command_.kind, ChannelCommand::kClose);
    EXPECT_FALSE(server_.is_open()) << "CLOSE ends the channel";
    EXPECT_FALSE(send("1 ")) << "nobody reads the name any more";
    EXPECT_EQ(trace(), (std::vector<std::string>{"close", "CLOSE"}));
}

/* The read buffer holds 260 bytes: up to that a message is read (its text
 * never goes beyond its bytes); a longer one is dropped alone and the
 * channel goes on. */
TEST_F(Channel, MessageSizesAroundTheBuffer)
{
    const std::string arg258(258, 'x');
    struct Case {
        const char *what;
        std::string bytes;
        ChannelPoll result;
        ChannelCommand::Kind kind;
        std::size_t argument_size;
    } cases[] = {
        {"0 bytes", std::string(), ChannelPoll::kMessage, ChannelCommand::kIgnored, 0},
        {"259 bytes with zero", "5 " + std::string(256, 'a') + '\0', ChannelPoll::kMessage, ChannelCommand::kSearch,
         256},
        {"260 bytes with zero", "5 " + std::string(257, 'b') + '\0', ChannelPoll::kMessage, ChannelCommand::kSearch,
         257},
        {"260 bytes without zero", "5 " + arg258, ChannelPoll::kMessage, ChannelCommand::kSearch, 258},
        {"261 bytes", "5 " + arg258 + '\0', ChannelPoll::kTooLong, ChannelCommand::kIgnored, 0},
        {"10,000 bytes", "5 " + std::string(9997, 'y') + '\0', ChannelPoll::kTooLong, ChannelCommand::kIgnored, 0},
        {"zero byte inside", std::string("2 pwm\0CLOSE", 11), ChannelPoll::kMessage, ChannelCommand::kKeyword, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(send(c.bytes));
        ASSERT_TRUE(send(std::string("4 ", 3)));
        EXPECT_EQ(poll(), c.result);
        EXPECT_EQ(command_.kind, c.kind);
        EXPECT_EQ(static_cast<std::size_t>(command_.argument.size()), c.argument_size);
        EXPECT_TRUE(server_.is_open());
        /* the channel still works: the next message is read */
        EXPECT_EQ(poll(), ChannelPoll::kMessage);
        EXPECT_EQ(command_.command, int(kCmdResultsPane));
        const std::vector<std::string> lines = trace();
        if (c.result == ChannelPoll::kTooLong) {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0], "read fail");
            EXPECT_NE(lines[1].find(std::to_string(c.bytes.size()) + " bytes"), std::string::npos) << lines[1];
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], channel_text(std::vector<char>(c.bytes.begin(), c.bytes.end())));
        }
    }
}

/* A flood: the socket holds a few messages and refuses more to their
 * sender; each look at the mailslot moves them into the reader's queue,
 * which keeps at most kMailslotQueue. Every message that was delivered is
 * read, one per poll, in order. */
TEST_F(Channel, ManyMessagesAtOnce)
{
    int delivered = 0;
    bool drained = false;
    while (delivered < 5000) {
        if (send("5 m" + std::to_string(delivered) + '\0')) {
            ++delivered;
            drained = false;
        } else if (!drained) {
            server_.info(); /* the socket is full: the reader takes what waits */
            drained = true;
        } else {
            break; /* the queue is full too */
        }
    }
    ASSERT_GT(delivered, int(qvx::platform::kMailslotQueue));
    EXPECT_LT(delivered, 5000) << "the reader's queue is bounded";
    EXPECT_EQ(server_.info().count, qvx::platform::kMailslotQueue);
    for (int i = 0; i < delivered; ++i) {
        ASSERT_EQ(poll(), ChannelPoll::kMessage) << i;
        ASSERT_EQ(command_.argument, QStringLiteral("m%1").arg(i));
    }
    EXPECT_EQ(poll(), ChannelPoll::kIdle);
}

/* A flood of messages too long for the channel, then a few commands and
 * CLOSE: the long ones are thrown away as they are taken from the socket
 * (none waits in the queue, whatever their number), one poll says so, and
 * the commands and CLOSE follow at once. */
TEST_F(Channel, CloseGetsThroughAFloodOfLongMessages)
{
    const std::string long_message = "5 " + std::string(60000, 'x');
    int sent_long = 0;
    for (int tries = 0; sent_long < 3000 && tries < 20000; ++tries) {
        if (send(long_message))
            ++sent_long;
        else
            server_.info(); /* the socket is full: the reader takes what waits */
    }
    ASSERT_EQ(sent_long, 3000);
    /* a sender tries again while the socket is full, as qvx-send does */
    auto deliver = [&](const std::string &bytes) {
        for (int tries = 0; tries < 100; ++tries) {
            if (send(bytes))
                return true;
            server_.info();
        }
        return false;
    };
    const int commands = 20;
    for (int i = 0; i < commands; ++i)
        ASSERT_TRUE(deliver("5 m" + std::to_string(i) + '\0'));
    ASSERT_TRUE(deliver(std::string("CLOSE", 6)));
    EXPECT_EQ(server_.info().count, std::size_t(commands) + 1) << "only the commands and CLOSE wait";
    trace();

    EXPECT_EQ(poll(), ChannelPoll::kTooLong);
    const std::vector<std::string> lines = trace();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "read fail");
    EXPECT_NE(lines[1].find(std::to_string(long_message.size()) + " bytes"), std::string::npos) << lines[1];
    for (int i = 0; i < commands; ++i) {
        ASSERT_EQ(poll(), ChannelPoll::kMessage) << i;
        EXPECT_EQ(command_.argument, QStringLiteral("m%1").arg(i));
    }
    EXPECT_EQ(poll(), ChannelPoll::kMessage);
    EXPECT_EQ(command_.kind, ChannelCommand::kClose);
    EXPECT_FALSE(server_.is_open());
}

TEST_F(Channel, SenderGoneBeforeTheRead)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(mailslot_send(kName, "2 pwm", 6) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(poll(), ChannelPoll::kMessage);
    EXPECT_EQ(command_.kind, ChannelCommand::kKeyword);
    EXPECT_EQ(command_.argument, QStringLiteral("pwm"));
}

/* The mailslot cannot be asked (its socket fails): traced, the poll ends,
 * the channel stays and the next poll tries again. */
TEST_F(Channel, MailslotThatCannotBeAsked)
{
    ASSERT_TRUE(send("1 "));
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_EQ(dup2(null, server_.fd()), server_.fd()); /* the socket becomes something else */
    close(null);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(poll(), ChannelPoll::kInfoFailed);
        EXPECT_TRUE(server_.is_open());
        EXPECT_EQ(trace(), std::vector<std::string>{"GetMailslotInfo failed with " + std::to_string(ENOTSOCK) + ".\n"});
    }
}

/* A failed read closes the mailslot for good: its name is free at once and
 * nothing is read from it again. */
TEST(ChannelFailure, FailedReadClosesTheMailslot)
{
    ScratchRuntimeDir runtime;
    qvx::platform::DgramListener listwin;
    ASSERT_TRUE(listwin.bind(qvx::platform::kTraceListener));
    FailingReads server;
    ASSERT_TRUE(server.create(kName, 0));
    ASSERT_TRUE(mailslot_send(kName, "1 ", 3));
    ChannelCommand command;
    EXPECT_EQ(poll_channel(server, command), ChannelPoll::kReadFailed);
    EXPECT_EQ(command.kind, ChannelCommand::kIgnored);
    EXPECT_FALSE(server.is_open());
    EXPECT_FALSE(mailslot_send(kName, "1 ", 3));
    EXPECT_EQ(drain_trace(listwin), std::vector<std::string>{"read fail"});
}
