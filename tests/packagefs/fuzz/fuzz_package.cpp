/*
 * fuzz_package - libFuzzer target: the input is a package image.
 *
 * The image is written to an anonymous in-memory file and opened through
 * /proc/self/fd/N. Everything is walked (directories recursively, every
 * file's bytes, the category tree) within a budget; then a copy is changed
 * (mkdir, mkfil, write, rmfil) and walked again. The copy is a real file in
 * a folder of its own, so that its writes make their journal beside it
 * (no journal can be made beside /proc/self/fd/N).
 */
#include "journal.h"
#include "qvx_fs.h"
#include "temp_dir.h"
#include "walk.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int memory_file(const char *name) { return memfd_create(name, MFD_CLOEXEC); }

bool load(int fd, const uint8_t *data, size_t size)
{
    if (ftruncate(fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void change(qvx_fs_package p)
{
    qvx_fs_file_close(qvx_fs_mkdir(p, "/fz"));
    if (qvx_fs_file f = qvx_fs_mkfil(p, "/fz/file")) {
        static const char text[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef!";
        for (int i = 0; i < 3; ++i)
            qvx_fs_file_write(f, text, sizeof text - 1);
        qvx_fs_file_fseek(f, 5);
        qvx_fs_file_write(f, "XY", 2);
        qvx_fs_file_close(f);
    }
    /* Write into whatever the first root entries are, then remove them. */
    qvx_fs_file root = qvx_fs_file_open(p, "/");
    char name[256];
    std::string names[3];
    int count = 0;
    for (int n = root ? qvx_fs_file_first(root, name, sizeof name) : 0; n > 0 && count < 3;
         n = qvx_fs_file_next(root, name, sizeof name))
        names[count++] = name;
    qvx_fs_file_close(root);
    for (int i = 0; i < count; ++i) {
        const std::string path = "/" + names[i];
        if (qvx_fs_file f = qvx_fs_file_open(p, path.c_str())) {
            qvx_fs_file_fseek(f, 3);
            qvx_fs_file_write(f, "written", 7);
            qvx_fs_file_close(f);
        }
    }
    for (int i = count - 1; i >= 0; --i)
        qvx_fs_rmfil(p, ("/" + names[i]).c_str());
    qvx_fs_rmfil(p, "/fz");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int image = memory_file("package");
    static qvx::test::TempDir dir("fuzz-package");
    static const std::string copy_path = (dir.path() / "copy.qpk").string();
    static const int copy = ::open(copy_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::unlink(qvx::fs::journal_path_of(copy_path).c_str());
    if (image < 0 || copy < 0 || !load(image, data, size) || !load(copy, data, size))
        return 0;
    qvx::test::WalkBudget budget;
    budget.depth = 8;
    budget.entries = 1000;
    budget.bytes = 1 << 20;
    if (qvx_fs_package p = qvx_fs_open(fd_path(image).c_str())) {
        qvx::test::walk_package(p, budget);
        qvx_fs_close(p);
    }
    if (qvx_fs_package p = qvx_fs_open(copy_path.c_str())) {
        change(p);
        qvx::test::walk_package(p, budget);
        qvx_fs_close(p);
    }
    return 0;
}
