/* CVXUrlProtocol against a recording sink: what Start reports and in which
 * order, Read and Seek on the bytes it holds, requests that are not
 * served, and the temporary copies. */
#include "internet_protocol.h"
#include "linkbridge.h"
#include "mailslot.h"
#include "process_folder.h"
#include "runtime_dir.h"
#include "qvfs_url.h"
#include "scratch_env.h"
#include "url_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace qvx::com;
using namespace qvx::linkbridge;

namespace {

struct Report {
    std::string call; /* "progress", "data", "result" */
    uint32_t code;
    std::string text;
    bool operator==(const Report &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Report &r)
{
    return os << r.call << "(" << r.code << ", \"" << r.text << "\")";
}

class RecordingSink final : public IInternetProtocolSink {
public:
    HRESULT QueryInterface(REFIID, void **object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT ReportProgress(ULONG status, const char *text) override
    {
        reports.push_back({"progress", status, text ? text : ""});
        return S_OK;
    }
    HRESULT ReportData(DWORD flags, ULONG progress, ULONG max) override
    {
        reports.push_back({"data", flags, std::to_string(progress) + "/" + std::to_string(max)});
        return S_OK;
    }
    HRESULT ReportResult(HRESULT hr, DWORD error, const char *text) override
    {
        reports.push_back({"result", static_cast<uint32_t>(hr), std::to_string(error) + (text ? text : "")});
        return S_OK;
    }
    std::vector<Report> reports;
};

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* Every write to a file fails as on a full disk, while it lives. */
class FullDisk {
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

/* Every file below `dir`, recursively. */
std::vector<std::string> files_below(const std::string &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            out.push_back(it->path().string());
    return out;
}

class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = env.root() + "/t.qpk";
        ASSERT_TRUE(make_package(package,
                                 {
                                     {"/ten.bin", "0123456789"},
                                     {"/docs/page.htm", "<html>页</html>"},
                                     {"/docs/Guide.PDF", "%PDF-1.4 tiny"},
                                     {"/empty.htm", ""},
                                     {"/a/b.htm", "b"},
                                 }));
        ASSERT_EQ(CVXUrlProtocol::create(nullptr, IID_IInternetProtocol, protocol.put()), S_OK);
    }
    std::string url(const std::string &path) const { return "qvfs:" + package + ":" + path; }
    /* Where the copy of `path` of `pkg` goes in the directory of copies
     * `dir`: in this process's folder there. */
    static std::string copy_in(const std::string &dir, const std::string &pkg, const std::string &path)
    {
        return process_copies_dir(dir) + "/" + temp_copy_folder(pkg) + "/" + temp_copy_name(path);
    }
    /* The copy reported by the last Start, or empty. */
    std::string reported_copy() const
    {
        for (const auto &r : sink.reports)
            if (r.call == "progress" && r.code == static_cast<uint32_t>(BINDSTATUS_CACHEFILENAMEAVAILABLE))
                return r.text;
        return {};
    }

