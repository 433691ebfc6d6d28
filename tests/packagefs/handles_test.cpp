/* Several handles of one package file in one process, and one handle used
 * from several threads: what one writes the others read at once, nothing
 * written is lost, and qpk check finds the package sound afterwards. */
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sys/wait.h>
#include <thread>

using namespace qvx::test;

namespace {

/* What "qpk check" says about the package at `path`; empty when sound. */
std::string check_problems(const std::string &path)
{
    const std::string command = std::string("'") + QPK_BINARY + "' check -q '" + path + "' 2>&1";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "qpk check did not start";
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::string();
    return out.empty() ? "qpk check failed" : out;
}

std::string file_name(int i) { return "/file" + std::to_string(i); }

/* Appends `data` at the end of the file at `path`. */
bool append(qvx_fs_package p, const char *path, const std::string &data)
{
    File f(qvx_fs_file_open(p, path));
    qvx_fs_stat st;
    return f && qvx_fs_file_fseek(f, qvx_fs_file_info(f, &st)) >= 0 &&
        qvx_fs_file_write(f, data.data(), int(data.size())) == int(data.size());
}

} // namespace

/* The owner opens the package a second time (another spelling of the same
 * file) while the first handle is open: each handle reads at once what the
 * other wrote, files and directories alike. */
TEST(TwoHandles, EachReadsWhatTheOtherWrote)
{
    TempDir dir;
    const std::string path = dir.file("two.qpk");
    Package a(path);
    Package b(dir.path().string() + "/./two.qpk");
    ASSERT_TRUE(a.p && b.p);

    ASSERT_TRUE(put_file(a, "/f", "one"));
    EXPECT_EQ(read_all(b, "/f"), "one");
    File through_b(qvx_fs_file_open(b, "/f"));
    ASSERT_TRUE(through_b);

    const std::string more = pattern(20000, 3);
    ASSERT_TRUE(append(a, "/f", more));
    qvx_fs_stat st;
    EXPECT_EQ(qvx_fs_file_info(through_b, &st), int(3 + more.size()));
    EXPECT_EQ(read_all(b, "/f"), "one" + more);

    qvx_fs_file_close(qvx_fs_mkdir(b, "/d"));
    ASSERT_TRUE(put_file(b, "/d/g", "gee"));
    EXPECT_EQ(list_dir(a, "/"), (std::vector<std::string>{"f", "d"}));
    EXPECT_EQ(read_all(a, "/d/g"), "gee");
    ASSERT_EQ(qvx_fs_rmfil(a, "/d"), 0);
    EXPECT_EQ(list_dir(b, "/"), std::vector<std::string>{"f"});
}

/* Both handles make files in turn, growing the same directory and taking
 * inodes and blocks from the same bitmaps: every file is there afterwards
 * with its bytes, and nothing leaks. */
TEST(TwoHandles, BothWritingLoseNothing)
{
    TempDir dir;
    const std::string path = dir.file("both.qpk");
    constexpr int kFiles = 42;
    {
        Package a(path);
        Package b(dir.path().string() + "//both.qpk");
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(put_file(i % 2 ? a : b, file_name(i).c_str(), pattern(100 + 900 * i, i))) << i;
        ASSERT_EQ(qvx_fs_rmfil(b, file_name(0).c_str()), 0);
        ASSERT_EQ(qvx_fs_rmfil(a, file_name(1).c_str()), 0);
    }
    EXPECT_EQ(check_problems(path), "");
    Package p(path);
    EXPECT_EQ(list_dir(p, "/").size(), std::size_t(kFiles - 2));
    for (int i = 2; i < kFiles; ++i)
        EXPECT_TRUE(read_all(p, file_name(i).c_str()) == pattern(100 + 900 * i, i)) << i;
}

/* Inodes 20 and 276 share a cache slot. A file handle whose copy was
 * refreshed (the cache's change counter then runs ahead of the table's)
 * still sees a change another handle stores after the slot held the other
 * inode and was read back from the table. */
