/*
 * The package catalogue, the list file and the rebuild worker, with a
 * stand-in search engine that records its calls; and once end to end with
 * the real engine.
 */
#include "catalogue.h"
#include "index_maintenance.h"
#include "md5.h"
#include "package_list.h"
#include "qvx_se.h"
#include "rebuild_worker.h"
#include "user_data.h"

#include "package_builder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

namespace {

using namespace qvx::shell;
using qvx::test::TempDir;
namespace fs = std::filesystem;

/* Counts the rebuilds that told they ended (the maintenance's on_done, called
 * from the worker once its work is done). */
struct RebuildsEnded {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;

    std::function<void()> notifier()
    {
        return [this] {
            {
                std::lock_guard lock(mutex);
                ++count;
            }
            ended.notify_all();
        };
    }
};

/* Waits until the `n`-th rebuild of `maint` has told it ended, then polls it
 * once; nothing when none ends within 60 s (a rebuild that never ends fails
 * the test instead of hanging it). */
std::optional<AfterRebuild> poll_until_done(IndexMaintenance &maint, RebuildsEnded &rebuilds, int n, bool reload)
{
    std::unique_lock lock(rebuilds.mutex);
    if (!rebuilds.ended.wait_for(lock, std::chrono::seconds(60), [&] { return rebuilds.count >= n; }))
        return std::nullopt;
    lock.unlock();
    return maint.poll(reload);
}

/* A search engine stand-in: records calls; fails for the names listed. */
struct FakeEngine {
    std::vector<std::string> calls; /* "init 0", "create <file name>", "delete <file name>" */
    std::set<std::string> failing_create, failing_delete;

    IndexEngine engine()
    {
        auto base = [](const char *p) { return fs::path(p).filename().string(); };
        return IndexEngine{[this](int r) {
                               calls.push_back("init " + std::to_string(r));
                               return 0;
                           },
                           [this, base](const char *p, int) {
                               calls.push_back("create " + base(p));
                               return failing_create.count(base(p)) ? 1 : 0;
                           },
                           [this, base](const char *p) {
                               calls.push_back("delete " + base(p));
                               return failing_delete.count(base(p)) ? 1 : 0;
                           }};
    }
};

class CatalogueTest : public ::testing::Test {
protected:
    void write(const std::string &name, const std::string &content)
    {
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    std::string read(const std::string &name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string line(const std::string &name, const std::string &checksum) { return package_list_line(name, checksum); }
    std::string digest(const std::string &name) { return *md5_file(dir / name); }

    std::map<std::string, std::vector<int>> statuses(const Catalogue &c)
    {
        std::map<std::string, std::vector<int>> out;
        for (const auto &e : c.entries())
            out[e->name].push_back(e->status);
        return out;
    }
    std::unique_ptr<Catalogue> build() { return Catalogue::build(dir.path(), fake.engine()); }
    void rebuild(Catalogue &c)
    {
        RebuildWorker worker(c);
        ASSERT_TRUE(worker.start());
        worker.wait();
        EXPECT_TRUE(worker.done());
    }

    TempDir dir;
    FakeEngine fake;
};

TEST(PackageList, ReadingLines)
{
    std::string text = "\"a.qpk\"\"0123\"\r\n"
                       "   \r\n"                           /* blank: skipped */
                       "\"only-one\"\r\n"                  /* one piece: skipped */
                       "  \"b.qpk\"\"orkanvx\"  extra\r\n" /* further pieces ignored */
                       "\"\"\"c.qpk\"\"\"\"sum\"\n"        /* empty pieces dropped */
                       "no quotes at all\n"                /* one piece: skipped */
                       "\"last.qpk\"\"9\"";                /* no line end */
    std::istringstream in(text);
    std::vector<ListLine> lines = read_package_list(in);
    std::vector<std::pair<std::string, std::string>> got;
    for (const ListLine &l : lines)
        got.emplace_back(l.name, l.checksum);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"a.qpk", "0123"}, {"b.qpk", "orkanvx"}, {"c.qpk", "sum"}, {"last.qpk", "9"}}),
              got);
}

