/* The category tree: entries, children, names, cut lines, grafted mounts
 * and the trace they leave. */
#include "support.h"

#include "local_dgram.h"

#include <gtest/gtest.h>
#include <stdlib.h>

using namespace qvx::test;

namespace {

// Owns one category handle and closes it when the wrapper goes out of scope. Copying is deleted so
// that two wrappers never close the same handle. The conversion operator lets a wrapper be passed
// straight to the C calls.
struct Category {
    qvx_fs_category c = nullptr;
    Category(qvx_fs_category category) : c(category) { }
    ~Category() { qvx_fs_category_close(c); }
    Category(const Category &) = delete;
    Category &operator=(const Category &) = delete;
    operator qvx_fs_category() const { return c; }
};

// Reads the describ lines through first_file and then next_file, and stops at the first call that
// returns 0 or less. Each returned n is the line's length, so the string is built from buffer and
// n rather than from the terminator. The capacity counts the terminator: 255 yields at most 254
// characters. Any capacity passed here must stay within the 512-byte buffer.
std::vector<std::string> entries(qvx_fs_category c, int capacity = 255)
{
    std::vector<std::string> out;
    char buffer[512];
    for (int n = qvx_fs_category_first_file(c, buffer, capacity); n > 0;
         n = qvx_fs_category_next_file(c, buffer, capacity))
        out.emplace_back(buffer, static_cast<std::size_t>(n));
    return out;
}

std::string name_of(qvx_fs_category c)
{
    qvx_fs_category_desc desc;
    // Filling the descriptor with 0x55 first means a call that reports success but leaves name
    // unwritten gives garbage, not an empty string that could pass by chance.
    std::memset(&desc, 0x55, sizeof desc);
    if (qvx_fs_category_info(c, &desc) != 0)
        return "<no info>";
    return desc.name;
}

/* The names of the children, opened one after the other until the first
 * null, as the viewer walks them. */
std::vector<std::string> children(qvx_fs_category c)
{
    std::vector<std::string> out;
    // The position is kept by the parent's cursor, so each child can be closed at once. The loop
    // ends at the first null, so children after an unopenable one are not listed (see
    // UnopenableChildIsNullAndTheCursorMovesOn).
    for (qvx_fs_category child = qvx_fs_category_first_child(c); child; child = qvx_fs_category_next_child(c)) {
        out.push_back(name_of(child));
        qvx_fs_category_close(child);
    }
    return out;
}

class CategoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("cat.qpk");
        // The path names a file the test has not written yet, and opening it must still succeed.
        p_ = qvx_fs_open(path_.c_str());
        ASSERT_TRUE(p_);
    }
    void TearDown() override { qvx_fs_close(p_); }
    // mkdir returns a file handle that is closed at once, because only the directory's existence
    // matters here.
    void mkdir(const char *path) { qvx_fs_file_close(qvx_fs_mkdir(p_, path)); }

    TempDir dir_;
    std::string path_;
    qvx_fs_package p_ = nullptr;
};

} // namespace

TEST_F(CategoryTest, MissingTreeGivesNullAndKeepsTheCode)
{
    poison_error_code();
    EXPECT_EQ(qvx_fs_category_top(p_), nullptr);
    // The top is /___cat, which no test here has created yet. The call must return null and set
    // QVX_FS_E_OPEN even after the error code was poisoned beforehand.
    EXPECT_EQ(qvx_fs_last_error(), QVX_FS_E_OPEN);
}

TEST_F(CategoryTest, TopHasItsEntriesChildrenAndName)
{
    mkdir("/___cat");
    mkdir("/___cat/A");
    // The CR and the empty line between the two names are dropped, as the expected entries show.
    ASSERT_TRUE(put_file(p_, "/___cat/describ", "/t1.htm\r\n\n/t2.htm"));
    mkdir("/___cat/B");
    mkdir("/___cat/A/A1");
    // Leading "\n\r" is skipped too, which leaves one entry.
    ASSERT_TRUE(put_file(p_, "/___cat/A/describ", "\n\r/a.htm\n"));

    Category top(qvx_fs_category_top(p_));
    ASSERT_TRUE(top);
    EXPECT_EQ(name_of(top), "___cat");
    EXPECT_EQ(entries(top), (std::vector<std::string>{"/t1.htm", "/t2.htm"}));
    // Calling first_file again rewinds the line cursor, so a second pass gives the same list.
    EXPECT_EQ(entries(top), (std::vector<std::string>{"/t1.htm", "/t2.htm"})) << "first starts again";
    // The describ file is not reported as a child, although another regular file is (see the last
    // test).
    EXPECT_EQ(children(top), (std::vector<std::string>{"A", "B"}));

    Category a(qvx_fs_category_first_child(top));
    EXPECT_EQ(name_of(a), "A");
    EXPECT_EQ(entries(a), std::vector<std::string>{"/a.htm"});
    Category a1(qvx_fs_category_first_child(a));
    EXPECT_EQ(name_of(a1), "A1");
    // A1 has no describ file, so its list is empty rather than a failure.
    EXPECT_TRUE(entries(a1).empty()) << "no describ: no entries";
    EXPECT_EQ(qvx_fs_category_next_child(a), nullptr);

    qvx_fs_category_desc desc;
    ASSERT_EQ(qvx_fs_category_info(a, &desc), 0);
    EXPECT_EQ(desc.package, p_);
    // The descriptor links back to the package that opened it. A null descriptor returns -1
    // instead of writing anything.
    EXPECT_EQ(qvx_fs_category_info(a, nullptr), -1);
}

