/* The built-in self test writes its package where it is told and traces
 * its greeting. */
#include "support.h"

#include "local_dgram.h"

#include <gtest/gtest.h>
#include <stdlib.h>

using namespace qvx::test;

// QVX_SELFTEST_PATH sets where the package is written; the listener bound as "ListWin" receives
// the greeting.
TEST(SelfTest, BuildsItsTreeAtTheConfiguredPath)
{
    TempDir dir;
    const std::string path = dir.file("self.qpk");
    ASSERT_EQ(setenv("QVX_SELFTEST_PATH", path.c_str(), 1), 0);
    ASSERT_EQ(setenv("QVX_RUNTIME_DIR", dir.file("run").c_str(), 1), 0);
    write_file(path, std::string(100, 'x')); /* an old file is replaced */
    qvx::platform::DgramListener listener;
    ASSERT_TRUE(listener.bind("ListWin"));

    EXPECT_EQ(test_qvx(), 0);
    // The second run succeeds too, over the package the first run left.
    EXPECT_EQ(test_qvx(), 0) << "it can run again";

    std::vector<char> message;
    ASSERT_TRUE(listener.receive(message, 1000));
    // The message is 17 bytes: the 16 characters of the greeting and their terminating NUL.
    EXPECT_EQ(std::string(message.begin(), message.end()), std::string("Export Welldone!", 17));
    Package p(path);
    EXPECT_EQ(read_all(p, "/soso3/file1"),
              "super man in wonder woman\nsuper man in wonder woman\nsuper man in wonder woman\n");
    unsetenv("QVX_SELFTEST_PATH");
    unsetenv("QVX_RUNTIME_DIR");
}

TEST(SelfTest, DefaultsToTheTemporaryDirectory)
{
    TempDir dir;
    unsetenv("QVX_SELFTEST_PATH");
    ASSERT_EQ(setenv("TMPDIR", dir.path().c_str(), 1), 0);
    // Without QVX_SELFTEST_PATH, the package goes to lolo.qpk under TMPDIR.
    EXPECT_EQ(test_qvx(), 0);
    Package p(dir.file("lolo.qpk"));
    // Three lines of 26 bytes each, 25 characters and a newline, as in the first test.
    EXPECT_EQ(read_all(p, "/soso3/file1").size(), 3u * 26);
    unsetenv("TMPDIR");
}