    /* Reads with `count` until S_FALSE; the sizes of the pieces. */
    std::vector<ULONG> read_pieces(ULONG count, std::string *bytes = nullptr)
    {
        std::vector<ULONG> pieces;
        char buf[64];
        for (int guard = 0; guard < 100; ++guard) {
            ULONG n = 12345;
            HRESULT hr = protocol->Read(buf, count, &n);
            if (bytes)
                bytes->append(buf, n);
            if (hr == S_FALSE) {
                EXPECT_EQ(n, 0u);
                return pieces;
            }
            EXPECT_EQ(hr, S_OK);
            pieces.push_back(n);
        }
        ADD_FAILURE() << "Read never returned S_FALSE";
        return pieces;
    }
    ScratchEnv env;
    std::string package;
    ComPtr<IInternetProtocol> protocol;
    RecordingSink sink;
};

} // namespace

TEST_F(HandlerTest, StartReportsInOrderAndReadServesTheBytes)
{
    ASSERT_EQ(protocol->Start(url("/docs/page.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    const std::string copy = copy_in(env.copies(), package, "/docs/page.htm");
    const std::string size = std::to_string(std::strlen("<html>页</html>"));
    std::vector<Report> expected = {
        {"progress", BINDSTATUS_FINDINGRESOURCE, "QVXFS"},
        {"progress", BINDSTATUS_CACHEFILENAMEAVAILABLE, copy},
        {"data", BSCF_DATAFULLYAVAILABLE, size + "/" + size},
        {"result", static_cast<uint32_t>(S_OK), "0"},
    };
    EXPECT_EQ(sink.reports, expected);
    EXPECT_EQ(file_text(copy), "<html>页</html>");
    std::string bytes;
    read_pieces(4, &bytes);
    EXPECT_EQ(bytes, "<html>页</html>");
}

TEST_F(HandlerTest, PageDocumentsGetTheirTypeAfterTheCacheName)
{
    ASSERT_EQ(protocol->Start(url("/docs/Guide.PDF").c_str(), &sink, nullptr, 0, 0), S_OK);
    ASSERT_EQ(sink.reports.size(), 5u);
    EXPECT_EQ(sink.reports[0].code, static_cast<uint32_t>(BINDSTATUS_FINDINGRESOURCE));
    EXPECT_EQ(sink.reports[1].code, static_cast<uint32_t>(BINDSTATUS_CACHEFILENAMEAVAILABLE));
    EXPECT_EQ(sink.reports[2], (Report{"progress", BINDSTATUS_MIMETYPEAVAILABLE, "application/pgx"}));
    EXPECT_EQ(sink.reports[3].call, "data");
    EXPECT_EQ(sink.reports[4].call, "result");
}

TEST_F(HandlerTest, RequestsNotServedReportNothingAndCreateNothing)
{
    const std::string missing_package = env.root() + "/missing.qpk";
    const std::string cases[] = {
        url("/nothere.htm"),
        url("/empty.htm"),    /* a file of 0 bytes */
        url("/a/b.htm#part"), /* the fragment is part of the name */
        url("/docs"),         /* a directory */
        "qvfs:" + missing_package + ":/a/b.htm",
        "qvfs:" + env.root() + ":/a/b.htm", /* a directory as package */
        "qvfs:" + package + ":",
        "qvfs::/a/b.htm",
        "qvfs:abc",
        "nothing",
    };
    for (const auto &u : cases) {
        SCOPED_TRACE(u);
        sink.reports.clear();
        EXPECT_EQ(protocol->Start(u.c_str(), &sink, nullptr, 0, 0), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
        EXPECT_TRUE(sink.reports.empty());
        EXPECT_EQ(read_pieces(8).size(), 0u);
    }
    EXPECT_NE(access(missing_package.c_str(), F_OK), 0) << "a request created a package file";
    EXPECT_NE(access("abc", F_OK), 0);
}

TEST_F(HandlerTest, ReadInPiecesThenSFalse)
{
    ASSERT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), S_OK);
    EXPECT_EQ(read_pieces(4), (std::vector<ULONG>{4, 4, 2}));
    /* a count of 0 below the end gives S_OK and nothing */
    ASSERT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), S_OK);
    char buf[4];
    ULONG n = 7;
    EXPECT_EQ(protocol->Read(buf, 0, &n), S_OK);
    EXPECT_EQ(n, 0u);
    /* a second Start starts again at 0 */
    std::string bytes;
    read_pieces(64, &bytes);
    EXPECT_EQ(bytes, "0123456789");
}

TEST_F(HandlerTest, SeekTable)
{
    ASSERT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), S_OK);
    struct Case {
        uint32_t from;
        int64_t move;
        DWORD origin;
        uint32_t to; /* position afterwards */
        bool reported;
    } cases[] = {
        {0, 3, STREAM_SEEK_SET, 3, true},
        {0, 9, STREAM_SEEK_SET, 9, true},
        {2, 10, STREAM_SEEK_SET, 2, false},           /* exactly the size: unchanged */
        {2, 0x100000003LL, STREAM_SEEK_SET, 3, true}, /* only the low 32 bits count */
        {5, -1, STREAM_SEEK_CUR, 4, true},
        {0, -1, STREAM_SEEK_CUR, 0, false}, /* wraps past the size: unchanged */
        {5, 4, STREAM_SEEK_CUR, 9, true},
        {5, 5, STREAM_SEEK_CUR, 5, false},
        {5, -1, STREAM_SEEK_END, 9, true}, /* end-relative: size + move */
        {5, -10, STREAM_SEEK_END, 0, true},
        {5, -11, STREAM_SEEK_END, 5, false},
        {5, 0, STREAM_SEEK_END, 5, false},
        {5, 1, STREAM_SEEK_END, 5, false},
        {5, INT64_MIN, STREAM_SEEK_END, 5, false},
        {5, 1, 7, 5, false}, /* unknown origin */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " move " + std::to_string(c.move) + " origin " +
                     std::to_string(c.origin));
        uint64_t ignored;
        ASSERT_EQ(protocol->Seek(c.from, STREAM_SEEK_SET, &ignored), S_OK);
        uint64_t reported = 77;
        EXPECT_EQ(protocol->Seek(c.move, c.origin, &reported), S_OK);
        EXPECT_EQ(reported, c.reported ? c.to : 77u);
        char b = 0;
        ULONG n = 0;
        ASSERT_EQ(protocol->Read(&b, 1, &n), S_OK);
        EXPECT_EQ(b, static_cast<char>('0' + c.to));
    }
}