TEST(PackageList, LongLinesAreReadInParts)
{
    /* 600 characters: the first 511 form one line, the rest another */
    std::string name(520, 'n');
    std::string text = "\"" + name + "\"\"x\"\n";
    std::istringstream in(text);
    std::vector<ListLine> lines = read_package_list(in);
    /* part one holds only the opening quote and 510 name bytes: one piece, skipped;
     * part two is 10 name bytes, a quote, a quote, x: two pieces */
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::string(10, 'n'), lines[0].name);
    EXPECT_EQ("x", lines[0].checksum);
}

TEST(PackageList, WritingLines)
{
    EXPECT_EQ("\"a.qpk\"\"0cc175b9c0f1b6a831c399e269772661\"\r\n",
              package_list_line("a.qpk", "0cc175b9c0f1b6a831c399e269772661"));
    EXPECT_EQ("\"b.qpk\"\"orkanvx\"\r\n", package_list_line("/some/dir/b.qpk", "orkanvx"));
}

TEST_F(CatalogueTest, FirstStartIndexesEveryPackage)
{
    write("one.qpk", "1");
    write("two.qpk", "2");
    write("notes.txt", "x");
    fs::create_directory(dir.path() / "folder.qpk");
    auto cat = build();
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"one.qpk", {1}}, {"two.qpk", {1}}}), statuses(*cat));
    EXPECT_FALSE(cat->index_ready());
    EXPECT_EQ("init 0", fake.calls.back());

    rebuild(*cat);
    EXPECT_TRUE(cat->index_ready());
    std::string list = read("qpk.list");
    EXPECT_NE(std::string::npos, list.find(line("one.qpk", digest("one.qpk"))));
    EXPECT_NE(std::string::npos, list.find(line("two.qpk", digest("two.qpk"))));
    EXPECT_EQ(list.size(), 2 * line("one.qpk", digest("one.qpk")).size());

    /* next start: nothing to do once the engine's marker exists */
    write("index_db.dat", "");
    auto again = build();
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"one.qpk", {2}}, {"two.qpk", {2}}}), statuses(*again));
    EXPECT_TRUE(again->index_ready());

    /* without the marker every package counts as new */
    fs::remove(dir.path() / "index_db.dat");
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"one.qpk", {1}}, {"two.qpk", {1}}}), statuses(*build()));
}

/* A package that another mounts (its ".mounts" side file) is read through
 * that one: it is not catalogued on its own, and one listed before it was
 * mounted loses its own index and its line without being indexed again. */
TEST_F(CatalogueTest, MountedPackageIsNotCataloguedOnItsOwn)
{
    write("host.qpk", "host");
    write("inner.qpk", "inner");
    write("other.qpk", "other");
    write("qpk.list", line("host.qpk", digest("host.qpk")) + line("inner.qpk", digest("inner.qpk")));
    write("index_db.dat", "");
    write("host.qpk.mounts", "/sub=" + (dir / "inner.qpk").string() + "\n");
    auto cat = build();
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"host.qpk", {2}}, {"inner.qpk", {0}}, {"other.qpk", {1}}}),
              statuses(*cat));
    fake.calls.clear();
    rebuild(*cat);
    EXPECT_EQ((std::vector<std::string>{"delete inner.qpk", "create other.qpk"}), fake.calls);
    EXPECT_EQ(line("host.qpk", digest("host.qpk")) + line("other.qpk", digest("other.qpk")), read("qpk.list"));

    /* the next start: the mounted one is not even found */
    fs::remove(dir.path() / "qpk.list");
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"host.qpk", {1}}, {"other.qpk", {1}}}), statuses(*build()));
}

TEST_F(CatalogueTest, ChangedPackageIsIndexedAgainWithItsNewDigest)
{
    write("index_db.dat", "");
    write("a.qpk", "version 1");
    write("qpk.list", line("a.qpk", digest("a.qpk")));
    write("a.qpk", "version 2");
    auto cat = build();
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"a.qpk", {1}}}), statuses(*cat));
    EXPECT_FALSE(cat->index_ready());
    rebuild(*cat);
    EXPECT_EQ(line("a.qpk", md5_hex("version 2")), read("qpk.list"));
    EXPECT_TRUE(cat->index_ready());
}

