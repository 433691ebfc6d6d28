/* A new package, byte for byte; what open accepts and refuses; the error
 * code that no call clears. */
#include "qvx_fs_open.h"
#include "support.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvx::test;
namespace fs = qvx::fs;

// Opening a missing path creates the package; the inner scope closes it so the whole image is on
// disk before it is read back region by region.
TEST(NewPackage, IsLaidDownByteForByteAndSparse)
{
    TempDir dir;
    const std::string path = dir.file("new.qpk");
    {
        Package p(path);
        ASSERT_TRUE(p.p);
    }
    const Bytes b = read_file(path);
    // The data area of the standard layout starts at 18940416, and one 8192-byte block for the
    // root directory follows it: 18940416 + 8192 = 18948608.
    ASSERT_EQ(b.size(), 18948608u);
    // Bytes 12–15 hold 8192 (0x2000, little-endian), and bytes 28–31 and 32–35 each hold 262144
    // (0x40000); these are the values of the standard layout in the Layout test.
    const Bytes header = {'Q', 'V', 'F', 'S', 1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0x20, 0, 0, 0, 0,
                          0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0,    4, 0,    0, 0, 4, 0};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 36), header);
    const auto zero_between = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (b[i] != 0)
                return false;
        return true;
    };
    EXPECT_TRUE(zero_between(36, 512));
    // Byte 512 starts the inode bitmap and 33280 = 512 + 262144 / 8 starts the block bitmap; only
    // the bits of inode 1 and block 1 are set.
    EXPECT_EQ(b[512], 0x01);
    EXPECT_TRUE(zero_between(513, 33280));
    EXPECT_EQ(b[33280], 0x01);
    EXPECT_TRUE(zero_between(33281, 66048));
    // The inode table starts at 33280 + 32768 = 66048; record 1 is the root directory, 19 bytes
    // long, in block 1.
    fs::InodeRecord root{};
    root.number = 1;
    root.size = 19;
    root.kind = 1;
    root.change_counter = 1;
    root.block_count = 1;
    root.direct[0] = 1;
    EXPECT_EQ(std::memcmp(&b[66048], &root, 72), 0);
    // The 262144 records of 72 bytes end at 66048 + 262144 × 72 = 18940416, where block 1 begins.
    EXPECT_TRUE(zero_between(66048 + 72, 18940416));
    // A 4-byte count of 2, then for each entry a length byte that counts the NUL, the name and a
    // 4-byte inode number; "." and ".." both name inode 1, so 4 + 7 + 8 = 19.
    const Bytes dots = {2, 0, 0, 0, 2, 0x2E, 0, 1, 0, 0, 0, 3, 0x2E, 0x2E, 0, 1, 0, 0, 0};
    EXPECT_EQ(Bytes(b.begin() + 18940416, b.begin() + 18940416 + 19), dots);
    EXPECT_TRUE(zero_between(18940416 + 19, b.size()));

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // st_blocks counts the 512-byte units actually allocated, so under 1 MiB for an 18 MB file
    // shows the zero regions were never written.
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the new package should be sparse";
}

TEST(NewPackage, ReopensWithAnEmptyRoot)
{
    TempDir dir;
    const std::string path = dir.file("new.qpk");
    // The open and close only create the file, so the package below is opened from disk.
    qvx_fs_close(qvx_fs_open(path.c_str()));
    Package p(path);
    ASSERT_TRUE(p.p);
    // The "." and ".." entries stored in the root are not enumerated.
    EXPECT_TRUE(list_dir(p, "/").empty());
    File root(qvx_fs_file_open(p, "/"));
    // The -1 starting values make the size and kind checks show that the call wrote them.
    qvx_fs_stat st{-1, 77, -1};
    EXPECT_EQ(qvx_fs_file_info(root, &st), 19);
    EXPECT_EQ(st.size, 19);
    EXPECT_EQ(st.reserved, 77) << "reserved is left as the caller set it";
    EXPECT_EQ(st.kind, 1);
}