/* A page is served from memory when no copy can be written anywhere (a
 * full disk); a page document, whose viewer is handed the copy, is not. */
TEST_F(HandlerTest, FullDiskServesPagesButNotPageDocuments)
{
    qvx::platform::MailslotServer diagnostics;
    ASSERT_TRUE(diagnostics.create(kDiagnosticMailslot));
    FullDisk full;

    ASSERT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), S_OK);
    EXPECT_EQ(sink.reports,
              (std::vector<Report>{{"progress", BINDSTATUS_FINDINGRESOURCE, "QVXFS"},
                                   {"data", BSCF_DATAFULLYAVAILABLE, "10/10"},
                                   {"result", static_cast<uint32_t>(S_OK), "0"}}));
    std::string bytes;
    read_pieces(64, &bytes);
    EXPECT_EQ(bytes, "0123456789");
    auto message = diagnostics.read(1000);
    ASSERT_TRUE(message);
    EXPECT_EQ(std::string(message->begin(), message->end()), std::string("Can't Open!!!", 14));

    sink.reports.clear();
    EXPECT_EQ(protocol->Start(url("/docs/Guide.PDF").c_str(), &sink, nullptr, 0, 0),
              INET_E_USE_DEFAULT_PROTOCOLHANDLER);
    EXPECT_EQ(sink.reports, (std::vector<Report>{{"progress", BINDSTATUS_FINDINGRESOURCE, "QVXFS"}}));
    message = diagnostics.read(1000);
    ASSERT_TRUE(message);
    EXPECT_EQ(std::string(message->begin(), message->end()), std::string("Can't Open!!!", 14));
    /* the bytes were read all the same */
    bytes.clear();
    read_pieces(64, &bytes);
    EXPECT_EQ(bytes, "%PDF-1.4 tiny");
    /* no half-written file is left anywhere */
    for (const std::string &dir : {env.copies(), env.tmpdir_copies(), env.runtime_copies()})
        EXPECT_EQ(files_below(dir), std::vector<std::string>{}) << dir;
}

/* A directory of copies that cannot be used moves the copy on to the next
 * one: $TEMP, then $TMPDIR, then the runtime directory. */