TEST_F(CatalogueTest, MarkerLines)
{
    write("index_db.dat", "");
    write("back.qpk", "returned");
    write("qpk.list",
          line("gone.qpk", "orkanvx") + line("back.qpk", "orkanvx") + line("stuck.qpk", "orkanvx") +
              line("vanished.qpk", md5_hex("x")));
    fake.failing_delete = {"stuck.qpk"};
    auto cat = build();
    EXPECT_EQ((std::map<std::string, std::vector<int>>{
                  {"gone.qpk", {0}}, {"back.qpk", {0}}, {"stuck.qpk", {0}}, {"vanished.qpk", {0}}}),
              statuses(*cat));
    fake.calls.clear();
    rebuild(*cat);
    EXPECT_EQ((std::vector<std::string>{"delete gone.qpk", "delete back.qpk", "create back.qpk", "delete stuck.qpk",
                                        "delete vanished.qpk"}),
              fake.calls);
    /* gone and vanished disappear; back is indexed again and listed at once;
     * stuck keeps its marker; the failed removal keeps the index not ready */
    EXPECT_EQ(line("back.qpk", digest("back.qpk")) + line("stuck.qpk", "orkanvx"), read("qpk.list"));
    EXPECT_TRUE(fs::exists(dir.path() / "back.qpk"));
    EXPECT_FALSE(cat->index_ready());

    /* next start: back is current; stuck is removed again */
    auto next = build();
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"back.qpk", {2}}, {"stuck.qpk", {0}}}), statuses(*next));
}

TEST_F(CatalogueTest, ReturningPackageThatFailsToIndexIsLeftOut)
{
    write("index_db.dat", "");
    write("back.qpk", "returned");
    write("qpk.list", line("back.qpk", "orkanvx"));
    fake.failing_create = {"back.qpk"};
    auto cat = build();
    rebuild(*cat);
    EXPECT_EQ("", read("qpk.list"));
    EXPECT_FALSE(cat->index_ready());
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"back.qpk", {1}}}), statuses(*build()));
}

TEST_F(CatalogueTest, DuplicateLinesAndLetterCase)
{
    write("index_db.dat", "");
    write("a.qpk", "A");
    write("A.QPK", "other");
    write("qpk.list",
          line("a.qpk", digest("a.qpk")) + line("a.qpk", digest("a.qpk")) +
              line("only-one", "")); /* one quoted piece: ignored */
    auto cat = build();
    ASSERT_EQ(2u, cat->entries().size());
    EXPECT_EQ("a.qpk", cat->entries()[0]->name);
    EXPECT_EQ("a.qpk", cat->entries()[1]->name);
    EXPECT_EQ(2, cat->entries()[0]->status);
    EXPECT_EQ(2, cat->entries()[1]->status);
    /* "A.QPK" ends in ".QPK": not a package name here; a case variant that
     * does end in ".qpk" is a package of its own */
    write("A.qpk", "other");
    auto with_variant = build();
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"a.qpk", {2, 2}}, {"A.qpk", {1}}}), statuses(*with_variant));
    EXPECT_FALSE(with_variant->index_ready());

    fake.calls.clear();
    rebuild(*with_variant);
    EXPECT_EQ((std::vector<std::string>{"create A.qpk"}), fake.calls);
    EXPECT_EQ(line("a.qpk", digest("a.qpk")) + line("a.qpk", digest("a.qpk")) + line("A.qpk", digest("A.qpk")),
              read("qpk.list"));
}

TEST_F(CatalogueTest, UnreadableListedPackageCountsAsChanged)
{
    write("index_db.dat", "");
    fs::create_directory(dir.path() / "odd.qpk"); /* exists, but its content cannot be read */
    write("qpk.list", line("odd.qpk", md5_hex("")));
    auto cat = build();
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"odd.qpk", {1}}}), statuses(*cat));
    EXPECT_FALSE(cat->index_ready());
}

TEST_F(CatalogueTest, FailedIndexingLeavesPackageUnlisted)
{
    write("good.qpk", "g");
    write("bad.qpk", "b");
    fake.failing_create = {"bad.qpk"};
    auto cat = build();
    rebuild(*cat);
    EXPECT_EQ(line("good.qpk", digest("good.qpk")), read("qpk.list").substr(read("qpk.list").find("\"good")));
    EXPECT_EQ(std::string::npos, read("qpk.list").find("bad.qpk"));
    EXPECT_FALSE(cat->index_ready());
}