namespace {

/* A header of this format: magic and format number 1, the rest `rest`. */
std::string header_then(const std::string &rest) { return std::string("QVFS\x01\x00\x00\x00", 8) + rest; }

/* Runs `body` in a child process that is stopped after ten seconds; the
 * child's exit status, or 100 + the signal that ended it. */
template <typename Body> int in_child_within_ten_seconds(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        // SIGALRM's default action ends the child, so a call that blocks yields 100 + SIGALRM
        // rather than hanging the run.
        alarm(10);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace

/* Files that are not packages: too short, someone's notes or a password
 * list, a header of another magic or format, a directory, a FIFO. Each is
 * refused with code 3 (the in-tree open says "not a package"), read-only
 * and for update alike, and left byte for byte as it was. */
TEST(OpenPackage, RefusesFilesThatAreNotPackagesAndLeavesThemAlone)
{
    TempDir dir;
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"35 bytes", std::string(35, 'x')},
        {"36 arbitrary bytes", pattern(36)},
        {"password list", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"},
        {"magic of another case", "qvfs" + std::string(60, '\0')},
        {"format 2", "QVFS" + std::string("\x02\x00\x00\x00", 4) + std::string(60, '\0')},
        {"format 1 shifted by a byte", std::string(" QVFS\x01\x00\x00\x00", 9) + std::string(60, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("foreign");
        write_file(path, c.bytes);
        // poison_error_code leaves QVX_FS_E_OPEN, so the next check holds whether the refusal
        // stores the code or keeps it.
        poison_error_code();
        EXPECT_EQ(qvx_fs_open(path.c_str()), nullptr);
        EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN);
        for (bool write : {false, true}) {
            qvx::fs::OpenMode mode;
            mode.write = write;
            qvx::fs::OpenResult why = qvx::fs::OpenResult::kOk;
            EXPECT_EQ(qvx::fs::open_package(path.c_str(), mode, &why), nullptr);
            EXPECT_EQ(why, qvx::fs::OpenResult::kNotPackage);
        }
        // This holds after the update mode too: a refused file is neither truncated nor extended.
        EXPECT_EQ(read_file(path), Bytes(c.bytes.begin(), c.bytes.end())) << "left unchanged";
    }

    EXPECT_EQ(qvx_fs_open(dir.path().c_str()), nullptr) << "a directory is no package";
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO can block until a writer appears, so both calls run in a child whose alarm
    // turns a wait into a failing status.
    EXPECT_EQ(in_child_within_ten_seconds([&] {
                  qvx::fs::OpenResult why = qvx::fs::OpenResult::kOk;
                  const bool refused = !qvx_fs_open(fifo.c_str()) &&
                      !qvx::fs::open_package(fifo.c_str(), qvx::fs::OpenMode{}, &why);
                  return refused && why == qvx::fs::OpenResult::kNotPackage ? 0 : 1;
              }),
              0)
        << "a FIFO is refused without waiting for a writer";

    /* A header of this format with any counts opens; nothing is checked
     * past the format number. */
    const std::string any = dir.file("any.qpk");
    // Exactly 36 bytes, the header length checked above, and everything after the format number is
    // arbitrary.
    write_file(any, header_then(pattern(28)));
    Package opened(any);
    EXPECT_NE(opened.p, nullptr);
    // The open does not grow the file to fit the counts the header claims.
    EXPECT_EQ(read_file(any).size(), 36u);
}

/* A lock another program holds on a file that is no package does not make
 * the open wait: the magic is read before the lock is taken, and a file
 * that fails it is never locked. */
TEST(OpenPackage, LockOnAForeignFileDoesNotMakeTheOpenWait)
{
    TempDir dir;
    const std::string notes = dir.file("notes.txt");
    const std::string text = "Meeting at ten. Bring the figures for the third quarter.\n";
    write_file(notes, text);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // The holder takes an exclusive flock, reports 'y' on the ready pipe, then blocks reading the
    // done pipe, so the lock stays held until the parent writes.
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(notes.c_str(), O_RDONLY);
        char go = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &go, 1) != 1)
            _exit(1);
        char stop;
        _exit(read(done[0], &stop, 1) == 1 ? 0 : 1);
    }
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    ASSERT_EQ(go, 'y');

    // Inside a child with the ten-second alarm, an open that waited on the lock would end by
    // signal instead of hanging.
    EXPECT_EQ(in_child_within_ten_seconds([&] { return qvx_fs_open(notes.c_str()) == nullptr ? 0 : 1; }), 0)
        << "qvx_fs_open refuses at once";
    qvx::fs::OpenMode mode;
    mode.write = true;
    // Even when allowed two seconds of waiting for the lock, the open reports kNotPackage, not a
    // busy result.
    mode.lock_wait_ms = 2000;
    qvx::fs::OpenResult why = qvx::fs::OpenResult::kOk;
    EXPECT_EQ(qvx::fs::open_package(notes.c_str(), mode, &why), nullptr);
    EXPECT_EQ(why, qvx::fs::OpenResult::kNotPackage) << "refused, not busy";

    char stop = 's';
    // The byte ends the holder's read, so it exits and its lock goes with it.
    ASSERT_EQ(write(done[1], &stop, 1), 1);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(read_file(notes), Bytes(text.begin(), text.end()));
}

TEST(OpenPackage, FailsWithCode3WhenTheFileCannotBeCreated)
{
    TempDir dir;
    EXPECT_EQ(qvx_fs_open(dir.file("missing-dir/x.qpk").c_str()), nullptr);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN);
    EXPECT_EQ(qvx_fs_open(dir.path().c_str()), nullptr) << "a directory is no package";
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN);
    EXPECT_EQ(qvx_fs_open(nullptr), nullptr);
}

TEST(OpenPackage, LeavesNoTemporaryFileBehind)
{
    TempDir dir;
    qvx_fs_close(qvx_fs_open(dir.file("a.qpk").c_str()));
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.qpk"});
}

