// bench_page_read: the timed part of bench/pageread/run.
//
//   bench_page_read DIR QPK [PAGES]
//
// Writes PAGES pages under DIR/tree (folders of 100), packs them with
// "QPK create", then reads pages as the "qvfs:" handler does, first with
// nothing else running, then while "QPK index" builds the package's index
// in a child process, and prints the latency of the reads of each phase.
#include "qvx_fs.h"
#include "qvx_fs_cpp.h"
#include "qvx_fs_open.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_page_read: %s\n", what.c_str());
    std::exit(3);
}

std::string page_path(int i) { return "/part" + std::to_string(i / 100) + "/page" + std::to_string(i) + ".html"; }

// A page of about 4 KB: a title and words that differ from page to page.
std::string page_text(int i)
{
    static const char *const words[] = {"module", "function", "return", "value",  "object", "string", "buffer",
                                        "thread", "socket",   "handle", "stream", "format", "encode", "decode"};
    std::string text = "<html><head><title>Page " + std::to_string(i) + "</title></head><body><p>";
    unsigned x = static_cast<unsigned>(i) * 2654435761u + 1;
    while (text.size() < 4000) {
        x = x * 1103515245u + 12345u;
        text += words[(x >> 16) % 14];
        text += (x >> 8) % 9 == 0 ? ".</p><p>" : " ";
    }
    return text + "</p></body></html>\n";
}

int run(const std::vector<std::string> &args)
{
    pid_t pid = fork();
    if (pid < 0)
        fail("cannot fork");
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int wait_for(pid_t pid, bool block)
{
    int status = 0;
    pid_t got = waitpid(pid, &status, block ? 0 : WNOHANG);
    if (got == 0)
        return -1; // still running
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// One read as the "qvfs:" handler makes it; its time in milliseconds, or
// a negative value when the package was busy or the page missing.
double read_page(const std::string &package, const std::string &path)
{
    const auto start = Clock::now();
    qvx::fs::OpenMode mode;
    mode.lock_wait_ms = 2000;
    qvx_fs_package p = qvx::fs::open_package(package.c_str(), mode);
    if (!p)
        return -1;
    const bool ok = qvx::fs::read_whole_file(p, path.c_str()).has_value();
    qvx_fs_close(p);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return ok ? ms : -1;
}

void report(const char *phase, std::vector<double> ms, int failed)
{
    if (ms.empty()) {
        std::printf("%-22s no reads\n", phase);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
    std::printf("%-22s %6zu reads  median %7.2f ms  p90 %7.2f ms  p99 %7.2f ms  worst %7.2f ms  failed %d\n", phase,
                ms.size(), at(0.5), at(0.9), at(0.99), ms.back(), failed);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        fail("usage: bench_page_read DIR QPK [PAGES]");
    const fs::path dir = argv[1];
    const std::string qpk = argv[2];
    const int pages = argc > 3 ? std::atoi(argv[3]) : 4400;
    for (int i = 0; i < pages; ++i) {
        const fs::path file = dir / ("tree" + page_path(i));
        fs::create_directories(file.parent_path());
        std::ofstream(file) << page_text(i);
    }
    const std::string package = (dir / "pages.qpk").string();
    if (wait_for(run({qpk, "create", "-q", package, (dir / "tree").string()}), true) != 0)
        fail("qpk create failed");

    unsigned x = 7;
    auto next_page = [&] {
        x = x * 1103515245u + 12345u;
        return page_path(static_cast<int>((x >> 8) % static_cast<unsigned>(pages)));
    };
    const auto pause = std::chrono::milliseconds(5);

    std::vector<double> idle;
    int idle_failed = 0;
    for (int i = 0; i < 400; ++i) {
        const double ms = read_page(package, next_page());
        ms < 0 ? ++idle_failed : (idle.push_back(ms), 0);
        std::this_thread::sleep_for(pause);
    }

    std::vector<double> busy;
    int busy_failed = 0;
    const auto index_start = Clock::now();
    const pid_t indexer = run({qpk, "index", "--store", (dir / "store").string(), package});
    int status;
    while ((status = wait_for(indexer, false)) < 0) {
        const double ms = read_page(package, next_page());
        ms < 0 ? ++busy_failed : (busy.push_back(ms), 0);
        std::this_thread::sleep_for(pause);
    }
    const double index_ms = std::chrono::duration<double, std::milli>(Clock::now() - index_start).count();
    if (status != 0)
        fail("qpk index failed");
    std::printf("package: %d pages; qpk index took %.0f ms while read\n", pages, index_ms);
    report("idle", idle, idle_failed);
    report("during qpk index", busy, busy_failed);
    return 0;
}
