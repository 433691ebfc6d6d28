/* A new package, byte for byte; what open accepts and refuses; the error
 * code that no call clears. */
#include "support.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>

using namespace qvx::test;
namespace fs = qvx::fs;

TEST(NewPackage, IsLaidDownByteForByteAndSparse)
{
    TempDir dir;
    const std::string path = dir.file("new.qpk");
    {
        Package p(path);
        ASSERT_TRUE(p.p);
    }
    const Bytes b = read_file(path);
    ASSERT_EQ(b.size(), 18948608u);
    const Bytes header = {'Q', 'V', 'F', 'S', 1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0x20, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 36), header);
    const auto zero_between = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (b[i] != 0)
                return false;
        return true;
    };
    EXPECT_TRUE(zero_between(36, 512));
    EXPECT_EQ(b[512], 0x01);
    EXPECT_TRUE(zero_between(513, 33280));
    EXPECT_EQ(b[33280], 0x01);
    EXPECT_TRUE(zero_between(33281, 66048));
    fs::InodeRecord root{};
    root.number = 1;
    root.size = 19;
    root.kind = 1;
    root.change_counter = 1;
    root.block_count = 1;
    root.direct[0] = 1;
    EXPECT_EQ(std::memcmp(&b[66048], &root, 72), 0);
    EXPECT_TRUE(zero_between(66048 + 72, 18940416));
    const Bytes dots = {2, 0, 0, 0, 2, 0x2E, 0, 1, 0, 0, 0, 3, 0x2E, 0x2E, 0, 1, 0, 0, 0};
    EXPECT_EQ(Bytes(b.begin() + 18940416, b.begin() + 18940416 + 19), dots);
    EXPECT_TRUE(zero_between(18940416 + 19, b.size()));

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the new package should be sparse";
}

TEST(NewPackage, ReopensWithAnEmptyRoot)
{
    TempDir dir;
    const std::string path = dir.file("new.qpk");
    qvx_fs_close(qvx_fs_open(path.c_str()));
    Package p(path);
    ASSERT_TRUE(p.p);
    EXPECT_TRUE(list_dir(p, "/").empty());
    File root(qvx_fs_file_open(p, "/"));
    qvx_fs_stat st{-1, 77, -1};
    EXPECT_EQ(qvx_fs_file_info(root, &st), 19);
    EXPECT_EQ(st.size, 19);
    EXPECT_EQ(st.reserved, 77) << "reserved is left as the caller set it";
    EXPECT_EQ(st.kind, 1);
}

TEST(OpenPackage, RefusesShortFilesAndTakesAnyHeaderOf36Bytes)
{
    TempDir dir;
    const std::string short_path = dir.file("short.qpk");
    const std::string any_path = dir.file("any.qpk");
    const std::string text35(35, 'x');
    write_file(short_path, text35);
    write_file(any_path, pattern(36));

    qvx_fs_package p = qvx_fs_open(short_path.c_str());
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN);
    EXPECT_EQ(read_file(short_path), Bytes(text35.begin(), text35.end())) << "left unchanged";

    Package any(any_path);
    EXPECT_NE(any.p, nullptr);
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN) << "a success never clears the code";
    EXPECT_EQ(read_file(any_path).size(), 36u);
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
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN);
}

TEST(Layout, CacheSlotsAndRounding)
{
    EXPECT_EQ(fs::cache_slot(1), 74);
    EXPECT_EQ(fs::cache_slot(0), 37);
    EXPECT_EQ(fs::cache_slot(255), 0);
    EXPECT_EQ(fs::round_pow2(0), 2);
    EXPECT_EQ(fs::round_pow2(2), 2);
    EXPECT_EQ(fs::round_pow2(4096), 4096);
    EXPECT_EQ(fs::round_pow2(4097), 8192);
    EXPECT_EQ(fs::round_pow2(244141), 262144);
    const fs::Layout standard{8192, 262144, 262144};
    EXPECT_EQ(standard.data_area(), 18940416);
    EXPECT_EQ(standard.block_offset(262144), 18940416 + int64_t(262143) * 8192) << "64-bit offsets";
}

TEST(Exports, AllTwentyThreeUnderTheirPlainNames)
{
    static const char *const names[] = {
        "qvx_fs_open", "qvx_fs_close", "qvx_fs_mount", "qvx_fs_last_error", "qvx_fs_file_open",
        "qvx_fs_file_read", "qvx_fs_file_fseek", "qvx_fs_file_info", "qvx_fs_file_first", "qvx_fs_file_next",
        "qvx_fs_file_close", "qvx_fs_file_write", "qvx_fs_mkdir", "qvx_fs_mkfil", "qvx_fs_rmfil", "test_qvx",
        "qvx_fs_category_top", "qvx_fs_category_first_child", "qvx_fs_category_next_child",
        "qvx_fs_category_first_file", "qvx_fs_category_next_file", "qvx_fs_category_info", "qvx_fs_category_close",
    };
    void *library = dlopen("libQVX_FS.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    for (const char *name : names)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN3qvx2fs9last_errorEv"), nullptr) << "internals stay hidden";
    dlclose(library);
}
