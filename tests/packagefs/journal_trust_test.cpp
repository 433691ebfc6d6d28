/* Whose journal is followed. A journal left by a killed change is rolled
 * back only into the package it was made for: not into a package laid down
 * later under the same name, and a new package given the name removes it
 * first. A journal that cannot be ours (a link, a pipe, a directory, a file
 * with a second name, one others may write, another user's) is never
 * followed: a writer is refused with a message naming it and nothing is
 * written through it; a reader reads the package as it stands. A journal
 * that older builds wrote is still rolled back. */
#include "qvx_fs_open.h"
#include "qvx_fs_transaction.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvx::test;
namespace fs = qvx::fs;

namespace {

constexpr int32_t kBs = 512;

std::string read_all_text(const std::string &path)
{
    const Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

/* Runs `body` in a forked child and returns its exit status (-1: it did
 * not end normally). */
int in_child(const std::function<int()> &body)
{
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class JournalTrust : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("p.qpk");
        journal_ = path_ + "-journal";
        write_file(path_, small_package(kBs, 256, 1024));
        qvx_fs_package p = qvx_fs_open(path_.c_str());
        ASSERT_TRUE(p);
        ASSERT_TRUE(put_file(p, "/old", pattern(3000, 1)));
        qvx_fs_close(p);
    }

    /* A change of the package killed half-way: /old removed, /half added,
     * the journal hot. */
    void kill_a_change()
    {
        ASSERT_EQ(in_child([this] {
                      qvx_fs_package p = qvx_fs_open(path_.c_str());
                      if (!p)
                          return 1;
                      fs::TransactionScope change(p);
                      if (qvx_fs_rmfil(p, "/old") != 0 || !put_file(p, "/half", pattern(2000, 2)))
                          return 2;
                      _exit(0); /* ends without commit or close: as if killed */
                  }),
                  0);
        ASSERT_TRUE(fs::journal_pending(path_.c_str()));
    }

    qvx_fs_package open(bool write, fs::OpenResult *why = nullptr)
    {
        fs::OpenMode mode;
        mode.write = write;
        mode.mounts = false;
        return fs::open_package(path_.c_str(), mode, why);
    }

    /* What a reader sees of /old and /half. */
    std::string seen()
    {
        qvx_fs_package p = open(false);
        if (!p)
            return "<refused>";
        const std::string old = read_all(p, "/old"), half = read_all(p, "/half");
        qvx_fs_close(p);
        return std::string(old == pattern(3000, 1)  ? "old"
                               : old == "<missing>" ? "-"
                                                    : "?") +
            "," +
            (half == pattern(2000, 2)  ? "half"
                 : half == "<missing>" ? "-"
                                       : "?");
    }

    TempDir dir_;
    std::string path_, journal_;
};

} // namespace

TEST_F(JournalTrust, OwnHotJournalIsRolledBack)
{
    kill_a_change();
    EXPECT_EQ(seen(), "old,-");
    EXPECT_FALSE(std::filesystem::exists(journal_));
}

/* The slot of an older build: magic "QVFSJRN1", its checksum (FNV-1a) at
 * 40 over bytes 0..39, nothing about the package. */
TEST_F(JournalTrust, JournalOfAnOlderBuildIsStillRolledBack)
{
    kill_a_change();
    Bytes j = read_file(journal_);
    ASSERT_GE(j.size(), 1024u);
    for (std::size_t slot : {0u, 512u}) {
        if (std::memcmp(&j[slot], "QVFSJRN2", 8) != 0)
            continue;
        j[slot + 7] = '1';
        uint32_t h = 2166136261u;
        for (std::size_t i = 0; i < 40; ++i) {
            h ^= j[slot + i];
            h *= 16777619u;
        }
        for (int i = 0; i < 4; ++i)
            j[slot + 40 + i] = static_cast<unsigned char>(h >> (8 * i));
        std::fill(j.begin() + static_cast<long>(slot) + 44, j.begin() + static_cast<long>(slot) + 512, 0);
    }
    write_file(journal_, j);
    ASSERT_EQ(::chmod(journal_.c_str(), 0600), 0);
    ASSERT_TRUE(fs::journal_pending(path_.c_str()));
    EXPECT_EQ(seen(), "old,-");
}

/* A package laid down later under the name (by a program that does not
 * know the journal) is another file: the journal is not replayed into it. */
TEST_F(JournalTrust, JournalOfAReplacedPackageIsNeverReplayed)
{
    kill_a_change();
    const std::string fresh = dir_.file("fresh.qpk");
    write_file(fresh, small_package(kBs, 256, 1024));
    {
        qvx_fs_package p = qvx_fs_open(fresh.c_str());
        ASSERT_TRUE(p);
        ASSERT_TRUE(put_file(p, "/new", pattern(1500, 3)));
        qvx_fs_close(p);
    }
    ASSERT_EQ(::rename(fresh.c_str(), path_.c_str()), 0);
    const Bytes before = read_file(path_);
    EXPECT_EQ(seen(), "-,-");
    EXPECT_TRUE(read_file(path_) == before) << "a reader wrote into the new package";
    qvx_fs_package p = open(true);
    ASSERT_TRUE(p);
    EXPECT_EQ(read_all(p, "/new"), pattern(1500, 3));
    qvx_fs_close(p);
    EXPECT_FALSE(std::filesystem::exists(journal_)) << "the writer removes a journal that is not the package's";
    EXPECT_TRUE(read_file(path_) == before);
}

