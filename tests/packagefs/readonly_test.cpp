/* A package that may only be read opens read-only: reading works, every
 * write fails with its code and nothing changes. */
#include "support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvx::test;

namespace {

/* Runs `body` where the package file cannot be opened for writing: as a
 * user without the right (a child process that gives up root first when
 * needed). Returns the number of failed checks. */
int without_write_access(const std::string &path, int (*body)(const std::string &))
{
    chmod(path.c_str(), 0444);
    if (geteuid() != 0)
        return body(path);
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        _exit(body(path));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

int check_read_only(const std::string &path)
{
    int failed = 0;
    const auto check = [&](bool ok) { failed += ok ? 0 : 1; };
    qvx_fs_package p = qvx_fs_open(path.c_str());
    check(p != nullptr);
    if (!p)
        return failed;
    check(read_all(p, "/dir/file") == "contents");
    File f(qvx_fs_file_open(p, "/dir/file"));
    check(qvx_fs_file_write(f, "xx", 2) == 0 && qvx_fs_last_error() == QVX_FS_E_GROW);
    check(qvx_fs_file_write(f, std::string(9000, 'g').data(), 9000) == 0 && qvx_fs_last_error() == QVX_FS_E_GROW);
    check(qvx_fs_mkdir(p, "/new") == nullptr && qvx_fs_last_error() == QVX_FS_E_MKDIR);
    check(qvx_fs_mkfil(p, "/new") == nullptr && qvx_fs_last_error() == QVX_FS_E_MKFIL);
    check(qvx_fs_mkfil(p, "/dir") == nullptr && qvx_fs_last_error() == QVX_FS_E_EXISTS);
    check(qvx_fs_rmfil(p, "/dir/file") == 1 && qvx_fs_last_error() == QVX_FS_E_PATH);
    check(read_all(p, "/dir/file") == "contents");
    qvx_fs_file_close(f.f);
    f.f = nullptr;
    qvx_fs_close(p);
    return failed;
}

} // namespace

TEST(ReadOnlyPackage, OpensAndRefusesEveryWrite)
{
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string path = dir.file("ro.qpk");
    {
        Package p(path);
        qvx_fs_file_close(qvx_fs_mkdir(p, "/dir"));
        ASSERT_TRUE(put_file(p, "/dir/file", "contents"));
    }
    const Bytes before = read_file(path);
    EXPECT_EQ(without_write_access(path, check_read_only), 0);
    EXPECT_EQ(read_file(path), before);
}
