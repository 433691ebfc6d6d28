// The shared text helpers (trim, UTF-8 encoding) and whole-buffer file I/O.
#include "file_io.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvx::platform;

TEST(Text, TrimTakesAsciiWhiteSpaceOnlyFromBothEnds)
{
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"", ""},
        {" \t\r\n\f\v", ""},
        {"  a b  ", "a b"},
        {"\va\f", "a"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, // a no-break space is not ASCII white space
        {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3)},
    };
    // The cases are string_views, so the embedded-zero case keeps its length of 3. This checks
    // that trim counts bytes and does not stop at a zero.
    for (const auto &c : cases)
        EXPECT_EQ(trim(c.in), c.out) << '"' << c.in << '"';
}

// The pairs sit on each boundary between encoded lengths (0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000)
// and at 0x10FFFF. Surrogates and values above 0x10FFFF must come out as U+FFFD, the bytes EF BF
// BD.
TEST(Text, Utf8AtEveryLengthBoundaryAndReplacementForNonScalars)
{
    const struct {
        char32_t cp;
        std::string utf8;
    } cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x4E2D, "\xE4\xB8\xAD"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
        // Starting from "x" checks that append_utf8 appends to the string instead of replacing it.
        std::string out = "x";
        append_utf8(out, c.cp);
        EXPECT_EQ(out, "x" + c.utf8) << std::hex << static_cast<unsigned long>(c.cp);
    }
}

TEST(FileIo, WholeBuffersThroughAPipeAndErrorsWithTheirReason)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // More than a pipe holds at once: the reader must drain it while the
    // writer goes on, so the writer runs in a child process.
    std::string data(300000, '\0');
    // Since 7 and 256 share no factor, i*7 taken mod 256 passes through every byte value, zero
    // included. For example, i=37 gives 259, which is stored as 3.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        // _exit leaves the forked copy of the test without running exit handlers. Its exit code
        // carries write_all's result, which the parent checks through status == 0.
        _exit(write_all(fds[1], data.data(), data.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    // The "kept:" prefix shows that read_all appends to what the string already holds.
    std::string got = "kept:";
    EXPECT_TRUE(read_all(fds[0], got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, "kept:" + data);

    std::string out = "old";
    // A failed read_file leaves errno set and clears the output: "old" must be gone.
    EXPECT_FALSE(read_file("/nonexistent/qvx-file", out));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(read_file("/dev/null", out));
    EXPECT_TRUE(out.empty());

    // Writes to /dev/full fail with ENOSPC. Where the device cannot be opened, this check is
    // skipped.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        EXPECT_FALSE(write_all(full, "x", 1));
        EXPECT_EQ(errno, ENOSPC);
        ::close(full);
    }
    EXPECT_FALSE(write_all(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
}
