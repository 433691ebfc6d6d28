/*
 * selftest.cpp - test_qvx, the library's built-in self test.
 *
 * It lays down a fresh package at $QVX_SELFTEST_PATH (default: lolo.qpk in
 * $TMPDIR or /tmp), builds a small tree, writes "super man in wonder
 * woman\n" three times into /soso3/file1, traces "Export Welldone!", reads
 * the file back and closes the package.
 */
#include "qvx_fs.h"
#include "trace.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string selftest_path()
{
    if (const char *set = std::getenv("QVX_SELFTEST_PATH"); set && *set)
        return set;
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    return dir + "/lolo.qpk";
}

} // namespace

extern "C" QVX_FS_API int test_qvx(void)
{
    const std::string path = selftest_path();
    ::unlink(path.c_str());
    qvx_fs_package p = qvx_fs_open(path.c_str());
    if (!p)
        return 0;
    static const char *const dirs[] = {"/soso1", "/soso2", "/soso3", "/soso1/sub"};
    for (const char *d : dirs)
        qvx_fs_file_close(qvx_fs_mkdir(p, d));
    static const char *const files[] = {"/soso1/readme", "/soso1/sub/note", "/soso2/file2"};
    for (const char *f : files)
        qvx_fs_file_close(qvx_fs_mkfil(p, f));
    if (qvx_fs_file f = qvx_fs_mkfil(p, "/soso3/file1")) {
        static const char line[] = "super man in wonder woman\n";
        for (int i = 0; i < 3; ++i)
            qvx_fs_file_write(f, line, sizeof line - 1);
        qvx_fs_file_close(f);
    }
    qvx::platform::fs_trace("Export Welldone!");
    if (qvx_fs_file f = qvx_fs_file_open(p, "/soso3/file1")) {
        char chunk[256];
        while (qvx_fs_file_read(f, chunk, sizeof chunk) > 0) { }
        qvx_fs_file_close(f);
    }
    qvx_fs_close(p);
    return 0;
}
