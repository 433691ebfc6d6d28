// qpk add, rm and mkdir stopped at every write they make: killed there (as
// by kill -9) or seeing that write fail (as on a failing disk), and on a
// full disk. After the next open the package must be exactly as before the
// command or exactly as after it, and sound. The commands run in forked
// children of this test, built on the library's static core, whose write
// hook counts every write of the package and its journal.
#include "check.h"
#include "commands.h"
#include "format.h"
#include "package_image.h"
#include "qpk_run.h"
#include "qvx_fs.h"
#include "qvx_fs_open.h"
#include "qvx_fs_transaction.h"
#include "support.h"
#include "write_hook.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qpktest::pattern;
namespace stdfs = std::filesystem;

constexpr int kKilled = 77;

// ---- The write hook, as the children use it -------------------------------

enum class AtWrite { kCount, kDie, kFail };
AtWrite g_mode = AtWrite::kCount;
long g_target = 0; // the write to stop at, counted from 1
long g_seen = 0;

bool at_write()
{
    ++g_seen;
    if (g_seen != g_target || g_mode == AtWrite::kCount)
        return true;
    if (g_mode == AtWrite::kDie)
        _exit(kKilled);
    return false;
}

struct Outcome {
    int status = -1; // exit status of the command, kKilled when stopped
    long writes = 0; // writes it made (when it ran to its end)
    std::string err; // what it printed on standard error
};

