// bench_packagefs: the timed part of bench/packagefs/run. It runs every job
// once per round, ours and its reference one after the other, for ROUNDS
// rounds, and prints for each comparison the median time of both, the
// spread of each (lowest and highest round) and the ratio of the medians.
//
//   bench_packagefs ROUNDS DIR QPK
//
// DIR holds what run prepared:
//   python.qpk   the package of the tree     list     its file paths ("/x.html")
//   tree/        the tree itself              all.bin  every file of list, one after the other
//   add300/      a tree of 300 files          add.list their paths below add300
//   base.tar     tree as a tar archive
// Jobs that change files work on copies made before each round (untimed).
#include "qvx_fs.h"
#include "qvx_fs_open.h"
#include "qvx_fs_transaction.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Exit status 3 keeps failures during the run apart from the usage error, which returns 2; being
// noreturn, it also lets callers such as find skip a return after it.
[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_packagefs: %s\n", what.c_str());
    std::exit(3);
}

// Returns the lines of the file with empty lines dropped; if the file cannot be opened, getline
// fails at once and the list comes back empty.
std::vector<std::string> read_list(const std::string &path)
{
    std::vector<std::string> list;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            list.push_back(line);
    return list;
}

void copy_file(const std::string &from, const std::string &to)
{
    // The target is truncated, so each copy replaces the whole previous work file rather than
    // patching it.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        fail("cannot copy " + from);
    struct stat st;
    ::fstat(in, &st);
    off_t left = st.st_size;
    // copy_file_range may move fewer bytes than asked, so the loop repeats until the size taken
    // from fstat is used up; a zero or negative return ends the program.
    while (left > 0) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n <= 0)
            fail("cannot copy " + from);
        left -= n;
    }
    ::fdatasync(out); /* its write-back does not run into the timed job */
    ::close(in);
    ::close(out);
}

// Reads in 256-byte pieces until the first call returns zero or less, so an error counts as the
// end; the sum is what the byte checks in main compare.
long long read_chunks(qvx_fs_file file)
{
    char chunk[256];
    long long total = 0;
    for (int got; (got = qvx_fs_file_read(file, chunk, sizeof chunk)) > 0;)
        total += got;
    return total;
}

// Opens the package once and reads every listed file through that one handle, which is the cost
// measured against reading all.bin in one file.
long long bulk(const std::string &pkg, const std::vector<std::string> &list)
{
    qvx_fs_package package = qvx_fs_open(pkg.c_str());
    if (!package)
        fail("cannot open " + pkg);
    long long total = 0;
    for (const std::string &path : list) {
        qvx_fs_file file = qvx_fs_file_open(package, path.c_str());
        total += read_chunks(file);
        qvx_fs_file_close(file);
    }
    qvx_fs_close(package);
    return total;
}

// Opens and closes the package around every single file, as one request at a time would, so the
// package's open cost is paid once per path.
long long request(const std::string &pkg, const std::vector<std::string> &list)
{
    long long total = 0;
    for (const std::string &path : list) {
        qvx_fs_package package = qvx_fs_open(pkg.c_str());
        qvx_fs_file file = qvx_fs_file_open(package, path.c_str());
        total += read_chunks(file);
        qvx_fs_file_close(file);
        qvx_fs_close(package);
    }
    return total;
}

// The caller's buffer sets the size of each read, so plain-64k and plain-256 differ only in that
// size; the buffer is passed in so it is not reallocated per file.
long long read_plain(const std::string &path, std::vector<char> &buffer)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open " + path);
    long long total = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
        total += got;
    ::close(fd);
    return total;
}

long long plain(const std::string &dir, const std::vector<std::string> &list, size_t chunk)
{
    std::vector<char> buffer(chunk);
    long long total = 0;
    for (const std::string &path : list)
        total += read_plain(dir + path, buffer);
    return total;
}

long long command(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child sends stdout to /dev/null and uses execvp, which searches PATH so "tar" resolves;
    // a failed exec exits 127, which the parent turns into a fail.
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(args[0] + " " + args[1] + " failed");
    // Always 0, so these jobs pass the byte check trivially; only their time counts. The fail
    // message reads args[1], and every call here passes at least two arguments.
    return 0;
}

/* What qpk add does, in this process: the missing directories, each file
 * made anew (replaced when it exists) and written in 1 MiB pieces, all in
 * one transaction; or without the journal. */
