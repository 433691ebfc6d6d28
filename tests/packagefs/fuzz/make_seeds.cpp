/*
 * make_seeds - writes the fuzz seeds: small packages (few inodes and
 * blocks, small blocks) that reach every structure of the format.
 * Usage: make_seeds DIR
 */
#include "support.h"

#include <cstdio>

using namespace qvx::test;

namespace {

void make(const std::string &path, int32_t bs, int32_t c, int32_t d, void (*fill)(qvx_fs_package))
{
    write_file(path, small_package(bs, c, d));
    Package p(path);
    fill(p);
}

void tree(qvx_fs_package p)
{
    qvx_fs_file_close(qvx_fs_mkdir(p, "/a"));
    qvx_fs_file_close(qvx_fs_mkdir(p, "/a/b"));
    put_file(p, "/a/b/page.htm", "<html>page</html>");
    put_file(p, "/a/page.htm.meta", "title\nbrief\n1\nlabel\n");
    put_file(p, "/readme.txt", "readme");
}

void categories(qvx_fs_package p)
{
    tree(p);
    qvx_fs_file_close(qvx_fs_mkdir(p, "/___cat"));
    qvx_fs_file_close(qvx_fs_mkdir(p, "/___cat/one"));
    qvx_fs_file_close(qvx_fs_mkdir(p, "/___cat/one/two"));
    put_file(p, "/___cat/describ", "/readme.txt\r\n/a/b/page.htm\n");
    put_file(p, "/___cat/one/describ", "/a/b/page.htm\n");
}

void indirect(qvx_fs_package p)
{
    /* 16-byte blocks: 4 entries each; single indirection at 10 blocks,
     * double at 14. */
    put_file(p, "/big", pattern(25 * 16));
    qvx_fs_file_close(qvx_fs_mkdir(p, "/d"));
    for (int i = 0; i < 6; ++i)
        put_file(p, ("/d/f" + std::to_string(i)).c_str(), pattern(i * 7, i));
    qvx_fs_rmfil(p, "/d/f2");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    make(dir + "/empty.qpk", 64, 16, 64, [](qvx_fs_package) {});
    make(dir + "/tree.qpk", 64, 16, 64, tree);
    make(dir + "/categories.qpk", 32, 32, 128, categories);
    make(dir + "/indirect.qpk", 16, 16, 128, indirect);
    return 0;
}