TEST_F(CatalogueTest, UnwritableListFileChangesNothing)
{
    write("a.qpk", "a");
    fs::create_directory(dir.path() / "qpk.list"); /* cannot be opened for writing */
    auto cat = build();
    cat->set_index_ready(true);
    fake.calls.clear();
    rebuild(*cat);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(cat->index_ready()) << "the flag keeps its value";
}

/* The list is replaced whole or not at all: a write that fails half-way
 * (here every write past 40 bytes, as on a full disk) leaves the old list
 * as it was, and no new file behind. */
TEST_F(CatalogueTest, ListIsReplacedWholeOrNotAtAll)
{
    write("index_db.dat", "");
    write("one.qpk", "1");
    write("two.qpk", "2");
    const std::string old_list = line("one.qpk", "0123456789abcdef0123456789abcdef") + line("gone.qpk", "orkanvx");
    write("qpk.list", old_list);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{40, 40};
        setrlimit(RLIMIT_FSIZE, &small);
        auto cat = build();
        RebuildWorker worker(*cat);
        worker.start();
        worker.wait();
        _exit(cat->index_ready() ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "a list not written is no ready index";
    EXPECT_EQ(old_list, read("qpk.list"));

    auto cat = build(); /* and without a limit the new list takes its place */
    rebuild(*cat);
    EXPECT_EQ(line("one.qpk", digest("one.qpk")) + line("two.qpk", digest("two.qpk")), read("qpk.list"));
    for (const auto &e : fs::directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "qpk.list" || name == "index_db.dat" || name == kDigestSideFile || name.size() == 7)
            << "left behind: " << name;
    }
}

TEST_F(CatalogueTest, DoneSignalAndCallback)
{
    write("a.qpk", "a");
    auto cat = build();
    std::atomic<int> called{0};
    {
        RebuildWorker worker(*cat, [&] { ++called; });
        ASSERT_TRUE(worker.start());
        worker.wait();
        EXPECT_TRUE(worker.done());
    }
    EXPECT_EQ(1, called.load());
}

TEST_F(CatalogueTest, PendingSearchRunsOnceAfterAFailedRebuild)
{
    write("bad.qpk", "b");
    fake.failing_create = {"bad.qpk"};
    auto cat = build();
    RebuildsEnded rebuilds;
    IndexMaintenance maint(*cat, rebuilds.notifier());

    EXPECT_FALSE(maint.request_search("pwm")); /* not ready: rebuild starts, search waits */
    EXPECT_TRUE(maint.running());
    EXPECT_FALSE(maint.request_search("pwm2")); /* still running: the newer text waits */
    const std::optional<AfterRebuild> after = poll_until_done(maint, rebuilds, 1, true);
    ASSERT_TRUE(after);
    EXPECT_FALSE(cat->index_ready());
    ASSERT_TRUE(after->search);
    EXPECT_EQ("pwm2", *after->search);
    EXPECT_TRUE(after->reload_keywords); /* the pane's list predates the rebuild */
    /* the search handed back runs now, index ready or not: no second rebuild */
    EXPECT_TRUE(maint.request_search(*after->search));
    EXPECT_FALSE(maint.running());
    EXPECT_EQ(1, std::count(fake.calls.begin(), fake.calls.end(), "create bad.qpk"));

    /* a later search the user asks for tries again */
    EXPECT_FALSE(maint.request_search("again"));
    EXPECT_TRUE(maint.running());
    EXPECT_TRUE(poll_until_done(maint, rebuilds, 2, false));
}

/* The progress record names each package before its entry is worked on,
 * counts the entries done, and ends empty with all of them done. */
TEST_F(CatalogueTest, RebuildTellsItsProgress)
{
    write("a.qpk", "a");
    write("b.qpk", "b");
    auto cat = build();
    std::vector<std::string> names;
    for (const auto &e : cat->entries())
        names.push_back(e->name);
    ASSERT_EQ(2u, names.size());
    std::vector<std::tuple<std::string, int, int>> told;
    rebuild_indexes(*cat, [&](const RebuildProgress &p) { told.emplace_back(p.package, p.done, p.total); });
    EXPECT_EQ((std::vector<std::tuple<std::string, int, int>>{{names[0], 0, 2}, {names[1], 1, 2}, {"", 2, 2}}), told);

    /* the worker keeps the last record for any thread to read */
    RebuildWorker worker(*cat);
    EXPECT_EQ(0, worker.progress().total);
    ASSERT_TRUE(worker.start());
    worker.wait();
    EXPECT_EQ(2, worker.progress().done);
    EXPECT_EQ(2, worker.progress().total);
    EXPECT_TRUE(worker.progress().package.empty());
}

