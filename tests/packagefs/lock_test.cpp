/* The package lock: held from open to close, across threads and
 * processes, re-entrant for its owner under any spelling of the path. */
#include "support.h"
#include "qvx_fs_open.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qvx::test;

namespace {

std::string state_seen_by_next_opener(const std::string &path)
{
    qvx_fs_package p = qvx_fs_open(path.c_str());
    std::string seen = read_all(p, "/state");
    qvx_fs_close(p);
    return seen;
}

/* Waits (up to 10 s) until the thread or process whose "stat" file is
 * `stat` sleeps, as it does once it waits for a lock; false when it never
 * did. */
bool sleeps_soon(const std::string &stat)
{
    for (int waited_ms = 0; waited_ms < 10000; ++waited_ms) {
        std::string text;
        std::getline(std::ifstream(stat), text);
        /* "tid (name) S ...": the state follows the name's last ')' */
        const size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S')
            return true;
        usleep(1000);
    }
    return false;
}

} // namespace

TEST(PackageLock, OwnerReentersUnderAnySpelling)
{
    TempDir dir;
    const std::string path = dir.file("l.qpk");
    Package first(path);
    ASSERT_TRUE(first.p);
    Package second(path); /* would wait forever if not re-entrant */
    EXPECT_TRUE(second.p);
    Package third(dir.path().string() + "/./l.qpk");
    EXPECT_TRUE(third.p);
}

TEST(PackageLock, ExcludesAnotherThreadUntilClosed)
{
    TempDir dir;
    const std::string path = dir.file("l.qpk");
    {
        Package p(path);
        qvx_fs_file_close(qvx_fs_mkfil(p, "/state"));
    }
    qvx_fs_package holder = qvx_fs_open(path.c_str());
    std::atomic<bool> got_in{false};
    std::atomic<pid_t> other_tid{0};
    std::string seen;
    std::thread other([&] {
        other_tid = gettid();
        /* Another spelling of the same file. */
        qvx_fs_package p = qvx_fs_open((dir.path().string() + "//l.qpk").c_str());
        got_in = true;
        seen = read_all(p, "/state");
        qvx_fs_close(p);
    });
    /* The other thread, once in its open, goes to sleep there. */
    while (other_tid == 0)
        std::this_thread::yield();
    EXPECT_TRUE(sleeps_soon("/proc/self/task/" + std::to_string(other_tid) + "/stat"));
    EXPECT_FALSE(got_in) << "the other thread waits while the package is open";
    {
        File f(qvx_fs_file_open(holder, "/state"));
        qvx_fs_file_write(f, "done", 4);
    }
    qvx_fs_close(holder);
    other.join();
    EXPECT_EQ(seen, "done");
}

TEST(PackageLock, ExcludesAnotherProcessUntilClosed)
{
    TempDir dir;
    const std::string path = dir.file("l.qpk");
    {
        Package p(path);
        qvx_fs_file_close(qvx_fs_mkfil(p, "/state"));
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        /* The child takes the package first and finishes while the parent
         * waits in its open. */
        close(ready[0]);
        qvx_fs_package p = qvx_fs_open(path.c_str());
        char one = 1;
        (void)!write(ready[1], &one, 1);
        usleep(300 * 1000);
        {
            File f(qvx_fs_file_open(p, "/state"));
            qvx_fs_file_write(f, "done", 4);
        }
        qvx_fs_close(p);
        _exit(0);
    }
    close(ready[1]);
    char one;
    ASSERT_EQ(read(ready[0], &one, 1), 1);
    close(ready[0]);
    EXPECT_EQ(state_seen_by_next_opener(path), "done");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PackageLock, ForkedChildWaitsForTheParentsOpenPackage)
{
    TempDir dir;
    const std::string path = dir.file("l.qpk");
    {
        Package p(path);
        qvx_fs_file_close(qvx_fs_mkfil(p, "/state"));
    }
    qvx_fs_package holder = qvx_fs_open(path.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        /* Not the owner: the parent's lock is not inherited as one. */
        _exit(state_seen_by_next_opener(path) == "done" ? 0 : 1);
    }
    /* The child, once in its open, goes to sleep there. */
    EXPECT_TRUE(sleeps_soon("/proc/" + std::to_string(child) + "/stat"));
    {
        File f(qvx_fs_file_open(holder, "/state"));
        qvx_fs_file_write(f, "done", 4);
    }
    qvx_fs_close(holder);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PackageLock, TwoNewOpenersOfOneMissingPackageShareOneGoodPackage)
{
    TempDir dir;
    const std::string path = dir.file("race.qpk");
    std::vector<std::thread> openers;
    std::atomic<int> opened{0};
    for (int i = 0; i < 4; ++i) {
        openers.emplace_back([&, i] {
            qvx_fs_package p = qvx_fs_open(path.c_str());
            if (p) {
                ++opened;
                put_file(p, ("/f" + std::to_string(i)).c_str(), "x");
            }
            qvx_fs_close(p);
        });
    }
    for (auto &t : openers)
        t.join();
    EXPECT_EQ(opened, 4);
    Package p(path);
    EXPECT_EQ(list_dir(p, "/").size(), 4u) << "nobody laid the package down over another's work";
    EXPECT_EQ(RawPackage(path).layout().data_area(), 18940416);
}

