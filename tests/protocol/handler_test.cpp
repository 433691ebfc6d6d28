/* CVXUrlProtocol against a recording sink: what Start reports and in which
 * order, Read and Seek on the bytes it holds, requests that are not
 * served, and the temporary copies. */
#include "internet_protocol.h"
#include "linkbridge.h"
#include "mailslot.h"
#include "qvfs_url.h"
#include "test_env.h"
#include "url_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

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

class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = env.root() + "/t.qpk";
        ASSERT_TRUE(make_package(package, {
                                              {"/ten.bin", "0123456789"},
                                              {"/docs/page.htm", "<html>页</html>"},
                                              {"/docs/Guide.PDF", "%PDF-1.4 tiny"},
                                              {"/empty.htm", ""},
                                              {"/a/b.htm", "b"},
                                          }));
        ASSERT_EQ(CVXUrlProtocol::create(nullptr, IID_IInternetProtocol, protocol.put()), S_OK);
    }
    std::string url(const std::string &path) const { return "qvfs:" + package + ":" + path; }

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
    const std::string copy = env.copies() + "/" + temp_copy_name("/docs/page.htm");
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
        url("/empty.htm"),                 /* a file of 0 bytes */
        url("/a/b.htm#part"),              /* the fragment is part of the name */
        url("/docs"),                      /* a directory */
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
        {2, 10, STREAM_SEEK_SET, 2, false},         /* exactly the size: unchanged */
        {2, 0x100000003LL, STREAM_SEEK_SET, 3, true}, /* only the low 32 bits count */
        {5, -1, STREAM_SEEK_CUR, 4, true},
        {0, -1, STREAM_SEEK_CUR, 0, false},          /* wraps past the size: unchanged */
        {5, 4, STREAM_SEEK_CUR, 9, true},
        {5, 5, STREAM_SEEK_CUR, 5, false},
        {5, -1, STREAM_SEEK_END, 9, true},           /* end-relative: size + move */
        {5, -10, STREAM_SEEK_END, 0, true},
        {5, -11, STREAM_SEEK_END, 5, false},
        {5, 0, STREAM_SEEK_END, 5, false},
        {5, 1, STREAM_SEEK_END, 5, false},
        {5, INT64_MIN, STREAM_SEEK_END, 5, false},
        {5, 1, 7, 5, false},                         /* unknown origin */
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

TEST_F(HandlerTest, FailedCopyLeavesOneReportAndSaysSo)
{
    qvx::platform::MailslotServer diagnostics;
    ASSERT_TRUE(diagnostics.create(kDiagnosticMailslot));
    /* a directory where the copy should go makes creating it fail */
    ASSERT_EQ(mkdir(temp_copy_dir().c_str(), 0700) == 0 || errno == EEXIST, true);
    ASSERT_EQ(mkdir((env.copies() + "/" + temp_copy_name("/ten.bin")).c_str(), 0700), 0);

    EXPECT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
    EXPECT_EQ(sink.reports, (std::vector<Report>{{"progress", BINDSTATUS_FINDINGRESOURCE, "QVXFS"}}));
    auto message = diagnostics.read(1000);
    ASSERT_TRUE(message);
    EXPECT_EQ(std::string(message->begin(), message->end()), std::string("Can't Open!!!", 14));
    /* the bytes were read all the same */
    std::string bytes;
    read_pieces(64, &bytes);
    EXPECT_EQ(bytes, "0123456789");
}

TEST_F(HandlerTest, CopiesStayPrivateAndNeverFollowLinks)
{
    ASSERT_EQ(protocol->Start(url("/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    struct stat st;
    ASSERT_EQ(lstat(env.copies().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, geteuid());

    /* a planted link in place of a copy is not written through */
    const std::string victim = env.root() + "/victim";
    { std::ofstream(victim) << "keep"; }
    const std::string copy = env.copies() + "/" + temp_copy_name("/ten.bin");
    ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
    sink.reports.clear();
    EXPECT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
    EXPECT_EQ(file_text(victim), "keep");

    /* a copies directory that is not private is refused */
    unlink(copy.c_str());
    ASSERT_EQ(chmod(env.copies().c_str(), 0755), 0);
    EXPECT_EQ(temp_copy_dir(), "");
    EXPECT_EQ(protocol->Start(url("/ten.bin").c_str(), &sink, nullptr, 0, 0), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
}

TEST_F(HandlerTest, SamePathInTwoPackagesSharesOneCopy)
{
    const std::string other = env.root() + "/u.qpk";
    ASSERT_TRUE(make_package(other, {{"/a/b.htm", "from u"}}));
    ASSERT_EQ(protocol->Start(url("/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    const std::string first = sink.reports[1].text;
    sink.reports.clear();
    ASSERT_EQ(protocol->Start(("qvfs:" + other + ":/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    EXPECT_EQ(sink.reports[1].text, first);
    EXPECT_EQ(file_text(first), "from u");
}

TEST_F(HandlerTest, PurgeRemovesOnlyCopies)
{
    ASSERT_EQ(protocol->Start(url("/a/b.htm").c_str(), &sink, nullptr, 0, 0), S_OK);
    const std::string keep = env.copies() + "/notes.txt";
    { std::ofstream(keep) << "x"; }
    { std::ofstream(env.copies() + "/qvfs_temp") << "x"; }
    char cwd_before[4096];
    ASSERT_TRUE(getcwd(cwd_before, sizeof cwd_before));
    purge_temp_copies();
    char cwd_after[4096];
    ASSERT_TRUE(getcwd(cwd_after, sizeof cwd_after));
    EXPECT_STREQ(cwd_before, cwd_after);
    EXPECT_NE(access(sink.reports[1].text.c_str(), F_OK), 0);
    EXPECT_NE(access((env.copies() + "/qvfs_temp").c_str(), F_OK), 0);
    EXPECT_EQ(access(keep.c_str(), F_OK), 0);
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