TEST(NullHandles, GiveTheFailureResultAndKeepTheCode)
{
    // Each call below gets a null handle, and the failure value differs by call: 0 or null for
    // most, 1 for file_close and rmfil, -1 for category_info and category_close.
    poison_error_code();
    char buf[16];
    qvx_fs_stat st;
    qvx_fs_category_desc desc;
    EXPECT_EQ(qvx_fs_close(nullptr), 0);
    EXPECT_EQ(qvx_fs_mount(nullptr, "", "/x"), 0);
    EXPECT_EQ(qvx_fs_file_open(nullptr, "/"), nullptr);
    EXPECT_EQ(qvx_fs_file_read(nullptr, buf, 16), 0);
    EXPECT_EQ(qvx_fs_file_fseek(nullptr, 5), 0);
    EXPECT_EQ(qvx_fs_file_info(nullptr, &st), 0);
    EXPECT_EQ(qvx_fs_file_first(nullptr, buf, 16), 0);
    EXPECT_EQ(qvx_fs_file_next(nullptr, buf, 16), 0);
    EXPECT_EQ(qvx_fs_file_close(nullptr), 1);
    EXPECT_EQ(qvx_fs_file_write(nullptr, buf, 16), 0);
    EXPECT_EQ(qvx_fs_mkdir(nullptr, "/a"), nullptr);
    EXPECT_EQ(qvx_fs_mkfil(nullptr, "/a"), nullptr);
    EXPECT_EQ(qvx_fs_rmfil(nullptr, "/a"), 1);
    EXPECT_EQ(qvx_fs_category_top(nullptr), nullptr);
    EXPECT_EQ(qvx_fs_category_first_child(nullptr), nullptr);
    EXPECT_EQ(qvx_fs_category_next_child(nullptr), nullptr);
    EXPECT_EQ(qvx_fs_category_first_file(nullptr, buf, 16), 0);
    EXPECT_EQ(qvx_fs_category_next_file(nullptr, buf, 16), 0);
    EXPECT_EQ(qvx_fs_category_info(nullptr, &desc), -1);
    EXPECT_EQ(qvx_fs_category_close(nullptr), -1);
    // Since the poisoned code is QVX_FS_E_OPEN, this shows that none of the null calls stored a
    // different code.
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN);
}

TEST(Layout, CacheSlotsAndRounding)
{
    EXPECT_EQ(fs::cache_slot(1), 74);
    EXPECT_EQ(fs::cache_slot(0), 37);
    EXPECT_EQ(fs::cache_slot(255), 0);
    // As the cases show, round_pow2 gives the least power of two not below its argument, and at
    // least 2: 0 gives 2, 4097 gives 8192, 244141 gives 262144.
    EXPECT_EQ(fs::round_pow2(0), 2);
    EXPECT_EQ(fs::round_pow2(2), 2);
    EXPECT_EQ(fs::round_pow2(4096), 4096);
    EXPECT_EQ(fs::round_pow2(4097), 8192);
    EXPECT_EQ(fs::round_pow2(244141), 262144);
    const fs::Layout standard{8192, 262144, 262144};
    // 512 + 2 × 32768 of bitmaps + 262144 × 72 of inode records = 18940416.
    EXPECT_EQ(standard.data_area(), 18940416);
    // Block n lies at data_area + (n − 1) × 8192; 262143 × 8192 = 2147475456, and adding the data
    // area gives 2166415872, past INT32_MAX.
    EXPECT_EQ(standard.block_offset(262144), 18940416 + int64_t(262143) * 8192) << "64-bit offsets";
}

TEST(Exports, AllTwentyThreeUnderTheirPlainNames)
{
    static const char *const names[] = {
        "qvx_fs_open",
        "qvx_fs_close",
        "qvx_fs_mount",
        "qvx_fs_last_error",
        "qvx_fs_file_open",
        "qvx_fs_file_read",
        "qvx_fs_file_fseek",
        "qvx_fs_file_info",
        "qvx_fs_file_first",
        "qvx_fs_file_next",
        "qvx_fs_file_close",
        "qvx_fs_file_write",
        "qvx_fs_mkdir",
        "qvx_fs_mkfil",
        "qvx_fs_rmfil",
        "test_qvx",
        "qvx_fs_category_top",
        "qvx_fs_category_first_child",
        "qvx_fs_category_next_child",
        "qvx_fs_category_first_file",
        "qvx_fs_category_next_file",
        "qvx_fs_category_info",
        "qvx_fs_category_close",
    };
    // RTLD_NOLOAD returns a handle only if the library is already loaded in this process; it loads
    // nothing itself.
    void *library = dlopen("libQVX_FS.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    for (const char *name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The Itanium-mangled name of qvx::fs::last_error() must not be found by dlsym.
    EXPECT_EQ(dlsym(library, "_ZN3qvx2fs9last_errorEv"), nullptr) << "internals stay hidden";
    dlclose(library);
}