/* The owner opens one package twice and closes the first handle: the
 * second still keeps other processes out until it closes too. */
TEST(PackageLock, ReenteredLockOutlivesTheFirstHandle)
{
    TempDir dir;
    const std::string path = dir.file("l.qpk");
    const auto locked_elsewhere = [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return busy;
    };
    qvx_fs_package first = qvx_fs_open(path.c_str());
    ASSERT_TRUE(first);
    qvx_fs_package second = qvx_fs_open(path.c_str());
    ASSERT_TRUE(second);
    EXPECT_TRUE(locked_elsewhere());
    qvx_fs_close(first);
    EXPECT_TRUE(locked_elsewhere());
    {
        File made(qvx_fs_mkfil(second, "/after")); /* still usable */
        EXPECT_TRUE(made.f);
    }
    qvx_fs_close(second);
    EXPECT_FALSE(locked_elsewhere());
}

/* The in-tree open gives up on a package held elsewhere after its limit,
 * holds nothing then, and the holder's close lets the next one in. */
TEST(PackageLock, BoundedWaitSaysBusyAcrossThreadsAndProcesses)
{
    TempDir dir;
    const std::string path = dir.file("l.qpk");
    {
        Package made(path);
    }
    qvx::fs::OpenMode bounded;
    bounded.lock_wait_ms = 150;

    qvx_fs_package holder = qvx_fs_open(path.c_str());
    ASSERT_TRUE(holder);
    qvx::fs::OpenResult why = qvx::fs::OpenResult::kOk;
    std::thread other([&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(qvx::fs::open_package(path.c_str(), bounded, &why), nullptr);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    });
    other.join();
    EXPECT_EQ(why, qvx::fs::OpenResult::kBusy);
    qvx_fs_close(holder);

    /* Another process holds the package until the parent says so. */
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        qvx_fs_package p = qvx_fs_open(path.c_str());
        char one = 1;
        (void)!write(ready[1], &one, 1);
        (void)!read(release[0], &one, 1);
        qvx_fs_close(p);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char one = 1;
    ASSERT_EQ(read(ready[0], &one, 1), 1);
    close(ready[0]);
    EXPECT_EQ(qvx::fs::open_package(path.c_str(), bounded, &why), nullptr);
    EXPECT_EQ(why, qvx::fs::OpenResult::kBusy);
    ASSERT_EQ(write(release[1], &one, 1), 1);
    close(release[1]);
    bounded.lock_wait_ms = 5000;
    qvx_fs_package later = qvx::fs::open_package(path.c_str(), bounded, &why);
    EXPECT_TRUE(later) << "the child's close lets the bounded opener in";
    EXPECT_EQ(why, qvx::fs::OpenResult::kOk);
    qvx_fs_close(later);
    int status = 0;
    waitpid(child, &status, 0);
}

/* Readers of this repository open read-only without creating: a missing
 * package stays missing, and a read-only handle refuses writes. */
TEST(PackageOpenMode, ReadOnlyNeverCreatesNorWrites)
{
    TempDir dir;
    const std::string path = dir.file("r.qpk");
    qvx::fs::OpenResult why = qvx::fs::OpenResult::kOk;
    EXPECT_EQ(qvx::fs::open_package(path.c_str(), qvx::fs::OpenMode{}, &why), nullptr);
    EXPECT_EQ(why, qvx::fs::OpenResult::kMissing);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "no package laid down";

    {
        Package made(path);
    }
    qvx_fs_package p = qvx::fs::open_package(path.c_str(), qvx::fs::OpenMode{}, &why);
    ASSERT_TRUE(p);
    EXPECT_EQ(why, qvx::fs::OpenResult::kOk);
    EXPECT_EQ(qvx_fs_mkfil(p, "/x"), nullptr);
    EXPECT_EQ(qvx_fs_mkdir(p, "/d"), nullptr);
    qvx_fs_close(p);
}

