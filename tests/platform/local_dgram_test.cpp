/*
 * Tests of the named local channels (local_dgram.h): delivery whole and in
 * order, private socket files, names taken over only from dead owners, bad
 * names refused.
 */
#include "local_dgram.h"
#include "scratch_env.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qvx::platform;

TEST(LocalDgram, NobodyListeningDropsSilently)
{
    ScratchRuntimeDir scratch;
    EXPECT_FALSE(dgram_listening("nobody"));
    EXPECT_FALSE(dgram_send("nobody", "x", 1));
}

TEST(LocalDgram, MessagesArriveWholeAndInOrder)
{
    ScratchRuntimeDir scratch;
    DgramListener reader;
    ASSERT_TRUE(reader.bind("chan"));
    EXPECT_TRUE(dgram_listening("chan"));
    EXPECT_EQ(reader.next_size(), -1);

    const std::vector<std::string> sent = {"first", "", std::string(5000, 'z'), "last"};
    for (const auto &m : sent)
        ASSERT_TRUE(dgram_send("chan", m.data(), m.size()));

    std::vector<char> got;
    for (const auto &m : sent) {
        EXPECT_EQ(reader.next_size(), static_cast<long>(m.size()));
        ASSERT_TRUE(reader.receive(got, 1000));
        EXPECT_EQ(std::string(got.begin(), got.end()), m);
    }
    EXPECT_FALSE(reader.receive(got, 0));
}

TEST(LocalDgram, SocketFileIsPrivateAndRemovedOnClose)
{
    ScratchRuntimeDir scratch;
    std::string path = scratch.dir() + "/chan";
    {
        DgramListener reader;
        ASSERT_TRUE(reader.bind("chan"));
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(LocalDgram, LiveNameIsNotStolenButDeadOneIsReused)
{
    ScratchRuntimeDir scratch;
    DgramListener first, second;
    ASSERT_TRUE(first.bind("chan"));
    EXPECT_FALSE(second.bind("chan"));
    first.close();

    // A reader that died leaves its socket file behind: bind a socket by
    // hand and close it without unlinking. A new reader takes the name over.
    std::string path = scratch.dir() + "/chan";
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_FALSE(dgram_listening("chan"));
    ASSERT_TRUE(second.bind("chan"));
    EXPECT_TRUE(dgram_send("chan", "hi", 2));
}

TEST(LocalDgram, BadNamesAreRefused)
{
    ScratchRuntimeDir scratch;
    DgramListener reader;
    for (const char *name : {"", ".", "..", "a/b", "../escape"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reader.bind(name));
        EXPECT_FALSE(dgram_send(name, "x", 1));
    }
    // A name that is not a socket (a regular file) is never replaced.
    std::string file = scratch.dir() + "/plain";
    ASSERT_TRUE(dgram_listening("x") == false); // creates the runtime dir
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_FALSE(reader.bind("plain"));
    EXPECT_EQ(access(file.c_str(), F_OK), 0);
}