// Runs the qpk command `args` in a child with the hook set.
Outcome run_command(const std::vector<std::string> &args, AtWrite mode, long target,
                    const std::function<void()> &before = {})
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::close(err[0]);
        ::dup2(err[1], 2);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        if (before)
            before();
        g_mode = mode;
        g_target = target;
        qvx::fs::g_write_hook = at_write;
        std::vector<std::string> copy = args;
        std::vector<char *> argv;
        for (std::string &a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string command = args[0];
        int status = 2;
        if (command == "add")
            status = cmd_add(static_cast<int>(args.size()), argv.data());
        else if (command == "rm")
            status = cmd_rm(static_cast<int>(args.size()), argv.data());
        else if (command == "mkdir")
            status = cmd_mkdir(static_cast<int>(args.size()), argv.data());
        else if (command == "check")
            status = cmd_check(static_cast<int>(args.size()), argv.data());
        qvx::fs::g_write_hook = nullptr;
        (void)!::write(out[1], &g_seen, sizeof g_seen);
        std::fflush(stderr);
        _exit(status);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome o;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        o.err.append(buffer, static_cast<size_t>(n));
    if (::read(out[0], &o.writes, sizeof o.writes) != sizeof o.writes)
        o.writes = 0;
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// ---- What a package holds -------------------------------------------------

// Everything a reader can see of a package: the bytes before the data area
// (header, bitmaps, inode table) and every path with its contents.
struct State {
    std::string meta;
    std::map<std::string, std::string> tree;
    bool operator==(const State &o) const { return meta == o.meta && tree == o.tree; }
};

void walk(qvx_fs_package p, const std::string &dir, std::map<std::string, std::string> &tree)
{
    qvx::test::File d(qvx_fs_file_open(p, dir.c_str()));
    std::vector<std::string> names;
    char name[256];
    for (int n = qvx_fs_file_first(d, name, sizeof name); n > 0; n = qvx_fs_file_next(d, name, sizeof name))
        names.emplace_back(name);
    for (const std::string &n : names) {
        const std::string path = (dir == "/" ? "" : dir) + "/" + n;
        qvx::test::File f(qvx_fs_file_open(p, path.c_str()));
        qvx_fs_stat st{};
        qvx_fs_file_info(f, &st);
        if (st.kind == qvx::fs::kDirectory) {
            tree[path + "/"] = "";
            walk(p, path, tree);
        } else {
            tree[path] = qvx::test::read_all(p, path.c_str());
        }
    }
}

// Opens the package as the next writer would (rolling back what a stopped
// command left), then reads what it holds.
State state_of(const std::string &path)
{
    State s;
    qvx::fs::OpenMode mode;
    mode.write = true;
    qvx_fs_package p = qvx::fs::open_package(path.c_str(), mode);
    if (!p)
        return s;
    walk(p, "/", s.tree);
    qvx_fs_close(p);
    const qvx::test::Bytes bytes = qvx::test::read_file(path);
    qvx::fs::PackageHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    const int64_t data = qvx::fs::Layout::of(h).data_area();
    s.meta.assign(bytes.begin(), bytes.begin() + std::min<int64_t>(data, static_cast<int64_t>(bytes.size())));
    return s;
}

std::string check_problems(const std::string &path)
{
    std::string why;
    auto image = qpk::PackageImage::open(path, why);
    if (!image)
        return why;
    qpk::CheckResult r = qpk::check_package(*image);
    std::string all;
    for (const std::string &p : r.problems)
        all += p + "\n";
    return all;
}

// ---- The fixture: a small package with something to replace and remove ----

class Crash : public ::testing::Test {
protected:
    void SetUp() override
    {
        pkg_ = (tmp_ / "p.qpk").string();
        // Small blocks, so a directory of 40 entries spans blocks and a
        // removal shifts entries across a block boundary.
        qvx::test::write_file(pkg_, qvx::test::small_package(512, 256, 1024));
        {
            qvx::test::Package p(pkg_);
            qvx::test::File(qvx_fs_mkdir(p, "/docs"));
            qvx::test::File f(qvx_fs_mkfil(p, "/docs/page.htm"));
            const std::string old = pattern(3000, 1);
            qvx_fs_file_write(f, old.data(), static_cast<int>(old.size()));
            qvx::test::File g(qvx_fs_mkfil(p, "/docs/gone.htm"));
            qvx_fs_file_write(g, "bye", 3);
            qvx::test::File(qvx_fs_mkdir(p, "/many"));
            for (int i = 0; i < 40; ++i)
                qvx::test::File(qvx_fs_mkfil(p, ("/many/entry" + std::to_string(i)).c_str()));
        }
        stdfs::create_directories(tmp_ / "src" / "docs");
        qpktest::write_file(tmp_ / "src" / "docs" / "page.htm", pattern(5000, 2)); // replaces a file
        qpktest::write_file(tmp_ / "src" / "docs" / "new.htm", pattern(700, 3));
        before_bytes_ = qvx::test::read_file(pkg_);
        before_ = state_of(pkg_);
    }

    void restore()
    {
        qvx::test::write_file(pkg_, before_bytes_);
        ::unlink((pkg_ + "-journal").c_str());
    }

    // Stops `args` at every one of its writes, in `mode`; checks what is
    // left after each.
    void stop_at_every_write(const std::vector<std::string> &args, AtWrite mode)
    {
        restore();
        const Outcome whole = run_command(args, AtWrite::kCount, 0);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const State after = state_of(pkg_);
        ASSERT_FALSE(after == before_);
        ASSERT_GT(whole.writes, 3);
        int as_before = 0, as_after = 0;
        for (long n = 1; n <= whole.writes; ++n) {
            SCOPED_TRACE("stopped at write " + std::to_string(n) + " of " + std::to_string(whole.writes));
            restore();
            const Outcome o = run_command(args, mode, n);
            if (mode == AtWrite::kDie) {
                ASSERT_EQ(o.status, kKilled) << o.err;
            } else {
                EXPECT_EQ(o.status, 1);
                EXPECT_NE(o.err.find("input/output error"), std::string::npos) << o.err;
            }
            const State s = state_of(pkg_);
            const bool was_before = s == before_, was_after = s == after;
            ASSERT_TRUE(was_before || was_after);
            as_before += was_before;
            as_after += was_after;
            EXPECT_EQ(check_problems(pkg_), "");
            EXPECT_FALSE(qvx::fs::journal_pending(pkg_.c_str()));
        }
        // The last write is the commit: stopped at any write, the command
        // has changed nothing.
        EXPECT_EQ(as_before, whole.writes);
        EXPECT_EQ(as_after, 0);
        // Run again after the stop, it finishes the change.
        restore();
        ASSERT_EQ(run_command(args, mode, whole.writes / 2).status, mode == AtWrite::kDie ? kKilled : 1);
        EXPECT_EQ(run_command(args, AtWrite::kCount, 0).status, 0);
        EXPECT_TRUE(state_of(pkg_) == after);
    }

    qpktest::TempDir tmp_;
    std::string pkg_;
    qvx::test::Bytes before_bytes_;
    State before_;
};

/* What in_own_tmpfs says when no tmpfs could be mounted. */
const std::string kNoTmpfs = "no tmpfs";

/* Runs `work` in a child process with a tmpfs of `bytes` bytes mounted at
 * `dir` in a mount namespace of its own: what `work` says, or kNoTmpfs. */
std::string in_own_tmpfs(const stdfs::path &dir, std::size_t bytes, const std::function<std::string()> &work)
{
    stdfs::create_directories(dir);
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        const std::string size = "size=" + std::to_string(bytes);
        std::string said = kNoTmpfs;
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0)
            said = work();
        (void)!::write(report[1], said.data(), said.size());
        _exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    ::waitpid(pid, nullptr, 0);
    return said;
}

