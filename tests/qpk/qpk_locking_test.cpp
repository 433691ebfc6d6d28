// qpk beside other programs: check holds the package's lock (so a change
// being made is never judged half done, and a package held elsewhere is
// reported busy), a side file naming a missing package creates nothing,
// and create cleans up after runs that were killed outright.
#include "qpk_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qpktest;

namespace {

// Starts qpk with `args` in the background, its standard output thrown
// away, its standard error into `err` (or away).
pid_t start_qpk(const std::vector<std::string> &args, const fs::path &err = "/dev/null")
{
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        int to = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(to, 2);
        std::vector<char *> argv{const_cast<char *>(QPK_BINARY)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(QPK_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

// Runs qpk with `args`; its exit status, or -1 when it had not ended after
// 30 seconds (it is killed then). Its standard error goes to `err`.
int run_qpk_within(const std::vector<std::string> &args, const fs::path &err)
{
    pid_t pid = start_qpk(args, err);
    int status = 0;
    for (int waited_ms = 0; waited_ms < 30000; waited_ms += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

int64_t modified_ns(const fs::path &path)
{
    struct stat st { };
    ::stat(path.c_str(), &st);
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The names in `dir` that begin with ".qpk-create-".
std::vector<std::string> temporary_dirs(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".qpk-create-", 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

} // namespace

// A check started while an add writes waits for the add and finds the
// package sound: it never sees the inodes and blocks the add has taken but
// not yet linked in (which an unlocked read reports as leaks).
TEST(Locking, CheckDuringAnAddWaitsAndFindsThePackageSound)
{
    TempDir tmp;
    write_file(tmp / "src/first.txt", "first");
    for (int i = 0; i < 400; ++i)
        write_file(tmp / "more/tree" / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i)),
                   pattern(12000 + 37 * i, static_cast<unsigned>(i)));
    const fs::path pkg = tmp / "p.qpk";
    ASSERT_EQ(qpk({"create", "-q", pkg.string(), (tmp / "src").string()}).status, 0);

    const int64_t before = modified_ns(pkg);
    pid_t adder = start_qpk({"add", "-q", pkg.string(), (tmp / "more/tree").string()});
    ASSERT_GT(adder, 0);
    // Once the add has written something, check while it goes on.
    int waited_ms = 0;
    while (modified_ns(pkg) == before && waited_ms < 5000) {
        ::usleep(1000);
        ++waited_ms;
    }
    for (int round = 0; round < 3; ++round) {
        Result r = qpk({"check", pkg.string()});
        EXPECT_EQ(r.status, 0) << "round " << round << ":\n" << r.out << r.err;
    }
    int status = 0;
    ::waitpid(adder, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Result r = qpk({"check", pkg.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("401 files"), std::string::npos) << r.out;
}

// A package another program holds makes check (and the other commands)
// wait for QPK_LOCK_WAIT_MS and then say it is busy, without a verdict.
TEST(Locking, PackageHeldElsewhereIsReportedBusy)
{
    TempDir tmp;
    write_file(tmp / "src/a.txt", "a");
    const fs::path pkg = tmp / "p.qpk";
    ASSERT_EQ(qpk({"create", "-q", pkg.string(), (tmp / "src").string()}).status, 0);
    const std::string before = read_file(pkg);
    int fd = ::open(pkg.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ::setenv("QPK_LOCK_WAIT_MS", "200", 1);
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"check", pkg.string()}, {"info", pkg.string()}, {"ls", pkg.string()}, {"rm", pkg.string(), "/a.txt"}}) {
        EXPECT_EQ(run_qpk_within(args, tmp / "err"), 1) << args[0];
        const std::string err = read_file(tmp / "err");
        EXPECT_NE(err.find("p.qpk: the package is busy"), std::string::npos) << args[0] << ": " << err;
    }
    ::unsetenv("QPK_LOCK_WAIT_MS");
    ::close(fd);
    EXPECT_TRUE(read_file(pkg) == before);
    EXPECT_EQ(qpk({"check", "-q", pkg.string()}).status, 0);
}

// A ".mounts" side file naming a package that is not there: reading the
// host through its mounts leaves the missing package missing.
TEST(Locking, MountOfAMissingPackageIsNotCreated)
{
    TempDir tmp;
    write_file(tmp / "src/own.txt", "own");
    const fs::path pkg = tmp / "host.qpk";
    ASSERT_EQ(qpk({"create", "-q", pkg.string(), (tmp / "src").string()}).status, 0);
    write_file(tmp / "host.qpk.mounts", "/gone=" + (tmp / "gone.qpk").string() + "\n");
    EXPECT_EQ(qpk({"ls", "--mounts", pkg.string()}).out, "own.txt\n");
    EXPECT_EQ(qpk({"cat", "--mounts", pkg.string(), "/gone/x"}).status, 1);
    EXPECT_FALSE(fs::exists(tmp / "gone.qpk"));
}

// A create killed outright leaves its temporary directory; the next create
// into the same folder removes it. Directories of live processes and names
// that are not a create's own stay.
TEST(Locking, CreateRemovesWhatKilledCreatesLeft)
{
    TempDir tmp;
    for (int i = 0; i < 40; ++i)
        write_file(tmp / "big" / ("f" + std::to_string(i)), pattern(1 << 20, static_cast<unsigned>(i)));
    write_file(tmp / "small/x.txt", "x");
    fs::create_directory(tmp / "out");
    const fs::path pkg = tmp / "out/p.qpk";

    pid_t killed = start_qpk({"create", "-q", pkg.string(), (tmp / "big").string()});
    ASSERT_GT(killed, 0);
    // Killed once its temporary package is there.
    bool laid_down = false;
    for (int waited_ms = 0; !laid_down && waited_ms < 10000; ++waited_ms) {
        for (const std::string &name : temporary_dirs(tmp / "out"))
            laid_down = laid_down || fs::exists(tmp / "out" / name / "p.qpk");
        if (!laid_down)
            ::usleep(1000);
    }
    ::kill(killed, SIGKILL);
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(laid_down);
    ASSERT_EQ(temporary_dirs(tmp / "out").size(), 1u);

    // Not ours to remove: a directory named after a live process (this
    // one), and one without a process in its name.
    const std::string live = ".qpk-create-" + std::to_string(::getpid()) + "-abcdef";
    write_file(tmp / "out" / live / "p.qpk", "live");
    write_file(tmp / "out/.qpk-create-XYZabc/p.qpk", "unknown");

    Result r = qpk({"create", "-q", pkg.string(), (tmp / "small").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qpk({"ls", pkg.string()}).out, "x.txt\n");
    std::vector<std::string> left = temporary_dirs(tmp / "out");
    std::vector<std::string> kept{".qpk-create-XYZabc", live};
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}
