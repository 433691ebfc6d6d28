/* Pieces inside the library: the side-file parser, the rule for which
 * paths have mounts, path splitting, the lock's conventional name and
 * its table. */
#include "mounts.h"
#include "package_lock.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <unistd.h>

using namespace qvx::fs;

// Each case pairs side-file text with the lines parse_mounts must return, in order: CR and LF each
// end a line, a run of '=' splits a line once, and outer '=' are dropped ("=/a==b=" gives "/a" and
// "b"). Lines with no split, an empty side or a second split give nothing; spaces and duplicates
// are kept.
TEST(MountsFile, ParsesLinesAndPieces)
{
    using Lines = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string text;
        Lines used;
    };
    const Case cases[] = {
        {"", {}},
        {"/sub=/p/sub.qpk", {{"/sub", "/p/sub.qpk"}}},
        {"\r\n\r\n/a=A\r\n\n\rb==B\n", {{"/a", "A"}, {"b", "B"}}},
        {"no equals\n/x=y=z\n=only\nonly=\n===\n", {}},
        {" name = path \n", {{" name ", " path "}}},
        {"/a=1\n/a=2\n", {{"/a", "1"}, {"/a", "2"}}},
        {"=/a==b=\n", {{"/a", "b"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_mounts(c.text), c.used) << c.text;
}

TEST(MountsFile, OnlyAbsolutePathsHaveOne)
{
    struct Case {
        const char *path;
        bool has;
    };
    // Leading separators and drive letters count, as does a colon in a later piece, while bare and
    // dot-relative names do not.
    const Case cases[] = {
        {"/opt/vx.qpk", true},
        {"\\\\server\\vx.qpk", true},
        {"C:\\Help\\vx.qpk", true},
        {"dir/a:b.qpk", true},
        {"vx.qpk", false},
        {"./vx.qpk", false},
        {".:x", false},
        {"", false},
        {"sub/vx.qpk", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(path_has_mounts(c.path), c.has) << c.path;
}

// Both separators split, runs count as one, empty pieces are dropped, and "." and ".." stay as
// ordinary pieces.
TEST(Paths, SplitAtRunsOfEitherSeparator)
{
    using Parts = std::vector<std::string_view>;
    EXPECT_EQ(split_path("/a/b"), (Parts{"a", "b"}));
    EXPECT_EQ(split_path("a\\b"), (Parts{"a", "b"}));
    EXPECT_EQ(split_path("//a//b/"), (Parts{"a", "b"}));
    EXPECT_EQ(split_path("\\/\\"), Parts{});
    EXPECT_EQ(split_path(""), Parts{});
    EXPECT_EQ(split_path("/./.."), (Parts{".", ".."}));
}

// The expected names show the form: "Global\\" in front, each backslash turned to '@', forward
// slashes kept, "qvfs" appended; an empty path gives an empty name.
TEST(PackageLockName, FollowsTheConventionalForm)
{
    using qvx::platform::package_mutex_name;
    EXPECT_EQ(package_mutex_name("D:\\a\\b.qpk"), "Global\\D:@a@b.qpkqvfs");
    EXPECT_EQ(package_mutex_name("C:\\Help\\vx.qpk"), "Global\\C:@Help@vx.qpkqvfs");
    EXPECT_EQ(package_mutex_name("\\\\srv\\x.qpk"), "Global\\@@srv@x.qpkqvfs");
    EXPECT_EQ(package_mutex_name("/opt/x.qpk"), "Global\\/opt/x.qpkqvfs");
    EXPECT_EQ(package_mutex_name(""), "");
}

/* An acquisition whose flock fails (a descriptor that cannot carry one)
 * holds nothing: it says so, and another thread is not kept waiting. */
TEST(PackageLockTable, FailedFlockHoldsNothing)
{
    char name[] = "/tmp/qvx-lock-XXXXXX";
    const int rw = mkstemp(name);
    ASSERT_GE(rw, 0);
    // An O_PATH descriptor cannot carry flock, so acquiring through it must fail.
    const int no_lock = ::open(name, O_PATH | O_CLOEXEC);
    ASSERT_GE(no_lock, 0);
    {
        qvx::platform::PackageLock failed;
        EXPECT_FALSE(failed.acquire(no_lock, name));
        EXPECT_FALSE(failed.held());
        // If the failed lock still held its table entry, this second acquisition on the same name
        // would block, and the 60-second wait would time out.
        auto other = std::async(std::launch::async, [&] {
            qvx::platform::PackageLock lock;
            const bool got = lock.acquire(rw, name);
            lock.release();
            return got;
        });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_TRUE(other.get());
        failed.release(); /* harmless */
    }
    /* Nothing is left locked across processes either. */
    const int probe = ::open(name, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    // LOCK_NB succeeds only if no flock is left on the file.
    EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    ::close(no_lock);
    ::close(rw);
    ::unlink(name);
}