/* Runs a command that fills the disk under `pkg`: "ok" when it failed for
 * want of room, said so, and left the package as `before`, whole and with
 * no change pending; else what went wrong. */
std::string full_disk_problems(const std::string &pkg, const std::vector<std::string> &args, const State &before)
{
    const Outcome full = run_command(args, AtWrite::kCount, 0);
    std::string problems;
    if (full.status != 1)
        problems += "status " + std::to_string(full.status) + "; ";
    if (full.err.find("no space left on device") == std::string::npos)
        problems += "message: " + full.err + "; ";
    if (qvx::fs::journal_pending(pkg.c_str()))
        problems += "the change is still pending; ";
    if (!(state_of(pkg) == before))
        problems += "package changed; ";
    problems += check_problems(pkg);
    return problems.empty() ? "ok" : problems;
}

TEST_F(Crash, AddThatReplacesAFileIsWholeOrNotThereAtEveryWrite)
{
    for (AtWrite mode : {AtWrite::kDie, AtWrite::kFail}) {
        SCOPED_TRACE(mode == AtWrite::kDie ? "killed" : "write failed");
        stop_at_every_write({"add", "-q", pkg_, (tmp_ / "src" / "docs").string(), "/"}, mode);
    }
}

TEST_F(Crash, RmOfSeveralPathsIsWholeOrNotThereAtEveryWrite)
{
    for (AtWrite mode : {AtWrite::kDie, AtWrite::kFail}) {
        SCOPED_TRACE(mode == AtWrite::kDie ? "killed" : "write failed");
        stop_at_every_write({"rm", pkg_, "/many/entry3", "/docs/gone.htm", "/many/entry20"}, mode);
    }
}

TEST_F(Crash, MkdirIsWholeOrNotThereAtEveryWrite)
{
    stop_at_every_write({"mkdir", "-p", pkg_, "/a/b/c", "/many/d"}, AtWrite::kDie);
}

// A journal whose header never became valid (killed while writing it)
// means the package was not touched: it is removed, the package is as it
// was and is written as usual.
TEST_F(Crash, TornJournalIsRemovedAndThePackageWasNotTouched)
{
    restore();
    const Outcome o = run_command({"rm", pkg_, "/docs/gone.htm"}, AtWrite::kDie, 1); // the first journal write
    ASSERT_EQ(o.status, kKilled);
    EXPECT_TRUE(stdfs::exists(pkg_ + "-journal"));
    EXPECT_FALSE(qvx::fs::journal_pending(pkg_.c_str()));
    EXPECT_TRUE(qvx::test::read_file(pkg_) == before_bytes_);
    EXPECT_TRUE(state_of(pkg_) == before_);
    EXPECT_FALSE(stdfs::exists(pkg_ + "-journal"));
}

