// Timing program of bench/md5/run (not a test): digests FILE with the
// catalogue's MD5 RUNS times and prints "<best seconds> <digest>".
#include "md5.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_md5 RUNS FILE\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    double best = 1e30;
    std::string digest;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto d = qvx::shell::md5_file(argv[2]);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!d) {
            std::fprintf(stderr, "bench_md5: cannot read %s\n", argv[2]);
            return 1;
        }
        digest = *d;
        if (s < best)
            best = s;
    }
    std::printf("%.4f %s\n", best, digest.c_str());
    return 0;
}