TEST_F(CategoryTest, LongLinesAreCutToTheCapacity)
{
    mkdir("/___cat");
    const std::string line(300, 'L');
    ASSERT_TRUE(put_file(p_, "/___cat/describ", line + "\nshort"));
    Category top(qvx_fs_category_top(p_));
    char buffer[256];
    // With capacity 255, the 300-character line is cut to 254 characters plus the terminator. The
    // remaining 46 characters are dropped and not returned as a further line.
    EXPECT_EQ(qvx_fs_category_first_file(top, buffer, 255), 254);
    EXPECT_EQ(std::string(buffer), line.substr(0, 254));
    // Capacity 3 cuts "short" to "sh" and returns 2.
    EXPECT_EQ(qvx_fs_category_next_file(top, buffer, 3), 2);
    EXPECT_STREQ(buffer, "sh");
    EXPECT_EQ(qvx_fs_category_next_file(top, buffer, 255), 0);
    EXPECT_EQ(qvx_fs_category_first_file(top, buffer, 255), 254) << "first after the end starts again";
}

TEST_F(CategoryTest, DescribStopsAtAZeroByte)
{
    mkdir("/___cat");
    // The explicit length of 14 keeps the zero byte inside the string. Everything from that byte
    // on is ignored, including /hidden.
    ASSERT_TRUE(put_file(p_, "/___cat/describ", std::string("/a\n/b\0/hidden\n", 14)));
    Category top(qvx_fs_category_top(p_));
    EXPECT_EQ(entries(top), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(CategoryTest, HandlesAreIndependentAndOutliveEachOther)
{
    mkdir("/___cat");
    mkdir("/___cat/A");
    Category top(qvx_fs_category_top(p_));
    qvx_fs_category a = qvx_fs_category_first_child(top);
    Category top2(qvx_fs_category_top(p_));
    // A second top handle is opened and closed while child a is still open. This shows that a does
    // not depend on it.
    EXPECT_EQ(qvx_fs_category_close(top2.c), 0);
    // Clearing c after the explicit close stops the wrapper's destructor from closing the same
    // handle again.
    top2.c = nullptr;
    EXPECT_EQ(name_of(a), "A");
    EXPECT_EQ(qvx_fs_category_close(a), 0);
}

TEST(CategoryGraft, MountedTreeBecomesAChildAndIsTraced)
{
    TempDir dir;
    const std::string runtime = dir.file("run");
    ASSERT_EQ(setenv("QVX_RUNTIME_DIR", runtime.c_str(), 1), 0);
    const std::string main_path = dir.file("main.qpk"), sub_path = dir.file("sub.qpk");
    {
        Package s(sub_path);
        qvx_fs_file_close(qvx_fs_mkdir(s, "/___cat"));
        qvx_fs_file_close(qvx_fs_mkdir(s, "/___cat/S1"));
        qvx_fs_file_close(qvx_fs_mkdir(s, "/___cat/S1/S2"));
        ASSERT_TRUE(put_file(s, "/___cat/describ", "/sub-topic.htm\n"));
        ASSERT_TRUE(put_file(s, "/___cat/S1/S2/describ", "/deep.htm\n"));
        Package m(main_path);
        qvx_fs_file_close(qvx_fs_mkdir(m, "/___cat"));
        qvx_fs_file_close(qvx_fs_mkdir(m, "/___cat/sub"));
        qvx_fs_file_close(qvx_fs_mkdir(m, "/___cat/gone"));
        qvx_fs_file_close(qvx_fs_mkdir(m, "/___cat/own"));
    }
    // Each line of the .mounts file beside the package maps a category path to a package file.
    // /gone points into a directory that does not exist.
    write_file(main_path + ".mounts", "/sub=" + sub_path + "\n/gone=" + dir.file("nodir/x.qpk") + "\n");

    qvx::platform::DgramListener listener;
    ASSERT_TRUE(listener.bind("ListWin"));
    {
        Package m(main_path);
        Category top(qvx_fs_category_top(m));
        ASSERT_TRUE(top);
        std::vector<char> message;
        // A timeout of 0 only polls the listener, so this checks that opening the top sent no
        // message at all.
        EXPECT_FALSE(listener.receive(message, 0)) << "the top category traces nothing";

        Category sub(qvx_fs_category_first_child(top));
        ASSERT_TRUE(sub);
        EXPECT_EQ(name_of(sub), "sub");
        EXPECT_EQ(entries(sub), std::vector<std::string>{"/sub-topic.htm"});
        ASSERT_TRUE(listener.receive(message, 1000));
        // Each datagram carries its terminating zero byte: "with /sub" is 9 characters, so 10
        // bytes are compared.
        EXPECT_EQ(std::string(message.begin(), message.end()), std::string("with /sub", 10));
        ASSERT_TRUE(listener.receive(message, 1000));
        // Opening the grafted child sends two messages, "with" and then "map to". Here "map to
        // /sub/___cat" is 18 characters plus the zero, which makes 19.
        EXPECT_EQ(std::string(message.begin(), message.end()), std::string("map to /sub/___cat", 19));

        Category s1(qvx_fs_category_first_child(sub));
        ASSERT_TRUE(s1);
        Category s2(qvx_fs_category_first_child(s1));
        ASSERT_TRUE(s2);
        EXPECT_EQ(name_of(s2), "S2");
        EXPECT_EQ(entries(s2), std::vector<std::string>{"/deep.htm"});
        std::vector<std::string> traced;
        // The loop drains messages until 100 ms pass with nothing. Building a string from data()
        // relies on the trailing zero shown above.
        while (listener.receive(message, 100))
            traced.emplace_back(message.data());
        // Each level opened inside the graft sends its own with/map pair, with the path continued
        // under the mount.
        EXPECT_EQ(traced,
                  (std::vector<std::string>{"with /sub/S1", "map to /sub/___cat/S1", "with /sub/S1/S2",
                                            "map to /sub/___cat/S1/S2"}));

        /* A mount that holds no package: its child is the own directory. */
        Category gone(qvx_fs_category_next_child(top));
        // The mount target cannot be opened, so the child comes from the main package's own
        // /___cat/gone.
        ASSERT_TRUE(gone);
        EXPECT_EQ(name_of(gone), "gone");
        Category own(qvx_fs_category_next_child(top));
        EXPECT_EQ(name_of(own), "own");
        // Three children are listed in total (sub, gone, own), and then the cursor is exhausted.
        EXPECT_EQ(qvx_fs_category_next_child(top), nullptr);
    }
    unsetenv("QVX_RUNTIME_DIR");
}

TEST(CategoryGraft, UnopenableChildIsNullAndTheCursorMovesOn)
{
    TempDir dir;
    const std::string main_path = dir.file("main.qpk"), sub_path = dir.file("sub.qpk");
    // Opening and closing creates sub.qpk as a package with no /___cat tree.
    qvx_fs_close(qvx_fs_open(sub_path.c_str())); /* no /___cat inside */
    {
        Package m(main_path);
        qvx_fs_file_close(qvx_fs_mkdir(m, "/___cat"));
        qvx_fs_file_close(qvx_fs_mkdir(m, "/___cat/sub"));
        ASSERT_TRUE(put_file(m, "/___cat/file", "a regular file"));
        qvx_fs_file_close(qvx_fs_mkdir(m, "/___cat/last"));
    }
    write_file(main_path + ".mounts", "/sub=" + sub_path + "\n");
    Package m(main_path);
    Category top(qvx_fs_category_top(m));
    // The child fails as null, but the cursor has still moved past it. This is why next_child
    // below reaches "file" and not "sub" again.
    EXPECT_EQ(qvx_fs_category_first_child(top), nullptr) << "the mounted package has no /___cat";
    Category file(qvx_fs_category_next_child(top));
    ASSERT_TRUE(file) << "a regular file is listed as a child";
    EXPECT_EQ(name_of(file), "file");
    // A regular file has no describ, so its entry list is empty.
    EXPECT_TRUE(entries(file).empty());
    Category last(qvx_fs_category_next_child(top));
    EXPECT_EQ(name_of(last), "last");
}
