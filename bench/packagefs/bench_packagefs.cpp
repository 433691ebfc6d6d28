// bench_packagefs: the timed parts of bench/packagefs/run. Every mode prints
// the best wall time of its runs in seconds, then the bytes it read.
//
//   bench_packagefs bulk RUNS PKG LIST      one open package; every file of
//                                           LIST opened, read in 256-byte
//                                           chunks, closed
//   bench_packagefs request RUNS PKG LIST   per file: open the package, open
//                                           the file, read in 256-byte chunks,
//                                           close both
//   bench_packagefs plain RUNS DIR LIST     per file: open, read, close the
//                                           extracted file (64 KiB reads)
//   bench_packagefs plain256 RUNS DIR LIST  the same with 256-byte reads
//   bench_packagefs command RUNS OUT CMD ARGS
//                                           run a command (output to
//                                           /dev/null); the file OUT is
//                                           removed before each run, untimed
//                                           ("-": none)
//
// LIST holds one package path a line ("/library/os.html"); for plain the
// same path is taken below DIR.
#include "qvx_fs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double best_of(int runs, const std::function<long long()> &body, long long &bytes,
               const std::function<void()> &before = [] {})
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        before();
        auto start = Clock::now();
        bytes = body();
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, s);
    }
    return best;
}

std::vector<std::string> read_list(const char *path)
{
    std::vector<std::string> list;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            list.push_back(line);
    return list;
}

long long read_chunks(qvx_fs_file file)
{
    char chunk[256];
    long long total = 0;
    for (int got; (got = qvx_fs_file_read(file, chunk, sizeof chunk)) > 0;)
        total += got;
    return total;
}

long long bulk(const char *pkg, const std::vector<std::string> &list)
{
    qvx_fs_package package = qvx_fs_open(pkg);
    if (!package)
        std::exit(3);
    long long total = 0;
    for (const std::string &path : list) {
        qvx_fs_file file = qvx_fs_file_open(package, path.c_str());
        total += read_chunks(file);
        qvx_fs_file_close(file);
    }
    qvx_fs_close(package);
    return total;
}

long long request(const char *pkg, const std::vector<std::string> &list)
{
    long long total = 0;
    for (const std::string &path : list) {
        qvx_fs_package package = qvx_fs_open(pkg);
        qvx_fs_file file = qvx_fs_file_open(package, path.c_str());
        total += read_chunks(file);
        qvx_fs_file_close(file);
        qvx_fs_close(package);
    }
    return total;
}

long long plain(const std::string &dir, const std::vector<std::string> &list, size_t chunk)
{
    std::vector<char> buffer(chunk);
    long long total = 0;
    for (const std::string &path : list) {
        int fd = ::open((dir + path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            std::exit(3);
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += got;
        ::close(fd);
    }
    return total;
}

long long command(char **argv)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_packagefs: %s failed\n", argv[0]);
        std::exit(3);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_packagefs bulk|request|plain|command RUNS ...\n");
        return 2;
    }
    std::string mode = argv[1];
    int runs = std::atoi(argv[2]);
    long long bytes = 0;
    double seconds = 0;
    if (mode == "command") {
        if (argc < 5)
            return 2;
        std::string out = argv[3];
        seconds = best_of(runs, [&] { return command(argv + 4); }, bytes, [&] {
            if (out != "-")
                ::unlink(out.c_str());
        });
    } else if (argc == 5) {
        std::vector<std::string> list = read_list(argv[4]);
        const char *where = argv[3];
        if (mode == "bulk")
            seconds = best_of(runs, [&] { return bulk(where, list); }, bytes);
        else if (mode == "request")
            seconds = best_of(runs, [&] { return request(where, list); }, bytes);
        else if (mode == "plain")
            seconds = best_of(runs, [&] { return plain(where, list, 1 << 16); }, bytes);
        else if (mode == "plain256")
            seconds = best_of(runs, [&] { return plain(where, list, 256); }, bytes);
        else
            return 2;
    } else {
        return 2;
    }
    std::printf("%.6f %lld\n", seconds, bytes);
    return 0;
}
