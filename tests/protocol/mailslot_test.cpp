/* Mailslots: names, messages in order with their sizes, and writers that
 * nobody reads. */
#include "mailslot.h"
#include "scratch_env.h"

#include <gtest/gtest.h>

using namespace qvx::platform;

TEST(Mailslot, NamesMapToChannels)
{
    struct Case {
        const char *mailslot;
        const char *channel; /* empty: not a mailslot name */
    } cases[] = {
        {"\\\\.\\mailslot\\sample_mailslot", "sample_mailslot"},
        {"\\\\.\\MailSlot\\klt", "klt"},
        {"\\\\.\\mailslot\\a\\b", "a\\b"},
        {"\\\\.\\mailslot\\", ""},
        {"\\\\.\\mailslot\\..", ""},
        {"\\\\.\\mailslot\\x/../../etc", ""},
        {"/usr/bin/Orkan-VX", ""},
        {"mailslot\\klt", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mailslot);
        EXPECT_EQ(mailslot_channel(c.mailslot), c.channel);
    }
}

TEST(Mailslot, MessagesArriveInOrderWithTheirSizes)
{
    ScratchEnv env;
    MailslotServer server;
    ASSERT_TRUE(server.create("\\\\.\\mailslot\\cmd"));
    EXPECT_EQ(server.info().count, 0u);
    EXPECT_EQ(server.info().next_size, -1);
    EXPECT_FALSE(server.read());

    MailslotClient a, b;
    ASSERT_TRUE(a.open("\\\\.\\mailslot\\cmd"));
    // The second client spells the prefix in capitals and still reaches the same slot, because
    // prefix matching ignores case.
    ASSERT_TRUE(b.open("\\\\.\\MAILSLOT\\cmd"));
    // The messages are plain text, then 9 bytes of UTF-8 with an embedded NUL, then an empty
    // message, then 40000 bytes. For the second, "1 " is 2 bytes, 帮助 is 6 bytes and the explicit
    // \0 is 1, so the length argument 9 keeps the NUL and drops the literal's terminator.
    const std::vector<std::string> sent = {"CLOSE", std::string("1 帮助\0", 9), "", std::string(40000, 'x')};
    ASSERT_TRUE(a.write(sent[0]));
    ASSERT_TRUE(b.write(sent[1]));
    ASSERT_TRUE(a.write(sent[2]));
    ASSERT_TRUE(b.write(sent[3]));

    // The queue follows write order across both clients, not per client. Each read lowers count by
    // one, and next_size is the size of the head message: at i=2, count is 2 and next_size is 0
    // for the empty message.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        MailslotInfo info = server.info();
        EXPECT_EQ(info.count, sent.size() - i);
        EXPECT_EQ(info.next_size, static_cast<long>(sent[i].size()));
        auto m = server.read();
        ASSERT_TRUE(m);
        EXPECT_EQ(std::string(m->begin(), m->end()), sent[i]);
    }
    EXPECT_EQ(server.info().count, 0u);
    /* waiting for the next one */
    EXPECT_FALSE(server.read(50));
    // mailslot_send opens, writes and finishes in one call. The timed read then returns the
    // message that is already queued.
    ASSERT_TRUE(mailslot_send("\\\\.\\mailslot\\cmd", "late", 4));
    auto late = server.read(2000);
    ASSERT_TRUE(late);
    EXPECT_EQ(std::string(late->begin(), late->end()), "late");
}

TEST(Mailslot, NobodyListeningAndNamesInUse)
{
    ScratchEnv env;
    MailslotClient client;
    // With no reader holding the name, open fails, a write on the unopened client fails, and the
    // one-shot send fails as well.
    EXPECT_FALSE(client.open("\\\\.\\mailslot\\nobody"));
    EXPECT_FALSE(client.write("x"));
    EXPECT_FALSE(mailslot_send("\\\\.\\mailslot\\nobody", "x", 1));

    MailslotServer first, second;
    ASSERT_TRUE(first.create("\\\\.\\mailslot\\klt"));
    EXPECT_FALSE(second.create("\\\\.\\mailslot\\klt")) << "a live reader keeps its name";
    EXPECT_FALSE(second.create("/not/a/mailslot"));
    ASSERT_TRUE(client.open("\\\\.\\mailslot\\klt"));
    // Closing the reader makes the still-open client's next write fail and frees the name, so the
    // second server can then take it.
    first.close();
    EXPECT_FALSE(client.write("gone")) << "the reader went away";
    ASSERT_TRUE(second.create("\\\\.\\mailslot\\klt"));
}

TEST(Mailslot, OversizedMessagesAreDropped)
{
    ScratchEnv env;
    MailslotServer server;
    // The second argument caps a message at 8 bytes. The 9-byte send still reports success but is
    // not queued. take_dropped reports the count and the last dropped size, then resets, so the
    // next call reports zero.
    ASSERT_TRUE(server.create("\\\\.\\mailslot\\small", 8));
    ASSERT_TRUE(mailslot_send("\\\\.\\mailslot\\small", "123456789", 9));
    ASSERT_TRUE(mailslot_send("\\\\.\\mailslot\\small", "12345678", 8));
    EXPECT_EQ(server.info().count, 1u);
    EXPECT_EQ(server.info().next_size, 8);
    const MailslotServer::Dropped dropped = server.take_dropped();
    EXPECT_EQ(dropped.count, 1u);
    EXPECT_EQ(dropped.last_size, 9u);
    EXPECT_EQ(server.take_dropped().count, 0u) << "told once";
}
