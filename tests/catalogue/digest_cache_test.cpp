/*
 * Remembered package digests: a later start hashes no unchanged package,
 * every kind of change is hashed again, a file changed too recently to be
 * trusted is hashed again, and a damaged side file is ignored and rebuilt.
 * The hasher counts the files it reads in full.
 */
#include "catalogue.h"
#include "digest_cache.h"
#include "md5.h"
#include "package_list.h"
#include "rebuild_worker.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace {

using namespace qvx::shell;
using qvx::test::TempDir;
namespace fs = std::filesystem;

class DigestCacheTest : public ::testing::Test {
protected:
    static constexpr int kPackages = 6;

    void SetUp() override
    {
        write("index_db.dat", "");
        std::string list;
        for (int i = 0; i < kPackages; ++i) {
            write(name(i), "package " + std::to_string(i) + std::string(5000, 'x'));
            list += package_list_line(name(i), md5_hex(read(name(i))));
        }
        write("qpk.list", list);
    }
    static std::string name(int i) { return "p" + std::to_string(i) + ".qpk"; }
    void write(const std::string &file, const std::string &content)
    {
        std::ofstream(dir / file, std::ios::binary | std::ios::trunc) << content;
    }
    std::string read(const std::string &file)
    {
        std::ifstream in(dir / file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /* Counts the files read in full; the clock, when `settled`, stands an
     * hour ahead so the files just written count as settled. */
    DigestSource source(bool settled = true)
    {
        DigestSource s;
        s.hash = [this](const std::string &path) {
            ++reads[fs::path(path).filename().string()];
            return md5_file(path);
        };
        if (settled)
            s.now = [] { return std::time(nullptr) + 3600; };
        return s;
    }
    std::unique_ptr<Catalogue> build(bool settled = true)
    {
        reads.clear();
        return Catalogue::build(dir.path(), IndexEngine{}, source(settled));
    }
    static std::map<std::string, int> statuses(const Catalogue &c)
    {
        std::map<std::string, int> out;
        for (const auto &e : c.entries())
            out[e->name] = e->status;
        return out;
    }
    std::map<std::string, int> all(int status)
    {
        std::map<std::string, int> out;
        for (int i = 0; i < kPackages; ++i)
            out[name(i)] = status;
        return out;
    }

    TempDir dir;
    std::map<std::string, int> reads; /* file name -> times hashed */
};

TEST_F(DigestCacheTest, LaterStartReadsNoPackageAndEveryChangeIsHashedAgain)
{
    auto first = build();
    EXPECT_EQ(kPackages, static_cast<int>(reads.size())) << "the first start hashes every package once";
    EXPECT_EQ(all(kStatusCurrent), statuses(*first));
    ASSERT_TRUE(fs::exists(dir / kDigestSideFile));
    std::string list = read("qpk.list");

    auto later = build();
    EXPECT_TRUE(reads.empty()) << "a later start reads no package";
    EXPECT_EQ(all(kStatusCurrent), statuses(*later));
    EXPECT_TRUE(later->index_ready());
    EXPECT_EQ(list, read("qpk.list")) << "the list stays exactly as it was";

    /* Each kind of change to p1: hashed again, found changed (or, for a
     * change that keeps the bytes, found current), and only p1 is read. */
    struct Change {
        const char *what;
        std::function<void()> make;
        int status;
    } changes[] = {
        {"same size, other bytes", [&] { write(name(1), "PACKAGE 1" + std::string(5000, 'x')); }, kStatusIndex},
        {"grown", [&] { write(name(1), read(name(1)) + "more"); }, kStatusIndex},
        {"replaced by a rename",
         [&] {
             write("new.tmp", "replacement");
             fs::rename(dir / "new.tmp", dir / name(1));
         },
         kStatusIndex},
        {"times set back, bytes kept",
         [&] {
             std::string keep = read(name(1));
             write(name(1), "x");
             write(name(1), keep);
             struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
             ASSERT_EQ(0, ::utimensat(AT_FDCWD, (dir / name(1)).c_str(), old, 0));
         },
         kStatusIndex},
    };
    for (const Change &c : changes) {
        c.make();
        auto cat = build();
        EXPECT_EQ((std::map<std::string, int>{{name(1), 1}}), reads) << c.what;
        EXPECT_EQ(c.status, statuses(*cat)[name(1)]) << c.what;
        EXPECT_FALSE(cat->index_ready()) << c.what;
        auto again = build();
        EXPECT_TRUE(reads.empty()) << c.what << ": the new digest is remembered";
    }
}

/* The rebuild lists every current package with its digest and reads none
 * of them again; a package it indexes is hashed once. */
TEST_F(DigestCacheTest, RebuildReadsOnlyWhatChanged)
{
    build();
    write(name(2), "changed");
    auto cat = build();
    EXPECT_EQ((std::map<std::string, int>{{name(2), 1}}), reads);
    IndexEngine engine;
    engine.create_indexs = [](const char *, int) { return 0; };
    Catalogue &c = *cat;
    c.engine() = engine;
    rebuild_indexes(c);
    EXPECT_EQ((std::map<std::string, int>{{name(2), 1}}), reads) << "nothing read again";
    EXPECT_TRUE(c.index_ready());
    EXPECT_NE(std::string::npos, read("qpk.list").find(package_list_line(name(2), md5_hex("changed"))));
    auto later = build();
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(all(kStatusCurrent), statuses(*later));
}

/* A file changed within the last moments before it was hashed could change
 * again without its times moving: its digest is not carried to the next
 * start. */
TEST_F(DigestCacheTest, FreshlyWrittenPackagesAreNotTrusted)
{
    build(false);
    EXPECT_EQ(kPackages, static_cast<int>(reads.size()));
    build(false);
    EXPECT_EQ(kPackages, static_cast<int>(reads.size())) << "files written just now are hashed again";
}

/* Any damage to the side file: ignored as a whole, every package hashed
 * once, the file written anew and trusted at the start after. */
TEST_F(DigestCacheTest, DamagedSideFileIsIgnoredAndRebuilt)
{
    build();
    const std::string good = read(kDigestSideFile);
    std::string flipped = good;
    flipped[flipped.find('\n') + 3] ^= 1; /* a digit of the first line's device */
    std::string wrong_digest = good;
    std::size_t digest_at = wrong_digest.find('\n', wrong_digest.find('\n') + 1) - 32;
    wrong_digest[digest_at] = wrong_digest[digest_at] == '0' ? '1' : '0';
    struct Damage {
        const char *what;
        std::string bytes;
    } damages[] = {
        {"empty", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"end line missing", good.substr(0, good.rfind("end "))},
        {"a digit changed", flipped},
        {"a digest changed", wrong_digest},
        {"another header", "qvx-digests 9" + good.substr(good.find('\n'))},
        {"no text", std::string("\0\x01\x02\xff", 4)},
        {"extra line after the end", good + "1 2 3 4 5 6 7 0123456789abcdef0123456789abcdef\n"},
    };
    for (const Damage &d : damages) {
        write(kDigestSideFile, d.bytes);
        auto cat = build();
        EXPECT_EQ(kPackages, static_cast<int>(reads.size())) << d.what;
        EXPECT_EQ(all(kStatusCurrent), statuses(*cat)) << d.what;
        EXPECT_EQ(good, read(kDigestSideFile)) << d.what << ": written anew";
        build();
        EXPECT_TRUE(reads.empty()) << d.what;
    }
}

/* A side file that cannot be written costs time, nothing else. */
TEST_F(DigestCacheTest, UnwritableSideFileOnlyCostsTime)
{
    fs::create_directory(dir / kDigestSideFile);
    auto cat = build();
    EXPECT_EQ(all(kStatusCurrent), statuses(*cat));
    EXPECT_TRUE(cat->index_ready());
    build();
    EXPECT_EQ(kPackages, static_cast<int>(reads.size()));
    EXPECT_TRUE(fs::is_directory(dir / kDigestSideFile));
}

} // namespace