TEST_F(HandlerTest, CopiesFallBackWhenTheirDirectoryCannotBeUsed)
{
    struct Case {
        const char *what;
        void (*spoil)(ScratchEnv &);
        std::string (ScratchEnv::*used)() const;
    };
    std::vector<Case> cases = {
        {"TEMP names a missing folder", [](ScratchEnv &e) { e.set("TEMP", e.root() + "/no/such"); },
         &ScratchEnv::tmpdir_copies},
        {"copies folder with mode 0755",
         [](ScratchEnv &e) {
             mkdir(e.copies().c_str(), 0755);
             chmod(e.copies().c_str(), 0755);
         },
         &ScratchEnv::tmpdir_copies},
        {"copies folder is a link to a private folder",
         [](ScratchEnv &e) {
             mkdir((e.root() + "/elsewhere").c_str(), 0700);
             symlink((e.root() + "/elsewhere").c_str(), e.copies().c_str());
         },
         &ScratchEnv::tmpdir_copies},
        {"TEMP and TMPDIR both missing",
         [](ScratchEnv &e) {
             e.set("TEMP", e.root() + "/no/such");
             e.set("TMPDIR", e.root() + "/no/such");
         },
         &ScratchEnv::runtime_copies},
    };
    if (geteuid() == 0) /* only root can hand a folder to another user */
        cases.push_back({"copies folder of another user",
                         [](ScratchEnv &e) {
                             mkdir(e.copies().c_str(), 0700);
                             ASSERT_EQ(chown(e.copies().c_str(), 65534, 65534), 0);
                         },
                         &ScratchEnv::tmpdir_copies});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchEnv local;
        c.spoil(local);
        sink.reports.clear();
        ASSERT_EQ(protocol->Start(url("/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
        const std::string expected = copy_in((local.*c.used)(), package, "/a/b.htm");
        EXPECT_EQ(reported_copy(), expected);
        EXPECT_EQ(file_text(expected), "b");
    }
}

TEST_F(HandlerTest, CopiesStayPrivateAndNeverFollowLinks)
{
    ASSERT_EQ(protocol->Start(url("/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    struct stat st;
    ASSERT_EQ(lstat(env.copies().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, geteuid());

    /* a planted link in place of a copy is replaced, never written through */
    const std::string victim = env.root() + "/victim";
    {
        std::ofstream(victim) << "keep";
    }
    const std::string copy = copy_in(env.copies(), package, "/ten.bin");
    ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
    sink.reports.clear();
    EXPECT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), S_OK);
    EXPECT_EQ(file_text(victim), "keep");
    ASSERT_EQ(lstat(copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(file_text(copy), "0123456789");
}

TEST_F(HandlerTest, SamePathInTwoPackagesGetsTwoCopies)
{
    const std::string other = env.root() + "/u.qpk";
    ASSERT_TRUE(make_package(other, {{"/a/b.htm", "from u"}}));
    ASSERT_EQ(protocol->Start(url("/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    const std::string first = reported_copy();
    sink.reports.clear();
    ASSERT_EQ(protocol->Start(("qvfs:" + other + ":/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    const std::string second = reported_copy();
    EXPECT_NE(second, first);
    /* each keeps the file name form, in a folder of its package */
    EXPECT_EQ(std::filesystem::path(first).filename(), temp_copy_name("/a/b.htm"));
    EXPECT_EQ(std::filesystem::path(second).filename(), temp_copy_name("/a/b.htm"));
    EXPECT_EQ(file_text(first), "b");
    EXPECT_EQ(file_text(second), "from u");
    /* a relative spelling of a package names the same folder */
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(env.root().c_str()), 0);
    EXPECT_EQ(temp_copy_folder("u.qpk"), temp_copy_folder(other));
    ASSERT_EQ(chdir(cwd), 0);
}

/* "a.css?v=2": the exact name first, then the name before the "?". */
TEST_F(HandlerTest, AddressesWithAQueryServeTheNameBeforeIt)
{
    const std::string pkg = env.root() + "/q.qpk";
    ASSERT_TRUE(make_package(pkg,
                             {{"/s/a.css", "plain"},
                              {"/s/b.css?v=1", "exact"},
                              {"/s/b.css", "stem"},
                              {"/search.html", "search"},
                              {"/d.pdf", "%PDF"}}));
    struct Case {
        const char *path;
        const char *served; /* null: not served */
        const char *copy_of;
    } cases[] = {
        {"/s/a.css?2022.1", "plain", "/s/a.css"},
        {"/s/b.css?v=1", "exact", "/s/b.css?v=1"}, /* a stored name with "?" wins */
        {"/s/b.css?v=2", "stem", "/s/b.css"},
        {"/search.html?q=turtle&check_keywords=yes", "search", "/search.html"},
        {"/search.html%3Fq=x", "search", "/search.html"}, /* an escaped "?" is a "?" */
        {"/d.pdf?page=2", "%PDF", "/d.pdf"},
        {"/s/none.css?x", nullptr, nullptr},
        {"/s/a.css#x", nullptr, nullptr}, /* only a query is cut off */
        {"/?x", nullptr, nullptr},        /* the root is a directory */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        sink.reports.clear();
        const std::string u = "qvfs:" + pkg + ":" + c.path;
        HRESULT hr = protocol->Start(u.c_str(), &sink, nullptr, 0, 0);
        if (!c.served) {
            EXPECT_EQ(hr, INET_E_USE_DEFAULT_PROTOCOLHANDLER);
            EXPECT_TRUE(sink.reports.empty());
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        std::string bytes;
        read_pieces(64, &bytes);
        EXPECT_EQ(bytes, c.served);
        EXPECT_EQ(reported_copy(), copy_in(env.copies(), pkg, c.copy_of));
    }
    /* the page document keeps its type under its query */
    sink.reports.clear();
    ASSERT_EQ(protocol->Start(("qvfs:" + pkg + ":/d.pdf?page=2").c_str(), &sink, nullptr, 0, 0), S_OK);
    EXPECT_EQ(sink.reports[2], (Report{"progress", BINDSTATUS_MIMETYPEAVAILABLE, "application/pgx"}));
}

/* A colon inside an in-package path, written plainly or escaped, names
 * that file: the package part ends at ".qpk:". */
TEST_F(HandlerTest, ColonsInPathsAreServed)
{
    const std::string pkg = env.root() + "/c.qpk";
    ASSERT_TRUE(make_package(pkg, {{"/a:b.html", "colon"}, {"/d:e/f.htm", "in a folder"}}));
    struct Case {
        std::string url;
        const char *served;
    } cases[] = {
        {"qvfs:" + pkg + ":/a:b.html", "colon"},          {"qvfs:" + pkg + ":/a%3Ab.html", "colon"},
        {"qvfs:" + pkg + ":/a%3ab.html", "colon"},        {"qvfs:" + pkg + ":/d:e/f.htm", "in a folder"},
        {"qvfs:" + pkg + ":/d%3Ae/f.htm", "in a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        sink.reports.clear();
        ASSERT_EQ(protocol->Start(c.url.c_str(), &sink, nullptr, 0, 0), S_OK);
        std::string bytes;
        read_pieces(64, &bytes);
        EXPECT_EQ(bytes, c.served);
    }
}

/* Names up to the 254 bytes a package allows are served, with a copy whose
 * own name stays within 255 bytes and keeps the extension. */
TEST_F(HandlerTest, LongNamesAreServedWithAShortenedCopy)
{
    const std::string pkg = env.root() + "/long.qpk";
    std::map<std::string, std::string> files;
    std::vector<std::string> names;
    for (std::size_t length : {200u, 238u, 239u, 246u, 253u, 254u}) {
        std::string name;
        while (name.size() + 3 + 4 <= length)
            name += "说";
        name.insert(0, length - 4 - name.size(), 'a');
        name += ".htm";
        ASSERT_EQ(name.size(), length);
        names.push_back(name);
        files["/长/" + name] = "page " + std::to_string(length);
    }
    /* two names that differ only near their end */
    std::string twin = names.back();
    twin.replace(twin.size() - 7, 3, "话");
    names.push_back(twin);
    files["/长/" + twin] = "twin";
    ASSERT_TRUE(make_package(pkg, qvx::test::PackageFiles(files.begin(), files.end())));

    std::vector<std::string> copies;
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        sink.reports.clear();
        const std::string path = "/长/" + name;
        ASSERT_EQ(protocol->Start(("qvfs:" + pkg + ":" + path).c_str(), &sink, nullptr, 0, 0), S_OK);
        std::string bytes;
        read_pieces(64, &bytes);
        EXPECT_EQ(bytes, files[path]);
        const std::string copy = reported_copy();
        ASSERT_FALSE(copy.empty());
        const std::string copy_name = std::filesystem::path(copy).filename();
        EXPECT_LE(copy_name.size(), 255u);
        EXPECT_EQ(copy_name.substr(copy_name.size() - 4), ".htm");
        EXPECT_EQ(file_text(copy), files[path]);
        copies.push_back(copy);
    }
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(std::unique(copies.begin(), copies.end()), copies.end()) << "two names share a copy";
}

/* A package another process holds is given up after the limit, with its
 * own result; once it is let go the same request is served. */
TEST_F(HandlerTest, PackageHeldElsewhereIsBusy)
{
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        qvx_fs_package p = qvx_fs_open(package.c_str());
        char one = 1;
        (void)!write(ready[1], &one, 1);
        (void)!read(release[0], &one, 1);
        qvx_fs_close(p);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char one;
    ASSERT_EQ(read(ready[0], &one, 1), 1);
    EXPECT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), E_PACKAGE_BUSY);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(read_pieces(8).size(), 0u);
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    EXPECT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), S_OK);
}

namespace {

/* A process with copies of its own in each of `dirs`: a folder made and
 * locked as the handler makes it, with a package's folder and one copy in
 * it. It writes its folders' paths, one a line, to `report`, then runs
 * until `release` reaches its end (`release_writer`, the parent's end of
 * that pipe, is closed in the child). */
pid_t child_with_copies(const std::vector<std::string> &dirs, int report, int release, int release_writer)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (release_writer >= 0)
        close(release_writer);
    std::string paths;
    for (const std::string &dir : dirs) {
        std::string own;
        if (qvx::platform::make_process_folder(dir, "", own) < 0)
            _exit(1);
        const std::string folder = own + "/qvfs_temp_0123456789ABCDEF";
        const std::string copy = folder + "/qvfs_tempB9A20F30x.htm";
        int fd = -1;
        if (mkdir(folder.c_str(), 0700) != 0 || (fd = open(copy.c_str(), O_WRONLY | O_CREAT, 0600)) < 0)
            _exit(1);
        close(fd);
        paths += own + "\n";
    }
    if (write(report, paths.data(), paths.size()) != static_cast<ssize_t>(paths.size()))
        _exit(1);
    close(report);
    char c;
    while (read(release, &c, 1) > 0) { }
    _exit(0);
}

/* The folders a child_with_copies reports, read until it closes the pipe. */
std::vector<std::string> reported_folders(int report)
{
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(report, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        out.push_back(line);
    return out;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

} // namespace

/* The copies of each process lie in a folder of its own, locked while the
 * process runs. A purge (each load of the library) removes, in every
 * directory of copies, the folders of processes that are gone and the flat
 * copies of earlier versions; the copies of a running process stay, this
 * one's and another's, and so does a folder whose lock is held. */
TEST_F(HandlerTest, PurgeRemovesOnlyCopiesOfEndedProcesses)
{
    ASSERT_EQ(protocol->Start(url("/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    const std::string ours = reported_copy();
    ASSERT_EQ(ours, copy_in(env.copies(), package, "/a/b.htm"));
    const std::string keep = env.copies() + "/notes.txt";
    {
        std::ofstream(keep) << "x";
    }
    {
        std::ofstream(env.copies() + "/qvfs_temp") << "x";
    }
    const std::vector<std::string> dirs = {env.copies(), env.tmpdir_copies()};
    ASSERT_TRUE(qvx::platform::ensure_private_dir(env.tmpdir_copies()));

    /* one process that has ended, one that still runs */
    int ended_pipe[2], running_pipe[2], release[2];
    ASSERT_EQ(pipe(ended_pipe), 0);
    ASSERT_EQ(pipe(running_pipe), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t ended = child_with_copies(dirs, ended_pipe[1], -1, -1);
    close(ended_pipe[1]);
    const std::vector<std::string> ended_folders = reported_folders(ended_pipe[0]);
    close(ended_pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(ended, &status, 0), ended);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const pid_t running = child_with_copies(dirs, running_pipe[1], release[0], release[1]);
    close(running_pipe[1]);
    close(release[0]);
    const std::vector<std::string> running_folders = reported_folders(running_pipe[0]);
    close(running_pipe[0]);
    ASSERT_EQ(ended_folders.size(), 2u);
    ASSERT_EQ(running_folders.size(), 2u);
    /* a folder named after the ended process whose lock someone holds */
    const std::string held = env.copies() + "/" + std::to_string(ended) + "-locked";
    ASSERT_EQ(mkdir(held.c_str(), 0700), 0);
    int held_fd = open(held.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(flock(held_fd, LOCK_EX), 0);

    char cwd_before[4096];
    ASSERT_TRUE(getcwd(cwd_before, sizeof cwd_before));
    purge_temp_copies();
    char cwd_after[4096];
    ASSERT_TRUE(getcwd(cwd_after, sizeof cwd_after));
    EXPECT_STREQ(cwd_before, cwd_after);
    EXPECT_TRUE(exists(ours)) << "this process's copies stay";
    EXPECT_EQ(file_text(ours), "b");
    for (const std::string &folder : running_folders)
        EXPECT_TRUE(exists(folder + "/qvfs_temp_0123456789ABCDEF/qvfs_tempB9A20F30x.htm")) << folder;
    for (const std::string &folder : ended_folders)
        EXPECT_FALSE(exists(folder)) << folder;
    EXPECT_TRUE(exists(held));
    EXPECT_FALSE(exists(env.copies() + "/qvfs_temp"));
    EXPECT_TRUE(exists(keep));

    /* once the other process has ended and the lock is let go, they go */
    close(release[1]);
    ASSERT_EQ(waitpid(running, &status, 0), running);
    close(held_fd);
    purge_temp_copies();
    for (const std::string &folder : running_folders)
        EXPECT_FALSE(exists(folder)) << folder;
    EXPECT_FALSE(exists(held));
    EXPECT_TRUE(exists(ours));
    EXPECT_TRUE(exists(keep));
}

TEST_F(HandlerTest, DoNothingMethodsAndInterfaces)
{
    EXPECT_EQ(protocol->Continue(nullptr), S_OK);
    EXPECT_EQ(protocol->Suspend(), S_OK);
    EXPECT_EQ(protocol->Resume(), S_OK);
    EXPECT_EQ(protocol->LockRequest(0), S_OK);
    EXPECT_EQ(protocol->UnlockRequest(), S_OK);
    EXPECT_EQ(protocol->Abort(E_FAIL, 0), S_OK);
    EXPECT_EQ(protocol->Terminate(0), S_OK);
    char b;
    ULONG n = 5;
    EXPECT_EQ(protocol->Read(&b, 1, &n), S_FALSE);
    EXPECT_EQ(n, 0u);

    for (const IID &iid : {IID_IUnknown, IID_IVXUrlProtocol, IID_IInternet, IID_IInternetProtocolRoot,
                           IID_IInternetProtocol, IID_IInternetProtocolInfo}) {
        SCOPED_TRACE(guid_string(iid));
        ComPtr<IUnknown> p;
        EXPECT_EQ(protocol->QueryInterface(iid, p.put()), S_OK);
        EXPECT_TRUE(p);
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(protocol->QueryInterface(IID_IClassFactory, none.put()), E_NOINTERFACE);
    /* every interface reaches the same object: one identity */
    ComPtr<IUnknown> a, b2;
    ComPtr<IInternetProtocolInfo> info;
    ASSERT_EQ(protocol->QueryInterface(IID_IInternetProtocolInfo, info.put()), S_OK);
    ASSERT_EQ(protocol->QueryInterface(IID_IUnknown, a.put()), S_OK);
    ASSERT_EQ(info->QueryInterface(IID_IUnknown, b2.put()), S_OK);
    EXPECT_EQ(a.get(), b2.get());
}