TEST(TwoHandles, ChangeIsSeenAfterTheSlotWasReloaded)
{
    static_assert(qvx::fs::cache_slot(20) == qvx::fs::cache_slot(276));
    TempDir dir;
    const std::string path = dir.file("slots.qpk");
    write_file(path, small_package(64, 512, 4096));
    Package p(path);
    /* Inode n names the file "/n" + (n - 2). */
    for (int n = 2; n <= 276; ++n)
        ASSERT_TRUE(put_file(p, ("/n" + std::to_string(n - 2)).c_str(), "")) << n;
    File reader(qvx_fs_file_open(p, "/n18"));
    File writer(qvx_fs_file_open(p, "/n18"));
    ASSERT_TRUE(reader && writer);
    qvx_fs_stat st;
    ASSERT_EQ(qvx_fs_file_write(writer, "0123456789", 10), 10);
    EXPECT_EQ(qvx_fs_file_info(reader, &st), 10);
    File other(qvx_fs_file_open(p, "/n274"));
    ASSERT_TRUE(other);
    ASSERT_EQ(qvx_fs_file_write(writer, "abcdefghij", 10), 10);
    EXPECT_EQ(qvx_fs_file_info(reader, &st), 20);
    EXPECT_EQ(read_all(p, "/n18"), "0123456789abcdefghij");
}

/* Four threads share one package handle: each makes, fills and removes
 * files of its own, and all append whole records to one shared file
 * through one shared file handle. Every call is whole: no file, byte or
 * record is lost or torn, and the package is sound. */
TEST(OneHandleManyThreads, WritersLoseNothingAndLeaveASoundPackage)
{
    TempDir dir;
    const std::string path = dir.file("threads.qpk");
    write_file(path, small_package(256, 4096, 65536));
    constexpr int kThreads = 4, kFiles = 40, kRecords = 150, kRecord = 64;
    const auto record_of = [](int t, int k) {
        std::string r = "thread " + std::to_string(t) + " record " + std::to_string(k) + " ";
        r.resize(kRecord, char('a' + t));
        return r;
    };
    const auto contents = [](int t, int j) { return pattern(300 + 517 * j, unsigned(100 * t + j)); };
    {
        Package p(path);
        ASSERT_TRUE(p.p);
        qvx_fs_file_close(qvx_fs_mkfil(p, "/shared"));
        File shared(qvx_fs_file_open(p, "/shared"));
        ASSERT_TRUE(shared);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const std::string home = "/t" + std::to_string(t);
                qvx_fs_file_close(qvx_fs_mkdir(p, home.c_str()));
                for (int j = 0; j < kFiles; ++j) {
                    const std::string name = home + "/f" + std::to_string(j);
                    const std::string data = contents(t, j);
                    File f(qvx_fs_mkfil(p, name.c_str()));
                    for (std::size_t at = 0; f && at < data.size(); at += 100)
                        qvx_fs_file_write(f, data.data() + at, int(std::min<std::size_t>(100, data.size() - at)));
                    if (j % 4 == 3)
                        qvx_fs_rmfil(p, (home + "/f" + std::to_string(j - 1)).c_str());
                    for (int k = j * kRecords / kFiles; k < (j + 1) * kRecords / kFiles; ++k)
                        qvx_fs_file_write(shared, record_of(t, k).data(), kRecord);
                }
            });
        }
        for (std::thread &th : threads)
            th.join();
    }
    EXPECT_EQ(check_problems(path), "");
    Package p(path);
    for (int t = 0; t < kThreads; ++t) {
        const std::string home = "/t" + std::to_string(t);
        EXPECT_EQ(list_dir(p, home.c_str()).size(), std::size_t(kFiles - kFiles / 4)) << home;
        for (int j = 0; j < kFiles; ++j) {
            const std::string got = read_all(p, (home + "/f" + std::to_string(j)).c_str());
            if (j % 4 == 2)
                EXPECT_EQ(got, "<missing>") << home << " " << j;
            else
                EXPECT_TRUE(got == contents(t, j)) << home << " " << j;
        }
    }
    const std::string shared = read_all(p, "/shared");
    ASSERT_EQ(shared.size(), std::size_t(kThreads * kRecords * kRecord));
    std::set<std::string> records;
    for (std::size_t at = 0; at < shared.size(); at += kRecord)
        records.insert(shared.substr(at, kRecord));
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kRecords; ++k)
            EXPECT_EQ(records.count(record_of(t, k)), 1u) << t << " " << k;
}