long long add_in_process(const std::string &pkg, const std::string &dir, const std::vector<std::string> &list,
                         bool journal)
{
    // Write access without mounts, with the journal switched by the caller, so add-journal and
    // add-no-journal differ only in that flag.
    qvx::fs::OpenMode mode;
    mode.write = true;
    mode.mounts = false;
    mode.journal = journal;
    qvx_fs_package package = qvx::fs::open_package(pkg.c_str(), mode);
    if (!package)
        fail("cannot open " + pkg);
    std::vector<char> buffer(1 << 20);
    long long total = 0;
    {
        qvx::fs::TransactionScope change(package);
        for (const std::string &path : list) {
            const std::string target = "/add300" + path;
            // For "/add300/a/b/f.html" the search starts past the leading slash and yields
            // "/add300", "/add300/a" and "/add300/a/b" in turn; each is opened and made only when
            // the open fails.
            for (size_t slash = target.find('/', 1); slash != std::string::npos; slash = target.find('/', slash + 1)) {
                const std::string parent = target.substr(0, slash);
                qvx_fs_file d = qvx_fs_file_open(package, parent.c_str());
                if (!d)
                    d = qvx_fs_mkdir(package, parent.c_str());
                qvx_fs_file_close(d);
            }
            qvx_fs_file file = qvx_fs_mkfil(package, target.c_str());
            // A file left from an earlier add already exists, so it is removed and made again,
            // giving a fresh file each time.
            if (!file && qvx_fs_last_error() == QVX_FS_E_EXISTS) {
                qvx_fs_rmfil(package, target.c_str());
                file = qvx_fs_mkfil(package, target.c_str());
            }
            if (!file)
                fail("cannot make " + target);
            int fd = ::open((dir + path).c_str(), O_RDONLY | O_CLOEXEC);
            // Reads the source in 1 MiB pieces; any write that stores fewer bytes than were read
            // ends the run.
            for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
                if (qvx_fs_file_write(file, buffer.data(), static_cast<int>(got)) != got)
                    fail("cannot write " + target);
                total += got;
            }
            ::close(fd);
            qvx_fs_file_close(file);
        }
        // Every file is written under one transaction and committed once, before the scope closes
        // and before the package is closed.
        if (!change.commit())
            fail("cannot commit");
    }
    qvx_fs_close(package);
    return total;
}

