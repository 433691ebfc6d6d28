/*
 * Tests of the private runtime directory (runtime_dir.h): made with mode
 * 0700, unsafe directories (open to others, links, plain files) refused,
 * and a squatted name leading to a private directory beside it.
 */
#include "local_dgram.h"
#include "runtime_dir.h"
#include "scratch_env.h"
#include "trace.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using qvx::platform::DgramListener;
using qvx::platform::ensure_private_dir;
using qvx::platform::runtime_dir;
using qvx::platform::runtime_path;

TEST(RuntimeDir, IsCreatedPrivate)
{
    ScratchRuntimeDir scratch;
    EXPECT_EQ(runtime_dir(), scratch.dir());
    struct stat st;
    ASSERT_EQ(lstat(scratch.dir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(runtime_path("ListWin"), scratch.dir() + "/ListWin");
}

TEST(RuntimeDir, RefusesUnsafeDirectories)
{
    ScratchRuntimeDir scratch;
    // Group- or world-accessible directory: not used, not silently fixed.
    ASSERT_EQ(mkdir(scratch.dir().c_str(), 0777), 0);
    ASSERT_EQ(chmod(scratch.dir().c_str(), 0777), 0);
    EXPECT_EQ(runtime_dir(), "");
    EXPECT_EQ(runtime_path("x"), "");

    // A symlink to a private directory is refused too: it could be swapped.
    std::string real = scratch.base() + "/real";
    ASSERT_TRUE(ensure_private_dir(real));
    std::string link = scratch.base() + "/link";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    EXPECT_FALSE(ensure_private_dir(link));

    // A plain file is not a directory.
    std::string file = scratch.base() + "/file";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_FALSE(ensure_private_dir(file));
    EXPECT_FALSE(ensure_private_dir(""));
}

namespace {

/* Where a squatted name leads: a private directory of ours beside it,
 * "<name>.XXXXXX", told to the trace, the squatter's entry left alone, and
 * the same directory on the next call. */
void expect_fallback(const std::string &parent, const std::string &name, DgramListener &listwin)
{
    const std::string expected = parent + "/" + name;
    const std::string dir = qvx::platform::private_dir_in(parent, name);
    ASSERT_EQ(dir.rfind(expected + ".", 0), 0u) << dir;
    EXPECT_EQ(dir.size(), expected.size() + 7);
    EXPECT_TRUE(ensure_private_dir(dir));
    std::vector<char> got;
    ASSERT_TRUE(listwin.receive(got, 1000));
    const std::string line(got.data());
    EXPECT_NE(line.find(expected + " is not this user's private directory"), std::string::npos) << line;
    EXPECT_NE(line.find(dir), std::string::npos) << line;
    EXPECT_EQ(qvx::platform::private_dir_in(parent, name), dir);
}

} // namespace

/* Someone who makes the expected name first (in /tmp anyone can) does not
 * stop the programs that meet there: they use a private directory of their
 * user beside it. */
TEST(PrivateDirIn, SquattedNamesFallBackToAPrivateDirectory)
{
    ScratchRuntimeDir scratch;
    DgramListener listwin;
    ASSERT_TRUE(listwin.bind(qvx::platform::kTraceListener));
    struct Case {
        const char *what;
        void (*squat)(const std::string &path, const std::string &base);
    } cases[] = {
        {"a directory open to others",
         [](const std::string &path, const std::string &) {
             ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
             ASSERT_EQ(chmod(path.c_str(), 0777), 0);
         }},
        {"a link to a private directory",
         [](const std::string &path, const std::string &base) {
             ASSERT_TRUE(ensure_private_dir(base + "/theirs"));
             ASSERT_EQ(symlink((base + "/theirs").c_str(), path.c_str()), 0);
         }},
        {"a plain file",
         [](const std::string &path, const std::string &) {
             FILE *f = fopen(path.c_str(), "w");
             ASSERT_NE(f, nullptr);
             fclose(f);
         }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string parent = scratch.base() + "/tmp" + std::to_string(n++);
        ASSERT_EQ(mkdir(parent.c_str(), 01777), 0);
        c.squat(parent + "/orkan-vx-1", scratch.base());
        expect_fallback(parent, "orkan-vx-1", listwin);
        struct stat st;
        EXPECT_EQ(lstat((parent + "/orkan-vx-1").c_str(), &st), 0) << "the squatter's entry stays";
    }

    /* a name of ours is used as it stands, with nothing said */
    const std::string parent = scratch.base() + "/tmp" + std::to_string(n);
    ASSERT_EQ(mkdir(parent.c_str(), 01777), 0);
    EXPECT_EQ(qvx::platform::private_dir_in(parent, "orkan-vx-1"), parent + "/orkan-vx-1");
    /* with the name squatted, every program takes the first fallback of
     * ours in name order: the one another program made before */
    const std::string squatted = parent + "/orkan-vx-2";
    ASSERT_EQ(mkdir(squatted.c_str(), 0755), 0);
    ASSERT_TRUE(ensure_private_dir(squatted + ".bbbbbb"));
    ASSERT_TRUE(ensure_private_dir(squatted + ".aaaaaa"));
    ASSERT_EQ(mkdir((squatted + ".000000").c_str(), 0755), 0); /* open to others: not ours to use */
    EXPECT_EQ(qvx::platform::private_dir_in(parent, "orkan-vx-2"), squatted + ".aaaaaa");
}

/* The case met in practice: another local user made the name first. */
TEST(PrivateDirIn, AnotherUsersDirectoryIsLeftToThem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a directory to another user";
    ScratchRuntimeDir scratch;
    DgramListener listwin;
    ASSERT_TRUE(listwin.bind(qvx::platform::kTraceListener));
    const std::string parent = scratch.base() + "/tmp";
    ASSERT_EQ(mkdir(parent.c_str(), 01777), 0);
    const std::string theirs = parent + "/orkan-vx-0";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    expect_fallback(parent, "orkan-vx-0", listwin);
    struct stat st;
    ASSERT_EQ(lstat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
}