TEST_F(CatalogueTest, KeywordPaneReloadsAfterRebuild)
{
    write("a.qpk", "a");
    auto cat = build();
    RebuildsEnded rebuilds;
    IndexMaintenance maint(*cat, rebuilds.notifier());
    EXPECT_FALSE(maint.request_keywords());
    const std::optional<AfterRebuild> after = poll_until_done(maint, rebuilds, 1, true);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->reload_keywords);
    EXPECT_FALSE(after->search);
    EXPECT_TRUE(cat->index_ready());
    EXPECT_TRUE(maint.request_keywords());
    EXPECT_TRUE(maint.request_search("x"));
}

TEST(CatalogueWithEngine, FirstStartThenEverythingCurrent)
{
    TempDir dir;
    setenv("QVX_INDEX_STORE", dir.path().c_str(), 1);
    ASSERT_TRUE(qvx::test::make_package(dir / "doc.qpk", {{"/p.htm", "<title>Page</title>enginecatalogueword"}}));
    auto cat = Catalogue::build(dir.path(), IndexEngine::search_engine());
    EXPECT_FALSE(cat->index_ready());
    RebuildWorker worker(*cat);
    worker.start();
    worker.wait();
    EXPECT_TRUE(cat->index_ready());
    EXPECT_TRUE(fs::exists(dir.path() / "index_db.dat"));

    auto again = Catalogue::build(dir.path(), IndexEngine::search_engine());
    ASSERT_EQ(1u, again->entries().size());
    EXPECT_EQ(kStatusCurrent, again->entries()[0]->status);
    EXPECT_TRUE(again->index_ready());

    result_info *hits = nullptr;
    ASSERT_EQ(1, full_text_search("enginecatalogueword", &hits, 0));
    EXPECT_STREQ("/p.htm", hits[0].topic_path);
    release_result_info(hits);
}

/* A package whose index database is gone or damaged is not current, whatever
 * its digest says: it is indexed again and search finds it again. */
