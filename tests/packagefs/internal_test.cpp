/* Pieces inside the library: the side-file parser, the rule for which
 * paths have mounts, path splitting and the lock's conventional name. */
#include "mounts.h"
#include "package_lock.h"
#include "paths.h"

#include <gtest/gtest.h>

using namespace qvx::fs;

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
    const Case cases[] = {
        {"/opt/vx.qpk", true}, {"\\\\server\\vx.qpk", true}, {"C:\\Help\\vx.qpk", true}, {"dir/a:b.qpk", true},
        {"vx.qpk", false},     {"./vx.qpk", false},          {".:x", false},            {"", false},
        {"sub/vx.qpk", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(path_has_mounts(c.path), c.has) << c.path;
}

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

TEST(PackageLockName, FollowsTheConventionalForm)
{
    using qvx::platform::package_mutex_name;
    EXPECT_EQ(package_mutex_name("D:\\a\\b.qpk"), "Global\\D:@a@b.qpkqvfs");
    EXPECT_EQ(package_mutex_name("C:\\Help\\vx.qpk"), "Global\\C:@Help@vx.qpkqvfs");
    EXPECT_EQ(package_mutex_name("\\\\srv\\x.qpk"), "Global\\@@srv@x.qpkqvfs");
    EXPECT_EQ(package_mutex_name("/opt/x.qpk"), "Global\\/opt/x.qpkqvfs");
    EXPECT_EQ(package_mutex_name(""), "");
}
