/* The topic-metadata reader with what it keeps: one open of a package for
 * many topics, none while nothing changed, fresh reads after the package,
 * its mounts side file or a mounted package changed, the record rules of a
 * single reading kept, the collection names of the labels, and readers on
 * several threads at once. */
#include "package_builder.h"
#include "temp_dir.h"
#include "topic_meta_file.h"

#include <gtest/gtest.h>

#include <qvx_fs.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace qvx::shell;
using qvx::test::make_package;
using qvx::test::PackageFiles;

class TopicMetaCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_topic_meta_cache();
        package_ = (dir_.path() / "a.qpk").string();
        PackageFiles files;
        for (int i = 0; i < 20; ++i)
            files.push_back({"/t/p" + std::to_string(i) + ".htm.meta",
                             "Title:Page " + std::to_string(i) + "\nLabel:ARM7;ARM9\nLevel:" + std::to_string(i)});
        files.push_back({"/t/partial.htm.meta", "Brief:only a brief"});
        files.push_back({"/Getting Started/a.htm.meta", "Title:Intro\r\nLabel:IDE;arm9;;ARM11"});
        ASSERT_TRUE(make_package(package_, files));
    }

    topic_meta record(const std::string &topic) const
    {
        topic_meta m;
        m.topic_path = topic;
        m.package = package_;
        return m;
    }

    /* Rewrites one metadata file through the library (the package file's
     * stamp changes with it). */
    void rewrite(const std::string &path, const std::string &text)
    {
        qvx_fs_package p = qvx_fs_open(package_.c_str());
        ASSERT_NE(nullptr, p);
        qvx_fs_rmfil(p, path.c_str());
        qvx_fs_file f = qvx_fs_mkfil(p, path.c_str());
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(static_cast<int>(text.size()), qvx_fs_file_write(f, text.data(), static_cast<int>(text.size())));
        qvx_fs_file_close(f);
        qvx_fs_close(p);
    }

    qvx::test::TempDir dir_{"qvx-meta-cache"};
    std::string package_;
};

TEST_F(TopicMetaCache, ManyTopicsOneOpenThenNone)
{
    std::vector<topic_meta> metas;
    for (int i = 0; i < 20; ++i)
        metas.push_back(record("/t/p" + std::to_string(i) + ".htm"));
    metas.push_back(record("/t/missing.htm"));
    const std::uint64_t before = topic_meta_package_opens();
    std::vector<bool> found = read_topic_metas(metas);
    EXPECT_EQ(before + 1, topic_meta_package_opens());
    ASSERT_EQ(21u, found.size());
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(found[i]);
        EXPECT_EQ("Page " + std::to_string(i), metas[i].title);
        EXPECT_EQ(i, metas[i].level);
    }
    EXPECT_FALSE(found[20]);

    /* known now, the missing one included: no open at all */
    for (int i = 0; i < 20; ++i) {
        topic_meta m = record("/t/p" + std::to_string(i) + ".htm");
        EXPECT_TRUE(read_topic_meta(m));
        EXPECT_EQ("Page " + std::to_string(i), m.title);
    }
    topic_meta missing = record("/t/missing.htm");
    missing.title = "old";
    missing.level = 4;
    EXPECT_FALSE(read_topic_meta(missing));
    EXPECT_EQ("", missing.title);
    EXPECT_EQ(4, missing.level);
    EXPECT_EQ(before + 1, topic_meta_package_opens());
}

/* A kept record gives what a reading of the file gives: keys missing from
 * the file leave their fields, "%20" and blanks around the path count. */
TEST_F(TopicMetaCache, KeptRecordsKeepTheReadingRules)
{
    for (int pass = 0; pass < 2; ++pass) {
        topic_meta m = record("/t/partial.htm");
        m.title = "kept";
        m.level = 7;
        m.label = "L";
        ASSERT_TRUE(read_topic_meta(m)) << pass;
        EXPECT_EQ("kept", m.title);
        EXPECT_EQ("only a brief", m.brief);
        EXPECT_EQ(7, m.level);
        EXPECT_EQ("L", m.label);

        topic_meta spaced = record(" /Getting%20Started/a.htm\t");
        ASSERT_TRUE(read_topic_meta(spaced));
        EXPECT_EQ("Intro", spaced.title);
    }
}

TEST_F(TopicMetaCache, AChangedPackageIsReadAgain)
{
    topic_meta m = record("/t/p1.htm");
    ASSERT_TRUE(read_topic_meta(m));
    EXPECT_EQ("Page 1", m.title);
    rewrite("/t/p1.htm.meta", "Title:Changed");
    const std::uint64_t before = topic_meta_package_opens();
    topic_meta again = record("/t/p1.htm");
    ASSERT_TRUE(read_topic_meta(again));
    EXPECT_EQ("Changed", again.title);
    EXPECT_EQ(before + 1, topic_meta_package_opens());

    /* a package file replaced by another one (a new inode) */
    const std::string other = (dir_.path() / "b.qpk").string();
    ASSERT_TRUE(make_package(other, {{"/t/p1.htm.meta", "Title:Replaced"}}));
    std::filesystem::rename(other, package_);
    topic_meta replaced = record("/t/p1.htm");
    ASSERT_TRUE(read_topic_meta(replaced));
    EXPECT_EQ("Replaced", replaced.title);

    /* gone: false, and nothing kept answers for it */
    std::filesystem::remove(package_);
    topic_meta gone = record("/t/p1.htm");
    EXPECT_FALSE(read_topic_meta(gone));
}