/* The way qpk create and import give a new package its name: under the old
 * package's lock, the old journal goes first. */
TEST_F(JournalTrust, NewPackageTakingTheNameRemovesTheOldJournal)
{
    kill_a_change();
    const std::string fresh = dir_.file("fresh.qpk");
    write_file(fresh, small_package(kBs, 256, 1024));
    ASSERT_TRUE(fs::replace_package_file(fresh.c_str(), path_.c_str()));
    EXPECT_FALSE(std::filesystem::exists(journal_));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(seen(), "-,-");
    /* without a target the name is simply given */
    const std::string lone = dir_.file("lone.qpk");
    write_file(fresh, small_package(kBs, 256, 1024));
    EXPECT_TRUE(fs::replace_package_file(fresh.c_str(), lone.c_str()));
    EXPECT_TRUE(std::filesystem::exists(lone));
}

/* Each journal that cannot be ours: the writer is refused, nothing is
 * written through it, and a reader reads the package as it stands. */
TEST_F(JournalTrust, JournalThatCannotBeOursIsNeverFollowed)
{
    const std::string victim = dir_.file("victim.txt");
    const struct {
        const char *name;
        std::function<void()> lay;
        const char *seen; /* what a reader sees */
    } cases[] = {
        {"link to a file of the user's", [&] { ASSERT_EQ(::symlink(victim.c_str(), journal_.c_str()), 0); }, "old,-"},
        {"dangling link", [&] { ASSERT_EQ(::symlink(dir_.file("none").c_str(), journal_.c_str()), 0); }, "old,-"},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(journal_.c_str(), 0600), 0); }, "old,-"},
        {"directory", [&] { ASSERT_EQ(::mkdir(journal_.c_str(), 0700), 0); }, "old,-"},
        {"hot journal others may write",
         [&] {
             kill_a_change();
             ASSERT_EQ(::chmod(journal_.c_str(), 0666), 0);
         },
         "-,half"},
        {"hot journal with a second name",
         [&] {
             kill_a_change();
             ASSERT_EQ(::link(journal_.c_str(), dir_.file("second").c_str()), 0);
         },
         "-,half"},
    };
    const Bytes clean = read_file(path_);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path_, clean);
        write_file(victim, "the user's own file");
        c.lay();
        const Bytes before = read_file(path_);
        fs::OpenResult why = fs::OpenResult::kOk;
        qvx_fs_package p = open(true, &why);
        EXPECT_FALSE(p);
        qvx_fs_close(p);
        EXPECT_EQ(why, fs::OpenResult::kForeignJournal);
        EXPECT_EQ(seen(), c.seen);
        EXPECT_TRUE(read_file(path_) == before) << "the package was written";
        EXPECT_EQ(read_all_text(victim), "the user's own file");
        std::filesystem::remove_all(journal_);
        std::filesystem::remove(dir_.file("second"));
    }
    /* gone: the package opens for writing again */
    qvx_fs_package p = open(true);
    EXPECT_TRUE(p);
    qvx_fs_close(p);
}

/* A link laid under the journal's name after the package was opened (a
 * race): the first write that needs the journal fails; the file behind
 * the link is untouched. */
TEST_F(JournalTrust, LinkRacedInBeforeTheFirstWriteIsNotWrittenThrough)
{
    const std::string victim = dir_.file("victim.txt");
    write_file(victim, "the user's own file");
    qvx_fs_package p = open(true);
    ASSERT_TRUE(p);
    ASSERT_EQ(::symlink(victim.c_str(), journal_.c_str()), 0);
    EXPECT_FALSE(put_file(p, "/x", pattern(4000, 5)));
    EXPECT_EQ(qvx_fs_rmfil(p, "/old"), 1);
    qvx_fs_close(p);
    EXPECT_EQ(read_all_text(victim), "the user's own file");
    ::unlink(journal_.c_str());
    EXPECT_EQ(seen(), "old,-");
}

/* A journal another user made beside the package (in a folder both may
 * write): run as that user in a child when the test runs as root. */
TEST_F(JournalTrust, AnotherUsersJournalIsNeverFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user (setuid in a child)";
    kill_a_change();
    const Bytes forged = read_file(journal_);
    ASSERT_EQ(::unlink(journal_.c_str()), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 01777), 0);
    const Bytes before = read_file(path_);
    ASSERT_EQ(in_child([&] {
                  if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                      return 1;
                  write_file(journal_, forged);
                  return ::chmod(journal_.c_str(), 0600) == 0 ? 0 : 2;
              }),
              0);
    struct stat st;
    ASSERT_EQ(::stat(journal_.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 65534u);
    fs::OpenResult why = fs::OpenResult::kOk;
    qvx_fs_package p = open(true, &why);
    EXPECT_FALSE(p);
    qvx_fs_close(p);
    EXPECT_EQ(why, fs::OpenResult::kForeignJournal);
    EXPECT_EQ(seen(), "-,half") << "the reader reads the package as it stands";
    EXPECT_TRUE(read_file(path_) == before);
}
