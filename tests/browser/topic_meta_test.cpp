/* The viewer's reading of a topic's ".meta" file out of its package: the
 * path it looks at, the fields it fills, and what a missing package or file
 * leaves in the record. */
#include "package_names.h"
#include "scratch_env.h"
#include "topic_meta_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

class TopicMetaFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        env_ = std::make_unique<ScratchEnv>();
        package_ = env_->root() + "/meta.qpk";
        big_.resize(1000);
        for (std::size_t i = 0; i < big_.size(); ++i)
            big_[i] = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(
            make_package(package_,
                         {
                             {"/Getting Started/a.htm", "<html></html>"},
                             {"/Getting Started/a.htm.meta",
                              "Title:Intro\r\nLevel:3\r\nCatIndex:yes\r\nBrief: first steps\n\nLabel:Basics;IDE"},
                             {"/gbk.htm.meta", "Title:\xB8\xC5\xCA\xF6\r\nCatIndex:1\r\n"},
                             {"/partial.htm.meta", "Brief:only a brief"},
                             {"/big.txt", big_},
                         }));
    }
    static void TearDownTestSuite() { env_.reset(); }

    static topic_meta record(const std::string &topic_path, const std::string &package)
    {
        topic_meta m;
        m.topic_path = topic_path;
        m.package = package;
        return m;
    }

    static std::unique_ptr<ScratchEnv> env_;
    static std::string package_;
    static std::string big_;
};

std::unique_ptr<ScratchEnv> TopicMetaFile::env_;
std::string TopicMetaFile::package_;
std::string TopicMetaFile::big_;

TEST_F(TopicMetaFile, ReadsTheFileBesideTheTopic)
{
    /* "%20" is a space and white space around the path goes */
    topic_meta m = record(" /Getting%20Started/a.htm \t", package_);
    ASSERT_TRUE(read_topic_meta(m));
    EXPECT_EQ("Intro", m.title);
    EXPECT_EQ(" first steps", m.brief);
    EXPECT_EQ(3, m.level);
    EXPECT_EQ("Basics;IDE", m.label);
    EXPECT_FALSE(m.cat_index);
    EXPECT_EQ(" /Getting%20Started/a.htm \t", m.topic_path);

    /* a file in the GBK code page reads as the same text as a UTF-8 one */
    topic_meta g = record("/gbk.htm", package_);
    ASSERT_TRUE(read_topic_meta(g));
    EXPECT_EQ("概述", g.title);
    EXPECT_TRUE(g.cat_index);
}

/* A bare package name is looked for in the package folders in their order
 * (the program directory, then the user's folder): the first that holds it
 * gives the file; paths and names no folder holds stay as they are. */
TEST_F(TopicMetaFile, BareNamesAreLookedForInThePackageFolders)
{
    const std::string program = env_->root() + "/program", user = env_->root() + "/user";
    ASSERT_EQ(0, ::mkdir(program.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(user.c_str(), 0700));
    ASSERT_TRUE(make_package(user + "/guide.qpk", {{"/a.htm.meta", "Title:The user's guide"}}));
    ASSERT_TRUE(make_package(user + "/both.qpk", {{"/a.htm.meta", "Title:user copy"}}));
    ASSERT_TRUE(make_package(program + "/both.qpk", {{"/a.htm.meta", "Title:program copy"}}));

    topic_meta before = record("/a.htm", "guide.qpk");
    EXPECT_FALSE(read_topic_meta(before)) << "the current directory does not hold it";

    qvx::topics::set_package_folders({program, user});
    const struct {
        const char *package, *file;
    } cases[] = {
        {"guide.qpk", "/user/guide.qpk"},
        {"both.qpk", "/program/both.qpk"},
        {"none.qpk", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.package);
        EXPECT_EQ(c.file ? env_->root() + c.file : std::string(c.package), qvx::topics::package_file(c.package));
    }
    EXPECT_EQ(package_, qvx::topics::package_file(package_));
    topic_meta guide = record("/a.htm", "guide.qpk"), both = record("/a.htm", "both.qpk");
    EXPECT_TRUE(read_topic_meta(guide));
    EXPECT_EQ("The user's guide", guide.title);
    EXPECT_TRUE(read_topic_meta(both));
    EXPECT_EQ("program copy", both.title);
    qvx::topics::set_package_folders({});
}

TEST_F(TopicMetaFile, KeysMissingFromTheFileKeepTheirFields)
{
    topic_meta m = record("/partial.htm", package_);
    m.title = "kept";
    m.level = 7;
    m.label = "L";
    ASSERT_TRUE(read_topic_meta(m));
    EXPECT_EQ("kept", m.title);
    EXPECT_EQ("only a brief", m.brief);
    EXPECT_EQ(7, m.level);
    EXPECT_EQ("L", m.label);
}

/* Without the package or without the file only the title is cleared, and a
 * missing package is never created by the attempt. */
TEST_F(TopicMetaFile, FailureClearsOnlyTheTitle)
{
    const std::string missing = env_->root() + "/missing.qpk";
    struct Case {
        std::string package;
        std::string topic;
    } cases[] = {
        {missing, "/Getting Started/a.htm"},
        {package_, "/nothing.htm"},
        {package_, "/Getting Started/a.htm.meta"}, /* reads ".meta.meta" */
        {env_->root(), "/a.htm"},                  /* a directory, not a package */
    };
    for (const Case &c : cases) {
        topic_meta m = record(c.topic, c.package);
        m.title = "old";
        m.brief = "b";
        m.level = 5;
        m.label = "l";
        m.cat_index = true;
        EXPECT_FALSE(read_topic_meta(m)) << c.package << " " << c.topic;
        EXPECT_EQ("", m.title);
        EXPECT_EQ("b", m.brief);
        EXPECT_EQ(5, m.level);
        EXPECT_EQ("l", m.label);
        EXPECT_TRUE(m.cat_index);
    }
    struct stat st;
    EXPECT_NE(0, stat(missing.c_str(), &st));
}

TEST_F(TopicMetaFile, PackageBytesAreTheWholeFile)
{
    qvx_fs_package pkg = qvx_fs_open(package_.c_str());
    ASSERT_NE(nullptr, pkg);
    std::vector<char> whole = read_package_bytes(pkg, "/big.txt");
    EXPECT_EQ(big_, std::string(whole.begin(), whole.end())); /* more than one 256-byte piece */
    EXPECT_TRUE(read_package_bytes(pkg, "/no/such/file").empty());
    qvx_fs_close(pkg);
}

} // namespace