/* A reader that asks for a package while another thread or process reads
 * it in a run of short batches (open, read, close, open again at once)
 * gets its turn between two batches: the batcher, which gives the lock
 * back and asks again at once, queues behind the reader instead of taking
 * the lock back batch after batch. The batcher counts the batches it
 * makes after the reader said it is about to open; it stops when the
 * reader got in, or gives up after kMostBatches (the reader went hungry,
 * and then gets in as the run ends). The reader waits with a limit and
 * without one (the two ways of waiting across processes). */
TEST(PackageLock, AReaderGetsInBetweenTheBatchesOfAnotherReader)
{
    TempDir dir;
    const std::string path = dir.file("batches.qpk");
    {
        Package made(path);
        qvx_fs_file f = qvx_fs_mkfil(made, "/page");
        const std::string bytes(1 << 20, 'p');
        ASSERT_EQ(qvx_fs_file_write(f, bytes.data(), static_cast<int>(bytes.size())), 1 << 20);
        qvx_fs_file_close(f);
    }
    /* A batch holds the lock much longer than the moment between two
     * batches, as an indexer's do. */
    constexpr int kMostBatches = 25, kReadsPerBatch = 64;
    /* One batch; false when the package could not be read. */
    const auto batch = [&] {
        qvx_fs_package p = qvx::fs::open_package(path.c_str(), qvx::fs::OpenMode{});
        bool read = p != nullptr;
        for (int i = 0; read && i < kReadsPerBatch; ++i)
            read = read_all(p, "/page").size() == (1u << 20);
        qvx_fs_close(p);
        return read;
    };
    /* The reader's part, kReads times: says it is about to open, opens,
     * reads, closes. */
    constexpr int kReads = 4;
    const auto reader = [&](int wait_ms, const std::function<void()> &about_to_open) {
        qvx::fs::OpenMode mode;
        mode.lock_wait_ms = wait_ms;
        for (int i = 0; i < kReads; ++i) {
            about_to_open();
            qvx::fs::OpenResult why = qvx::fs::OpenResult::kFailed;
            qvx_fs_package p = qvx::fs::open_package(path.c_str(), mode, &why);
            EXPECT_EQ(why, qvx::fs::OpenResult::kOk);
            EXPECT_EQ(read_all(p, "/page").size(), 1u << 20);
            qvx_fs_close(p);
        }
    };

    for (const int wait_ms : {30000, -1}) {
        SCOPED_TRACE(wait_ms < 0 ? "reader waits without limit" : "reader waits with a limit");
        {
            SCOPED_TRACE("batches in another thread");
            std::atomic<bool> began{false}, done{false}, hungry{false};
            std::atomic<int> after{-1}; /* batches since the reader's last word */
            std::thread batcher([&] {
                while (!done && !hungry) {
                    ASSERT_TRUE(batch());
                    began = true;
                    if (after >= 0 && ++after >= kMostBatches)
                        hungry = true;
                }
            });
            while (!began)
                std::this_thread::yield();
            reader(wait_ms, [&] { after = 0; });
            done = true;
            batcher.join();
            EXPECT_FALSE(hungry) << "the reader got in only when the run of batches ended";
        }
        {
            SCOPED_TRACE("batches in another process");
            int to_child[2], to_parent[2];
            ASSERT_EQ(pipe(to_child), 0);
            ASSERT_EQ(pipe(to_parent), 0);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(to_child[1]);
                close(to_parent[0]);
                fcntl(to_child[0], F_SETFL, O_NONBLOCK);
                int after = -1; /* batches since the reader's last word */
                for (bool began = false;; began = true) {
                    if (!batch())
                        _exit(2);
                    if (!began && write(to_parent[1], "b", 1) != 1)
                        _exit(2);
                    char word = 0;
                    while (read(to_child[0], &word, 1) == 1)
                        after = word == 'o' ? 0 : -2;
                    if (after == -2)
                        _exit(0); /* the reader is done */
                    if (after >= 0 && ++after >= kMostBatches)
                        break;
                }
                /* The run ended with the reader still waiting: it gets in
                 * now; its words are taken before going. */
                fcntl(to_child[0], F_SETFL, 0);
                for (char word = 0; word != 'd' && read(to_child[0], &word, 1) == 1;) { }
                _exit(1);
            }
            close(to_child[0]);
            close(to_parent[1]);
            char word;
            ASSERT_EQ(read(to_parent[0], &word, 1), 1) << "the batches began";
            reader(wait_ms, [&] { ASSERT_EQ(write(to_child[1], "o", 1), 1); });
            ASSERT_EQ(write(to_child[1], "d", 1), 1);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the reader got in only when the run of batches ended";
            close(to_child[1]);
            close(to_parent[0]);
        }
    }
}
