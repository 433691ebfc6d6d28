/*
 * hold_package PACKAGE [SECONDS]: opens PACKAGE (which takes its lock),
 * prints "held" and keeps it open until its standard input ends or, when
 * given, SECONDS have passed. Tests use it as "another program that holds
 * the package".
 */
#include <qvx_fs.h>

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: hold_package PACKAGE [SECONDS]\n");
        return 2;
    }
    const int limit_ms = argc == 3 ? std::atoi(argv[2]) * 1000 : -1;
    qvx_fs_package p = qvx_fs_open(argv[1]);
    if (!p) {
        std::fprintf(stderr, "hold_package: cannot open %s\n", argv[1]);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    pollfd in{0, POLLIN, 0};
    char c;
    while (poll(&in, 1, limit_ms) > 0 && read(0, &c, 1) > 0) { }
    qvx_fs_close(p);
    return 0;
}
