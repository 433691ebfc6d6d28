/*
 * Tests of the private runtime directory (runtime_dir.h): made with mode
 * 0700, and unsafe directories (open to others, links, plain files) refused.
 */
#include "runtime_dir.h"
#include "scratch_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