// before runs untimed ahead of each timed body; bytes stays -1 until the first round, and every
// later round must return the same count.
struct Job {
    std::string name;
    std::function<long long()> body;
    std::function<void()> before = [] {};
    std::vector<double> seconds = {};
    long long bytes = -1;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the two middle values, e.g. {1, 2, 3, 4} gives (2 + 3) / 2 = 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string spread(const std::vector<double> &v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f-%.4f", *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

const Job &find(const std::vector<Job> &jobs, const std::string &name)
{
    for (const Job &j : jobs)
        if (j.name == name)
            return j;
    fail("no job " + name);
}

/* One comparison line: ours against the reference. `higher_better`: the
 * ratio is reference/ours (a speed), else ours/reference (a cost). */
void compare(const std::vector<Job> &jobs, const char *label, const std::string &ours, const std::string &ref,
             bool higher_better, double target)
{
    const Job &o = find(jobs, ours), &r = find(jobs, ref);
    const double mo = median(o.seconds), mr = median(r.seconds);
    // With higher_better the ratio is reference over ours, e.g. read-one-file at 0.3 s against
    // bulk at 1.0 s gives 0.30, which just meets a 0.3 target.
    const double ratio = higher_better ? mr / mo : mo / mr;
    const bool met = higher_better ? ratio >= target : ratio <= target;
    std::printf("%-13s %s %.4f s [%s]; %s %.4f s [%s]\n", label, ours.c_str(), mo, spread(o.seconds).c_str(),
                ref.c_str(), mr, spread(r.seconds).c_str());
    std::printf("              ratio %s = %.2f%s", higher_better ? "ref/ours" : "ours/ref", ratio,
                higher_better ? "" : "x");
    // A target of 0 prints the ratio with no MET or MISSED verdict.
    if (target > 0)
        std::printf("   (target %s %.2f)  %s", higher_better ? ">=" : "<=", target, met ? "MET" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_packagefs ROUNDS DIR QPK\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const std::string dir = argv[2];
    const std::string qpk = argv[3];
    const std::string pkg = dir + "/python.qpk";
    const std::vector<std::string> list = read_list(dir + "/list");
    const std::vector<std::string> adds = read_list(dir + "/add.list");
    const std::string work = dir + "/work.qpk", work_tar = dir + "/work.tar";
    // Each job that changes the package starts from a fresh copy with no leftover "-journal" file,
    // so every round adds to the same state.
    const auto fresh_package = [&] {
        copy_file(pkg, work);
        ::unlink((work + "-journal").c_str());
    };
    const auto fresh_tar = [&] { copy_file(dir + "/base.tar", work_tar); };
    std::vector<char> big(1 << 16);

    std::vector<Job> jobs;
    jobs.push_back({"bulk", [&] { return bulk(pkg, list); }});
    jobs.push_back({"read-one-file", [&] { return read_plain(dir + "/all.bin", big); }});
    jobs.push_back({"request", [&] { return request(pkg, list); }});
    jobs.push_back({"plain-64k", [&] { return plain(dir + "/tree", list, 1 << 16); }});
    jobs.push_back({"plain-256", [&] { return plain(dir + "/tree", list, 256); }});
    // The before step deletes new.qpk, so this job creates the package from nothing.
    jobs.push_back({"qpk-create",
                    [&] {
                        return command({qpk, "create", "-q", dir + "/new.qpk", dir + "/tree"});
                    },
                    [&] { ::unlink((dir + "/new.qpk").c_str()); }});
    jobs.push_back({"tar-cf",
                    [&] {
                        return command({"tar", "cf", dir + "/new.tar", "-C", dir + "/tree", "."});
                    },
                    [&] { ::unlink((dir + "/new.tar").c_str()); }});
    // No before step, so this job writes over the new.qpk left by qpk-create earlier in the same
    // round; tar-cf-over does the same with new.tar.
    jobs.push_back({"qpk-create-over", [&] {
                        return command({qpk, "create", "-q", dir + "/new.qpk", dir + "/tree"});
                    }});
    jobs.push_back({"tar-cf-over", [&] { return command({"tar", "cf", dir + "/new.tar", "-C", dir + "/tree", "."}); }});
    jobs.push_back({"qpk-add", [&] { return command({qpk, "add", "-q", work, dir + "/add300"}); }, fresh_package});
    jobs.push_back({"qpk-add-sync",
                    [&] {
                        return command({qpk, "add", "-q", "--sync", work, dir + "/add300"});
                    },
                    fresh_package});
    jobs.push_back({"tar-rf", [&] { return command({"tar", "rf", work_tar, "-C", dir, "add300"}); }, fresh_tar});
    jobs.push_back({"add-journal", [&] { return add_in_process(work, dir + "/add300", adds, true); }, fresh_package});
    jobs.push_back(
        {"add-no-journal", [&] { return add_in_process(work, dir + "/add300", adds, false); }, fresh_package});

    // Each round runs every job in list order, so drift in the machine's load hits ours and the
    // reference alike instead of one block of rounds.
    for (int round = 0; round < rounds; ++round)
        for (Job &job : jobs) {
            job.before();
            const auto start = Clock::now();
            const long long bytes = job.body();
            job.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (job.bytes >= 0 && bytes != job.bytes)
                fail(job.name + " read another number of bytes than before");
            job.bytes = bytes;
        }
    // The package must give the same bytes as the plain files: bulk against all.bin, and request
    // against the tree read file by file.
    if (find(jobs, "bulk").bytes != find(jobs, "read-one-file").bytes ||
        find(jobs, "request").bytes != find(jobs, "plain-64k").bytes)
        fail("the package and the plain files did not yield the same bytes");

    std::printf("medians of %d interleaved rounds, [lowest-highest]\n", rounds);
    compare(jobs, "bulk read", "bulk", "read-one-file", true, 0.3);
    compare(jobs, "per request", "request", "plain-64k", false, 1.5);
    compare(jobs, "", "request", "plain-256", false, 1.5);
    compare(jobs, "create", "qpk-create", "tar-cf", false, 1.0);
    compare(jobs, "create over", "qpk-create-over", "tar-cf-over", false, 1.0);
    compare(jobs, "add 300", "qpk-add", "tar-rf", false, 0);
    compare(jobs, "add 300 sync", "qpk-add-sync", "tar-rf", false, 0);
    compare(jobs, "journal cost", "add-journal", "add-no-journal", false, 1.3);
    // Both sides are qpk runs, so this line isolates what --sync adds.
    compare(jobs, "sync cost", "qpk-add-sync", "qpk-add", false, 0);
    return 0;
}