TEST(CatalogueWithEngine, LostOrDamagedIndexIsRebuilt)
{
    TempDir dir;
    setenv("QVX_INDEX_STORE", dir.path().c_str(), 1);
    ASSERT_TRUE(qvx::test::make_package(dir / "doc.qpk", {{"/p.htm", "<title>Page</title>lostindexword"}}));
    const auto rebuild = [&] {
        auto cat = Catalogue::build(dir.path(), IndexEngine::search_engine());
        RebuildWorker worker(*cat);
        worker.start();
        worker.wait();
        return cat->index_ready();
    };
    ASSERT_TRUE(rebuild());
    const fs::path root = dir.path() / "qvx_index";
    const struct {
        const char *name;
        std::function<void(const fs::path &)> harm;
    } cases[] = {
        {"deleted", [](const fs::path &db) { fs::remove_all(db); }},
        {"damaged",
         [](const fs::path &db) {
             for (const auto &f : fs::directory_iterator(db))
                 if (f.is_regular_file())
                     std::ofstream(f.path(), std::ios::binary | std::ios::trunc) << "garbage";
         }},
        {"postings cut short", [](const fs::path &db) { fs::resize_file(db / "postlist.glass", 100); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> dbs;
        for (const auto &f : fs::directory_iterator(root))
            if (f.path().filename().string()[0] != '.')
                dbs.push_back(f.path());
        ASSERT_EQ(dbs.size(), 1u);
        c.harm(dbs[0]);
        auto cat = Catalogue::build(dir.path(), IndexEngine::search_engine());
        ASSERT_EQ(1u, cat->entries().size());
        EXPECT_EQ(kStatusIndex, cat->entries()[0]->status);
        EXPECT_FALSE(cat->index_ready());
        cat.reset();
        ASSERT_TRUE(rebuild());
        result_info *hits = nullptr;
        EXPECT_EQ(1, full_text_search("lostindexword", &hits, 0));
        release_result_info(hits);
    }
}

/* The viewer catalogues its program directory as its current directory:
 * the engine gets a package's catalogue name, so hits name it as the
 * contents do ("qvfs:doc.qpk:/p.htm"). An index an older version built
 * under the package's full path is not current: it is built again under the
 * name, and its hits follow. */
TEST(CatalogueWithEngine, HitsNameThePackageAsTheCatalogueDoes)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    setenv("QVX_INDEX_STORE", dir.path().c_str(), 1);
    const fs::path package = dir / "doc.qpk";
    ASSERT_TRUE(qvx::test::make_package(package, {{"/p.htm", "<title>Page</title>spellingword"}}));
    const auto hit_package = [] {
        result_info *hits = nullptr;
        std::string package_path = full_text_search("spellingword", &hits, 0) == 1 ? hits[0].package_path : "";
        release_result_info(hits);
        return package_path;
    };

    /* as an older version left it: indexed under the full path, listed, current by digest */
    ASSERT_EQ(0, create_indexs(package.c_str(), 1));
    std::ofstream(dir / kPackageListFile, std::ios::binary) << package_list_line("doc.qpk", *md5_file(package));
    ASSERT_EQ(package.string(), hit_package());

    auto cat = Catalogue::build(dir.path(), IndexEngine::search_engine());
    EXPECT_EQ("doc.qpk", cat->engine_name("doc.qpk"));
    ASSERT_EQ(1u, cat->entries().size());
    EXPECT_EQ(kStatusIndex, cat->entries()[0]->status);
    RebuildWorker worker(*cat);
    ASSERT_TRUE(worker.start());
    worker.wait();
    EXPECT_TRUE(cat->index_ready());
    EXPECT_EQ("doc.qpk", hit_package());
    EXPECT_EQ(kStatusCurrent, Catalogue::build(dir.path(), IndexEngine::search_engine())->entries()[0]->status);

    /* elsewhere the name alone opens nothing: the engine gets the path */
    fs::current_path(before);
    EXPECT_EQ(package.string(), Catalogue::build(dir.path(), IndexEngine::search_engine())->engine_name("doc.qpk"));
}

/* A rebuild that meets a crafted package whose folders lead back up ends:
 * the pages that package really holds are indexed once, and the packages
 * on either side of it are indexed as ever. */
TEST(CatalogueWithEngine, PackageWhoseFoldersLeadBackUpEndsTheRebuildNormally)
{
    TempDir dir;
    setenv("QVX_INDEX_STORE", dir.path().c_str(), 1);
    ASSERT_TRUE(qvx::test::make_package(dir / "a.qpk", {{"/p.htm", "<title>A</title>alphaword"}}));
    ASSERT_TRUE(qvx::test::make_package(
        dir / "loop.qpk", {{"/d/back", "x"}, {"/d/p.htm", "<title>Deep</title>loopedword"}, {"/d/again", "x"}}));
    ASSERT_TRUE(qvx::test::make_package(dir / "z.qpk", {{"/p.htm", "<title>Z</title>zuluword"}}));
    for (const char *name : {"back", "again"})
        ASSERT_TRUE(qvx::test::point_entry_at((dir / "loop.qpk").string(), name, 1)) << name;
    auto cat = Catalogue::build(dir.path(), IndexEngine::search_engine());
    RebuildWorker worker(*cat);
    worker.start();
    worker.wait();
    EXPECT_TRUE(cat->index_ready());
    for (const char *word : {"alphaword", "loopedword", "zuluword"}) {
        result_info *hits = nullptr;
        EXPECT_EQ(1, full_text_search(word, &hits, 0)) << word;
        release_result_info(hits);
    }
}

} // namespace

/* An installed program: packages in the program directory (which the user
 * cannot write) and in the user's own folder are catalogued together; the
 * list and the marker live in the user's data folder, the user's packages
 * are listed by full path and come back as the same entries. */