/* Metadata read through a mount: a change of the mounted package, or of
 * the side file, is noticed although the mounting package stayed as it was. */
TEST_F(TopicMetaCache, MountedPackagesAreWatchedToo)
{
    const std::string sub = (dir_.path() / "sub.qpk").string();
    ASSERT_TRUE(make_package(sub, {{"/x.htm.meta", "Title:Sub one"}}));
    {
        std::ofstream side(package_ + ".mounts");
        side << "/sub=" << sub << "\n";
    }
    topic_meta m = record("/sub/x.htm");
    ASSERT_TRUE(read_topic_meta(m));
    EXPECT_EQ("Sub one", m.title);

    const std::string other = (dir_.path() / "sub2.qpk").string();
    ASSERT_TRUE(make_package(other, {{"/x.htm.meta", "Title:Sub two"}}));
    std::filesystem::rename(other, sub);
    topic_meta again = record("/sub/x.htm");
    ASSERT_TRUE(read_topic_meta(again));
    EXPECT_EQ("Sub two", again.title);

    std::filesystem::remove(package_ + ".mounts");
    topic_meta unmounted = record("/sub/x.htm");
    EXPECT_FALSE(read_topic_meta(unmounted));
}

TEST_F(TopicMetaCache, CollectionNamesOfAllLabels)
{
    const std::string second = (dir_.path() / "c.qpk").string();
    ASSERT_TRUE(make_package(second, {{"/deep/er/x.htm.meta", "Label:Zeta;ARM10"}, {"/y.htm", "<p>"}}));
    const std::vector<std::string> want = {"ARM7", "ARM9", "arm9", "ARM10", "ARM11", "IDE", "Zeta"};
    EXPECT_EQ(want, collection_names({package_, second, (dir_.path() / "none.qpk").string()}));
    const std::uint64_t before = topic_meta_package_opens();
    EXPECT_EQ(want, collection_names({package_, second}));
    EXPECT_EQ(before, topic_meta_package_opens()) << "known names open nothing";

    EXPECT_EQ((std::vector<std::string>{"a", "b"}), label_collections(";a;;b;"));
    EXPECT_TRUE(label_has_collection("ARM7;ARM9", "ARM9"));
    EXPECT_FALSE(label_has_collection("ARM7;ARM9", "arm9"));
    EXPECT_FALSE(label_has_collection("ARM7;ARM9", "ARM"));
    EXPECT_FALSE(label_has_collection("ARM7;ARM9", " ARM9"));
    EXPECT_TRUE(label_has_collection("ARM7;", "")) << "an empty piece is a piece";
}

/* The collection names of many packages (more than a handful, as a few
 * imported sets beside the shipped ones make): each package is opened
 * once, and a second pass opens none. */
TEST_F(TopicMetaCache, CollectionNamesOfManyPackagesOpenEachOnce)
{
    std::vector<std::string> packages;
    std::vector<std::string> want;
    for (int k = 0; k < 24; ++k) {
        packages.push_back((dir_.path() / ("m" + std::to_string(k) + ".qpk")).string());
        PackageFiles files;
        for (int i = 0; i < 30; ++i)
            files.push_back({"/t" + std::to_string(i) + ".htm.meta", "Title:T\nLabel:Set" + std::to_string(k)});
        ASSERT_TRUE(make_package(packages.back(), files));
        want.push_back("Set" + std::to_string(k));
    }
    std::sort(want.begin(), want.end(), [](const std::string &a, const std::string &b) {
        return std::stoi(a.substr(3)) < std::stoi(b.substr(3));
    });
    std::uint64_t before = topic_meta_package_opens();
    EXPECT_EQ(want, collection_names(packages));
    EXPECT_EQ(before + packages.size(), topic_meta_package_opens());
    before = topic_meta_package_opens();
    EXPECT_EQ(want, collection_names(packages));
    EXPECT_EQ(before, topic_meta_package_opens()) << "every package's names are still known";
    for (int k = 0; k < 24; ++k) {
        topic_meta m;
        m.package = packages[k];
        m.topic_path = "/t7.htm";
        ASSERT_TRUE(read_topic_meta(m));
    }
    EXPECT_EQ(before, topic_meta_package_opens()) << "and so is every record";
}

/* More packages than are kept, read from several threads at once: every
 * answer is right, whichever records were dropped. */
TEST_F(TopicMetaCache, ThreadsAndMorePackagesThanKept)
{
    std::vector<std::string> packages;
    for (int k = 0; k < 12; ++k) {
        packages.push_back((dir_.path() / ("p" + std::to_string(k) + ".qpk")).string());
        ASSERT_TRUE(make_package(packages.back(), {{"/a.htm.meta", "Title:P" + std::to_string(k)}}));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round) {
                const int k = (round * 5 + t) % 12;
                topic_meta m;
                m.package = packages[k];
                m.topic_path = "/a.htm";
                if (!read_topic_meta(m) || m.title != "P" + std::to_string(k))
                    ++wrong;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
}

} // namespace