// A reader that finds a hot journal rolls it back when it may write the
// package, and is refused when it may not; it never sees half a change.
TEST_F(Crash, ReaderOfAHotJournalRollsBackOrIsRefused)
{
    restore();
    const Outcome whole = run_command({"rm", pkg_, "/docs/gone.htm"}, AtWrite::kCount, 0);
    restore();
    ASSERT_EQ(run_command({"rm", pkg_, "/docs/gone.htm"}, AtWrite::kDie, whole.writes - 2).status, kKilled);
    ASSERT_TRUE(qvx::fs::journal_pending(pkg_.c_str()));
    if (::geteuid() == 0) {
        // A reader without write access: another user.
        ::chmod(tmp_.path().c_str(), 0755);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                _exit(3);
            qvx::fs::OpenResult why = qvx::fs::OpenResult::kOk;
            qvx_fs_package p = qvx::fs::open_package(pkg_.c_str(), qvx::fs::OpenMode{}, &why);
            _exit(!p && why == qvx::fs::OpenResult::kHotJournal ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(qvx::fs::journal_pending(pkg_.c_str()));
    }
    qvx::fs::OpenResult why = qvx::fs::OpenResult::kFailed;
    qvx_fs_package reader = qvx::fs::open_package(pkg_.c_str(), qvx::fs::OpenMode{}, &why);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(qvx::test::read_all(reader, "/docs/gone.htm"), "bye");
    qvx_fs_close(reader);
    EXPECT_FALSE(qvx::fs::journal_pending(pkg_.c_str()));
    EXPECT_TRUE(state_of(pkg_) == before_);
}

// A change cut short leaves its journal; a new package made under the same
// name (qpk create, qpk import) takes the name only after that journal is
// gone, so nothing of the old package is ever replayed into the new one.
TEST_F(Crash, NewPackageOverAChangeCutShortGetsNoOldJournal)
{
    restore();
    const Outcome whole = run_command({"rm", pkg_, "/docs/gone.htm"}, AtWrite::kCount, 0);
    restore();
    ASSERT_EQ(run_command({"rm", pkg_, "/docs/gone.htm"}, AtWrite::kDie, whole.writes - 2).status, kKilled);
    ASSERT_TRUE(qvx::fs::journal_pending(pkg_.c_str()));
    const stdfs::path src = tmp_ / "src_new";
    stdfs::create_directories(src / "fresh");
    qvx::test::write_file((src / "fresh" / "page.htm").string(), pattern(5000, 9));
    const qpktest::Result made = qpktest::qpk({"create", "-q", pkg_, src.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_FALSE(stdfs::exists(pkg_ + "-journal"));
    EXPECT_EQ(check_problems(pkg_), "");
    const State after = state_of(pkg_);
    EXPECT_EQ(after.tree.count("/docs/"), 0u) << "a path of the old package appears in the new one";
    EXPECT_EQ(after.tree.at("/fresh/page.htm"), pattern(5000, 9));
}

// qpk check finds a change cut short: it rolls it back first and checks
// the package as it was.
TEST_F(Crash, CheckRollsBackAHalfDoneChangeFirst)
{
    restore();
    const Outcome whole = run_command({"rm", pkg_, "/many/entry3"}, AtWrite::kCount, 0);
    restore();
    ASSERT_EQ(run_command({"rm", pkg_, "/many/entry3"}, AtWrite::kDie, whole.writes - 1).status, kKilled);
    ASSERT_TRUE(qvx::fs::journal_pending(pkg_.c_str()));
    const Outcome checked = run_command({"check", "-q", pkg_}, AtWrite::kCount, 0);
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_FALSE(qvx::fs::journal_pending(pkg_.c_str()));
    EXPECT_TRUE(state_of(pkg_) == before_);
}

// On a full disk (a file-size limit, and a small tmpfs when this test may
// mount one) the add fails with the system's reason and the old content
// survives.
TEST_F(Crash, FullDiskLeavesThePackageAsItWasAndSaysWhy)
{
    restore();
    qpktest::write_file(tmp_ / "src" / "docs" / "big.htm", pattern(300000, 4));
    const std::vector<std::string> add = {"add", pkg_, (tmp_ / "src" / "docs").string(), "/"};
    const off_t length = static_cast<off_t>(before_bytes_.size());
    const Outcome o = run_command(add, AtWrite::kCount, 0, [length] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(length + 100000), static_cast<rlim_t>(length + 100000)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("file too large"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("unknown failure"), std::string::npos) << o.err;
    EXPECT_TRUE(state_of(pkg_) == before_);
    EXPECT_EQ(check_problems(pkg_), "");

    // A real full disk: a tmpfs a little larger than what the package
    // holds. The package lies sparse, as a new package is laid down: its
    // untouched pages are holes that take no room, so a roll-back that wrote
    // them again would need room the full disk does not have.
    restore();
    const qvx::test::Bytes &bytes = before_bytes_;
    constexpr std::size_t kPage = 4096;
    auto blank = [&](std::size_t at) {
        for (std::size_t i = at; i < std::min(at + kPage, bytes.size()); ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    };
    std::size_t held = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kPage)
        held += blank(at) ? 0 : kPage;
    const std::string small_pkg = (tmp_ / "mnt" / "p.qpk").string();
    const std::string said = in_own_tmpfs(tmp_ / "mnt", held + 150000, [&]() -> std::string {
        const int fd = ::open(small_pkg.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool laid = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
        for (std::size_t at = 0; laid && at < bytes.size(); at += kPage)
            if (!blank(at))
                laid = ::pwrite(fd, bytes.data() + at, std::min(kPage, bytes.size() - at), static_cast<off_t>(at)) > 0;
        if (fd >= 0)
            ::close(fd);
        if (!laid)
            return "the sparse package could not be laid down";
        std::vector<std::string> args = add;
        args[1] = small_pkg;
        return full_disk_problems(small_pkg, args, before_);
    });
    if (said == kNoTmpfs)
        GTEST_SKIP() << "no tmpfs could be mounted here; the file-size limit case ran";
    EXPECT_EQ(said, "ok");
}

/* A new package is laid down sparse. Filling the disk while adding a tree
 * to it must roll back without the room that rewriting its untouched holes
 * would take: the roll-back rewrites only bytes the change altered. */
TEST_F(Crash, FullDiskOnANewSparsePackageRollsBackInPlace)
{
    const stdfs::path tree = tmp_ / "many";
    for (int i = 0; i < 48; ++i)
        qpktest::write_file(tree / ("d" + std::to_string(i % 4)) / ("p" + std::to_string(i) + ".htm"),
                            pattern(60000, 10 + i));
    const std::string small_pkg = (tmp_ / "mnt2" / "p.qpk").string();
    const std::string said = in_own_tmpfs(tmp_ / "mnt2", 1500 * 1024, [&]() -> std::string {
        qvx_fs_package made = qvx_fs_open(small_pkg.c_str()); /* laid down sparse */
        if (!made)
            return "no package could be made";
        qvx_fs_close(made);
        return full_disk_problems(small_pkg, {"add", small_pkg, tree.string(), "/"}, state_of(small_pkg));
    });
    if (said == kNoTmpfs)
        GTEST_SKIP() << "no tmpfs could be mounted here";
    EXPECT_EQ(said, "ok");
}

} // namespace