TEST_F(CatalogueTest, ProgramDirectoryAndUserFolderTogether)
{
    const fs::path program = dir.path() / "program", user = dir.path() / "data/packages", data = dir.path() / "data";
    fs::create_directories(program);
    fs::create_directories(user);
    std::ofstream(program / "vx.qpk", std::ios::binary) << "manual";
    std::ofstream(user / "vx.qpk", std::ios::binary) << "same name, the user's";
    std::ofstream(user / "py.qpk", std::ios::binary) << "imported";
    fs::permissions(program,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    const CatalogueDirs dirs{program, user, data};
    const std::string user_vx = (user / "vx.qpk").string(), user_py = (user / "py.qpk").string();

    auto first = Catalogue::build(dirs, fake.engine());
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"vx.qpk", {1}}, {user_vx, {1}}, {user_py, {1}}}),
              statuses(*first));
    EXPECT_FALSE(first->index_ready());
    EXPECT_EQ(program / "vx.qpk", first->path_of("vx.qpk"));
    EXPECT_EQ(fs::path(user_py), first->path_of(user_py));
    rebuild(*first);
    EXPECT_TRUE(first->index_ready());
    EXPECT_FALSE(fs::exists(program / kPackageListFile)) << "nothing is written into the program directory";
    std::ifstream in(data / kPackageListFile, std::ios::binary);
    std::stringstream list;
    list << in.rdbuf();
    EXPECT_NE(std::string::npos, list.str().find(package_list_line("vx.qpk", *md5_file(program / "vx.qpk"))));
    EXPECT_NE(std::string::npos, list.str().find(package_list_path_line(user_vx, *md5_file(user_vx))));
    EXPECT_NE(std::string::npos, list.str().find(package_list_path_line(user_py, *md5_file(user_py))));

    /* the engine's marker in the data folder: the next start finds all current */
    std::ofstream(data / kIndexMarkerFile) << "store";
    auto second = Catalogue::build(dirs, fake.engine());
    EXPECT_EQ((std::map<std::string, std::vector<int>>{{"vx.qpk", {2}}, {user_vx, {2}}, {user_py, {2}}}),
              statuses(*second));
    EXPECT_TRUE(second->index_ready());

    /* an imported package removed by the user: its index goes, its line too */
    fs::remove(user_py);
    auto third = Catalogue::build(dirs, fake.engine());
    EXPECT_EQ(0, statuses(*third)[user_py].at(0));
    fake.calls.clear();
    rebuild(*third);
    EXPECT_EQ((std::vector<std::string>{"delete py.qpk"}), fake.calls);
    std::ifstream again(data / kPackageListFile, std::ios::binary);
    std::stringstream after;
    after << again.rdbuf();
    EXPECT_EQ(std::string::npos, after.str().find(user_py));
    fs::permissions(program, fs::perms::owner_all);
}

TEST(UserData, FoldersFromTheEnvironment)
{
    TempDir dir;
    const char *old_xdg = std::getenv("XDG_DATA_HOME");
    const char *old_home = std::getenv("HOME");
    std::string keep_xdg = old_xdg ? old_xdg : "", keep_home = old_home ? old_home : "";
    struct Case {
        const char *xdg;
        const char *home;
        std::string want;
    } cases[] = {
        {"/x/data", "/home/u", "/x/data/Orkan-VX"},
        {"relative/data", "/home/u", "/home/u/.local/share/Orkan-VX"}, /* not a full path: ignored */
        {"", "/home/u", "/home/u/.local/share/Orkan-VX"},
        {nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(c.want, user_data_dir().string()) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(c.want.empty() ? std::string() : c.want + "/packages", user_package_dir().string());
    }
    /* a program directory this user may write keeps the list; one that
     * cannot be written (here: gone) sends it to the data folder, made private */
    setenv("XDG_DATA_HOME", (dir.path() / "xdg").c_str(), 1);
    EXPECT_EQ(dir.path(), index_home(dir.path()));
    fs::path home = index_home(dir.path() / "no-such-program-dir");
    EXPECT_EQ(dir.path() / "xdg/Orkan-VX", home);
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_EQ(fs::perms::owner_all, fs::status(home).permissions() & fs::perms::all);
    std::ofstream(dir.path() / kInstalledMarker) << "installed";
    EXPECT_EQ(home, index_home(dir.path())) << "an installed program directory is nobody's to write";
    old_xdg ? setenv("XDG_DATA_HOME", keep_xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    old_home ? setenv("HOME", keep_home.c_str(), 1) : unsetenv("HOME");
}
