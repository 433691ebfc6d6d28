/*
 * The settings and favorites store: what a first start finds, how stored
 * options are read, how much history survives, how favorites round-trip and
 * which ones are too long, that a failed save loses nothing, and that saves
 * on a worker reach the disk in order with the last state.
 */
#include "app_profile.h"
#include "config_home.h"
#include "mru_file.h"
#include "settings_keys.h"
#include "worker_pool.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvx {
// Lets gtest print a FavoriteRecord as {"name", kind, "value"} when an EXPECT_EQ on records or on
// lists of them fails. It sits in namespace qvx so that argument-dependent lookup finds it.
void PrintTo(const FavoriteRecord &r, std::ostream *os)
{
    *os << "{\"" << r.name.toStdString() << "\", " << r.kind.toStdString() << ", \"" << r.value.toStdString() << "\"}";
}
} // namespace qvx

using qvx::CMruFile;
using qvx::FavoriteList;
using qvx::FavoriteRecord;
using qvx::platform::RegistryKey;

namespace {

// These are the two favorite kinds. Topics stored under Favor\URL come back with kSubject, and
// searches stored under Favor\Search come back with kSearch, as the expectations below pair them.
const QString kSubject = QStringLiteral("Subject");
const QString kSearch = QStringLiteral("Search");

// Builds the key path Software\<program>\<sub>. For example, storeKey("Copy", "OPTION") gives
// Software\Copy\OPTION.
RegistryKey storeKey(const QString &program, const QString &sub)
{
    return RegistryKey(QStringLiteral("Software\\") + program + u'\\' + sub);
}

} // namespace

using MruFileTest = ConfigHome;

// A store opened on an empty configuration directory has no history, no favorites, window reuse on
// and 10 results per page. The checks after the inner block expect the store's destructor to have
// written all four keys.
TEST_F(MruFileTest, FirstStartGivesDefaultsAndLeavesAllFourKeysOnDisk)
{
    {
        CMruFile store;
        EXPECT_TRUE(store.history().isEmpty());
        EXPECT_TRUE(store.take_favorites().empty());
        EXPECT_TRUE(store.reuse_window());
        EXPECT_EQ(store.results_per_page(), 10);
    }
    // Read what reached the disk through a fresh copy of the file.
    ASSERT_TRUE(copyIni(QStringLiteral("Orkan-VX"), QStringLiteral("Copy")));
    // "Favor\\URL" is a single subkey path, Favor\URL, not two separate names.
    for (const char *sub : {"WebBrowser", "Favor\\URL", "Favor\\Search", "OPTION"})
        EXPECT_TRUE(storeKey(QStringLiteral("Copy"), QString::fromUtf8(sub)).exists()) << sub;
    RegistryKey option = storeKey(QStringLiteral("Copy"), QStringLiteral("OPTION"));
    // Options are stored as text, "1" and "10", not as numbers.
    EXPECT_EQ(option.value(QStringLiteral("REUSE_WND")), QVariant(QStringLiteral("1")));
    EXPECT_EQ(option.value(QStringLiteral("RESULT_NUM")), QVariant(QStringLiteral("10")));
}

TEST_F(MruFileTest, StoredOptionsAreReadWithTheirRules)
{
    // Each case writes the raw text of both options into a fresh program's OPTION key and states
    // what the store must make of it.
    struct Case {
        const char *reuse;   // nullptr: value missing
        const char *perPage; // nullptr: value missing
        bool wantReuse;
        int wantPerPage;
    };
    // Window reuse is off only for the exact text "0"; " 0", "00", "false" and an empty value all
    // leave it on. The page size is clamped to 5..50. Text with no number, such as "" or "abc",
    // gives 5, while a missing value gives 10. Leading blanks and a plus sign are accepted and
    // trailing text is ignored, so "  20 per page" gives 20. Numbers too large for an int still
    // clamp, to 50 or to 5.
    const Case cases[] = {
        {nullptr, nullptr, true, 10},
        {"0", "10", false, 10},
        {"1", "5", true, 5},
        {"no", "50", true, 50},
        {"", "3", true, 5},
        {" 0", "99", true, 50},
        {"00", "abc", true, 5},
        {"false", "", true, 5},
        {"0", "4", false, 5},
        {"0", "51", false, 50},
        {"1", "-20", true, 5},
        {"1", "  20 per page", true, 20},
        {"1", "+7", true, 7},
        {"1", "99999999999999999999999", true, 50},
        {"1", "-99999999999999999999999", true, 5},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new program name per case gives each case its own file, so no value leaks from one
        // case into the next.
        const QString program = QStringLiteral("Case%1").arg(n++);
        RegistryKey option = storeKey(program, QStringLiteral("OPTION"));
        if (c.reuse)
            option.set_value(QStringLiteral("REUSE_WND"), QString::fromUtf8(c.reuse));
        if (c.perPage)
            option.set_value(QStringLiteral("RESULT_NUM"), QString::fromUtf8(c.perPage));
        // The values must be on disk before the store, built next on the same path, opens the
        // file.
        ASSERT_TRUE(option.sync());

        // This constructor takes the program's key path. The default constructor uses
        // Software\Orkan-VX, as the other tests read it back there.
        CMruFile store(QStringLiteral("Software\\") + program);
        EXPECT_EQ(store.reuse_window(), c.wantReuse) << "REUSE_WND " << (c.reuse ? c.reuse : "(missing)");
        EXPECT_EQ(store.results_per_page(), c.wantPerPage) << "RESULT_NUM " << (c.perPage ? c.perPage : "(missing)");
    }
}

// false is written as "0" and 37 as "37", and a new store reads both back.
TEST_F(MruFileTest, OptionsAreWrittenBackAsText)
{
    {
        CMruFile store;
        store.set_reuse_window(false);
        store.set_results_per_page(37);
    }
    {
        // This is read after the store's scope has ended, so its destructor has already saved.
        RegistryKey option = storeKey(QStringLiteral("Orkan-VX"), QStringLiteral("OPTION"));
        EXPECT_EQ(option.value(QStringLiteral("REUSE_WND")), QVariant(QStringLiteral("0")));
        EXPECT_EQ(option.value(QStringLiteral("RESULT_NUM")), QVariant(QStringLiteral("37")));
    }
    CMruFile store;
    EXPECT_FALSE(store.reuse_window());
    EXPECT_EQ(store.results_per_page(), 37);
}

// history() lists the newest entry first, so after adding page0..page19 the front is page19.
TEST_F(MruFileTest, HistoryOfTwentyIsWrittenWholeAndReadBackAsItsFirstFifteen)
{
    QStringList written;
    {
        CMruFile store;
        for (int i = 0; i < 20; ++i)
            store.add_to_history(QStringLiteral("qvfs:vx.qpk:/page%1.htm").arg(i));
        written = store.history();
    }
    // All 20 entries reach the disk under the value names "0".."19".
    ASSERT_EQ(written.size(), 20);
    EXPECT_EQ(written.front(), QStringLiteral("qvfs:vx.qpk:/page19.htm"));

    RegistryKey browser = storeKey(QStringLiteral("Orkan-VX"), QStringLiteral("WebBrowser"));
    EXPECT_EQ(browser.value_names().size(), 20);
    // Name "19" holds written[19], the oldest entry, page0.
    EXPECT_EQ(browser.value(QStringLiteral("19")).toString(), written[19]);

    {
        CMruFile store;
        // A new store reads only names "0".."14", the fifteen newest. Its own destructor then
        // saves those 15, and the older five drop out of the file.
        EXPECT_EQ(store.history(), written.mid(0, 15));
    }
    // The next save writes only what was read: "15" to "19" are gone.
    EXPECT_EQ(browser.value_names().size(), 15);
    EXPECT_FALSE(browser.contains(QStringLiteral("15")));
}

// Names "0".."14" are read in number order. A missing number ("2") or a value longer than 511
// UTF-8 bytes is skipped without shifting the others. "15" and the non-number "x" are never read.
TEST_F(MruFileTest, HistoryReadSkipsMissingAndOverlongEntries)
{
    RegistryKey browser = storeKey(QStringLiteral("Orkan-VX"), QStringLiteral("WebBrowser"));
    // "qvfs:a.qpk:/" is 12 characters, so fits is 12 + 499 = 511 bytes, the longest kept, and
    // tooLong is 512.
    const QString fits = QStringLiteral("qvfs:a.qpk:/") + QString(511 - 12, u'x');
    const QString tooLong = fits + u'x';
    // Each 教 is 3 bytes in UTF-8, so 170 × 3 + 1 = 511 bytes fits while 171 × 3 = 513 in value "4"
    // does not. The byte count decides, not the character count.
    const QString fitsWide = QString(170, u'教') + QStringLiteral("x"); // 511 bytes
    browser.set_value(QStringLiteral("0"), QStringLiteral("zero"));
    browser.set_value(QStringLiteral("1"), tooLong);
    browser.set_value(QStringLiteral("3"), fits);
    browser.set_value(QStringLiteral("4"), QString(171, u'教')); // 513 bytes
    browser.set_value(QStringLiteral("5"), fitsWide);
    browser.set_value(QStringLiteral("14"), QStringLiteral("fourteen"));
    browser.set_value(QStringLiteral("15"), QStringLiteral("fifteen"));
    browser.set_value(QStringLiteral("x"), QStringLiteral("not a number"));
    ASSERT_TRUE(browser.sync());

    CMruFile store;
    // The entries come back with the gaps closed: "0", "3", "5", "14".
    EXPECT_EQ(store.history(), (QStringList{QStringLiteral("zero"), fits, fitsWide, QStringLiteral("fourteen")}));
}

// Only an exactly equal entry moves. "A.htm" differs from "a.htm" in case and stays separate. The
// second "a.htm" moves the first one to the front rather than adding a copy, which leaves three
// entries.
TEST_F(MruFileTest, AddingToHistoryMovesAnExactlyEqualEntryToTheFront)
{
    CMruFile store;
    for (const char *u : {"qvfs:a.qpk:/a.htm", "qvfs:a.qpk:/b.htm", "qvfs:a.qpk:/A.htm", "qvfs:a.qpk:/a.htm"})
        store.add_to_history(QString::fromUtf8(u));
    EXPECT_EQ(store.history(),
              (QStringList{QStringLiteral("qvfs:a.qpk:/a.htm"), QStringLiteral("qvfs:a.qpk:/A.htm"),
                           QStringLiteral("qvfs:a.qpk:/b.htm")}));
}

// Names with spaces, slashes, braces, dots, a percent sign, CJK text and even an empty name all
// have to survive the save.
TEST_F(MruFileTest, FavoritesRoundTripByKindInListOrder)
{
    const FavoriteList saved = {
        {QStringLiteral("查询 (中文)"), kSearch, QStringLiteral("查询(全部;全部;全部)")},
        {QStringLiteral("Zeta topic"), kSubject, QStringLiteral("qvfs:vx.qpk:/z.htm")},
        {QStringLiteral("a/b c"), kSearch, QStringLiteral("a/b c(x;y;z)")},
        {QStringLiteral("Alpha topic"), kSubject, QStringLiteral("qvfs:vx.qpk:/帮助/a.htm")},
        {QString(), kSubject, QStringLiteral("qvfs:vx.qpk:/unnamed.htm")},
        {QStringLiteral("{guid}.dots 100%"), kSubject, QStringLiteral("qvfs:vx.qpk:/g.htm")},
    };
    {
        CMruFile store;
        // replace_favorites only fills the store; the file is written when the store's scope ends.
        store.replace_favorites(saved);
    }
    CMruFile store;
    const FavoriteList loaded = store.take_favorites();
    // Saved topics load first, then saved searches, each in the order saved.
    const FavoriteList want = {saved[1], saved[3], saved[4], saved[5], saved[0], saved[2]};
    EXPECT_EQ(loaded, want);
    // take_favorites hands the list over, so a second call on the same store returns an empty
    // list.
    EXPECT_TRUE(store.take_favorites().empty()) << "the store kept the list it handed over";
}

/* Stored addresses of the program directory's packages by their full
 * paths (older versions wrote them so) are read by the package's name,
 * also after the program directory moved; anything else stays. */
TEST_F(MruFileTest, ProgramPackagesStoredByFullPathAreReadByName)
{
    // The process id in the name keeps parallel test runs from sharing the directory.
    const QString program = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/qvx-mru-program-") +
        QString::number(::getpid());
    ASSERT_TRUE(QDir().mkpath(program));
    // Creates an empty vx.qpk; the QFile temporary closes it when the statement ends.
    QFile(program + QStringLiteral("/vx.qpk")).open(QIODevice::WriteOnly);
    // This is a sibling directory, not one inside program, so its vx.qpk lies outside the program
    // directory.
    const QString user = program + QStringLiteral("-user"); /* the user's own package of that name */
    ASSERT_TRUE(QDir().mkpath(user));
    QFile(user + QStringLiteral("/vx.qpk")).open(QIODevice::WriteOnly);
    // In these cases, other.qpk was never created, yet its address under the program directory is
    // still shortened to the name. /old/place/bin has no vx.qpk of its own while the program
    // directory has one. The user directory's vx.qpk exists, and it keeps its full path. The
    // fragment "#sec" stays. Addresses already given by name, or not starting with qvfs:, pass
    // through unchanged.
    const struct {
        QString stored, read;
    } cases[] = {
        {QStringLiteral("qvfs:") + program + QStringLiteral("/vx.qpk:/a/b.htm"),
         QStringLiteral("qvfs:vx.qpk:/a/b.htm")},
        {QStringLiteral("qvfs:") + program + QStringLiteral("/vx.qpk:/a/b.htm#sec"),
         QStringLiteral("qvfs:vx.qpk:/a/b.htm#sec")},
        {QStringLiteral("qvfs:/old/place/bin/vx.qpk:/a.htm"),
         QStringLiteral("qvfs:vx.qpk:/a.htm")}, /* the program directory moved */
        {QStringLiteral("qvfs:") + user + QStringLiteral("/vx.qpk:/a.htm"),
         QStringLiteral("qvfs:") + user + QStringLiteral("/vx.qpk:/a.htm")},
        /* any package of the program directory goes by its name there */
        {QStringLiteral("qvfs:") + program + QStringLiteral("/other.qpk:/a.htm"),
         QStringLiteral("qvfs:other.qpk:/a.htm")},
        {QStringLiteral("qvfs:vx.qpk:/a.htm"), QStringLiteral("qvfs:vx.qpk:/a.htm")},
        {QStringLiteral("https://example.org/vx.qpk:/a"), QStringLiteral("https://example.org/vx.qpk:/a")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qvx::program_package_address(c.stored, program).toStdString(), c.read.toStdString());
    // This removes both directories; an ASSERT failing above would return before reaching this
    // line.
    QDir(program).removeRecursively();
    QDir(user).removeRecursively();
}

// Within one kind, the name is the value name in that kind's key. The later "same" topic (3.htm)
// therefore replaces the first one and keeps its place ahead of "other". The search named "same"
// lives in the other key and survives.
TEST_F(MruFileTest, FavoritesOfOneKindWithEqualNamesOverwriteEachOther)
{
    {
        CMruFile store;
        store.replace_favorites({
            {QStringLiteral("same"), kSubject, QStringLiteral("qvfs:a.qpk:/1.htm")},
            {QStringLiteral("same"), kSearch, QStringLiteral("q(a;b;c)")},
            {QStringLiteral("other"), kSubject, QStringLiteral("qvfs:a.qpk:/2.htm")},
            {QStringLiteral("same"), kSubject, QStringLiteral("qvfs:a.qpk:/3.htm")},
        });
    }
    CMruFile store;
    EXPECT_EQ(store.take_favorites(),
              (FavoriteList{
                  {QStringLiteral("same"), kSubject, QStringLiteral("qvfs:a.qpk:/3.htm")},
                  {QStringLiteral("other"), kSubject, QStringLiteral("qvfs:a.qpk:/2.htm")},
                  {QStringLiteral("same"), kSearch, QStringLiteral("q(a;b;c)")},
              }));
}

// Names longer than 254 UTF-8 bytes are cut to 254 at a character boundary. A value longer than
// 255 bytes drops the whole favorite, and its neighbours on both sides still load.
TEST_F(MruFileTest, OverlongFavoriteIsCutOrSkippedAloneAndTheRestStillLoads)
{
    const QString name254 = QString(254, u'n');
    const QString name255 = QString(255, u'n');
    // The name is "a" + 85 × 3 + "b" = 257 bytes. Cutting to 254 cannot split a 3-byte 题, so "a"
    // and 84 of them remain, 253 bytes, and the "b" is lost.
    const QString wide257 = QStringLiteral("a") + QString(85, u'题') + QStringLiteral("b"); // 1+255+1 bytes
    // This is 12 + 243 = 255 bytes, the longest value kept; value256 is one byte more and is
    // dropped.
    const QString value255 = QStringLiteral("qvfs:a.qpk:/") + QString(255 - 12, u'v');
    const QString value256 = value255 + u'v';

    RegistryKey topics = storeKey(QStringLiteral("Orkan-VX"), QStringLiteral("Favor\\URL"));
    topics.set_value(QStringLiteral("first"), QStringLiteral("qvfs:a.qpk:/1.htm"));
    topics.set_value(name255, QStringLiteral("qvfs:a.qpk:/long-name.htm"));
    topics.set_value(QStringLiteral("long value"), value256);
    topics.set_value(wide257, QStringLiteral("qvfs:a.qpk:/wide.htm"));
    topics.set_value(QStringLiteral("fits"), value255);
    topics.set_value(QStringLiteral("last"), QStringLiteral("qvfs:a.qpk:/2.htm"));
    RegistryKey searches = storeKey(QStringLiteral("Orkan-VX"), QStringLiteral("Favor\\Search"));
    searches.set_value(name254, QStringLiteral("q(a;b;c)"));
    searches.set_value(QStringLiteral("long search"), QString(300, u'q'));
    searches.set_value(QStringLiteral("after"), QStringLiteral("r(a;b;c)"));
    // Only topics is synced. The test relies on that one sync writing the whole Orkan-VX file, the
    // searches key included.
    ASSERT_TRUE(topics.sync());

    CMruFile store;
    const FavoriteList want = {
        {QStringLiteral("first"), kSubject, QStringLiteral("qvfs:a.qpk:/1.htm")},
        {name254, kSubject, QStringLiteral("qvfs:a.qpk:/long-name.htm")},
        {QStringLiteral("a") + QString(84, u'题'), kSubject, QStringLiteral("qvfs:a.qpk:/wide.htm")},
        {QStringLiteral("fits"), kSubject, value255},
        {QStringLiteral("last"), kSubject, QStringLiteral("qvfs:a.qpk:/2.htm")},
        {name254, kSearch, QStringLiteral("q(a;b;c)")},
        {QStringLiteral("after"), kSearch, QStringLiteral("r(a;b;c)")},
    };
    EXPECT_EQ(store.take_favorites(), want);
}

// cut_utf8(s, max) keeps the longest prefix of whole characters whose UTF-8 form fits in max
// bytes. é takes 2 bytes, so "aé" cut to 2 gives "a". 教 takes 3 and 😀 takes 4, so a budget one
// byte short gives the empty string.
TEST_F(MruFileTest, CutUtf8StopsAtACharacterBoundary)
{
    struct Case {
        const char *in;
        int max;
        const char *want;
    };
    const Case cases[] = {
        {"abc", 3, "abc"}, {"abc", 2, "ab"}, {"aé", 2, "a"}, {"aé", 3, "aé"}, {"教x", 2, ""},
        {"教x", 3, "教"},  {"😀!", 3, ""},    {"😀!", 4, "😀"}, {"", 0, ""},     {"abc", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CMruFile::cut_utf8(QString::fromUtf8(c.in), c.max), QString::fromUtf8(c.want))
            << c.in << " to " << c.max;
}

// The test saves 40 long favorites and one history entry. A child process limited to 1 KiB files
// then changes everything and saves. The file must stay byte for byte as it was, and it must still
// load the old state.
TEST_F(MruFileTest, FailedSaveLeavesThePreviousFileIntact)
{
    FavoriteList old;
    for (int i = 0; i < 40; ++i)
        old.push_back({QStringLiteral("old favorite %1").arg(i), kSubject,
                       QStringLiteral("qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/topic-%1.htm").arg(i)});
    {
        CMruFile store;
        store.replace_favorites(old);
        store.add_to_history(QStringLiteral("qvfs:vx.qpk:/old.htm"));
    }
    const QByteArray before = readIni(QStringLiteral("Orkan-VX"));
    // Because the old file alone is over 2048 bytes, the longer changed state cannot be written
    // within the 1 KiB limit.
    ASSERT_GT(before.size(), 2048);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The process is forked so the limit and the failing writes stay in the child.
    if (pid == 0) {
        // Writes past 1 KiB fail in this process, half way through the new file.
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored above, a write past the limit returns an error instead of killing
        // the child, so save() gets to report the failure.
        const rlimit lim{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // The child answers through its exit status, 0 when save() returned false. _exit skips the
        // gtest teardown and the static destructors inherited from the parent.
        bool saved = true;
        {
            CMruFile store;
            FavoriteList fresh = store.take_favorites();
            for (auto &f : fresh)
                f.value += QStringLiteral("?changed");
            store.replace_favorites(std::move(fresh));
            store.add_to_history(QStringLiteral("qvfs:vx.qpk:/new.htm"));
            saved = store.save();
        }
        ::_exit(saved ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 1 means save() claimed success.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "save reported success although the file could not be written";
    EXPECT_EQ(readIni(QStringLiteral("Orkan-VX")), before);

    // A fresh store in the parent reads the untouched file: the old favorites in order and the
    // single old history entry.
    CMruFile store;
    EXPECT_EQ(store.take_favorites(), old);
    EXPECT_EQ(store.history(), QStringList{QStringLiteral("qvfs:vx.qpk:/old.htm")});
}

// The file starts with NUL and invalid bytes, has a junk line, a line of control bytes and an
// unclosed [WebBrowser header. The store still reads RESULT_NUM 25, the "good" topic and the
// history entry after that header.
TEST_F(MruFileTest, DamagedFileLoadsWhatItCanAndIsWrittenCleanAgain)
{
    QDir().mkpath(path(QStringLiteral("Orkan-VX/Software")));
    QFile f(iniOf(QStringLiteral("Orkan-VX")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is passed explicitly because the text starts with a NUL byte and contains bytes
    // that are not UTF-8.
    f.write("\x00\xff\xfe garbage [[[ ===\n"
            "[OPTION]\n"
            "RESULT_NUM=25\n"
            "\x01\x02\x03\n"
            "[Favor%5CURL]\n"
            "good=qvfs:a.qpk:/good.htm\n"
            "%%%=\xff\xfe\n"
            "[WebBrowser\n"
            "0=qvfs:a.qpk:/h.htm\n",
            150);
    f.close();
    {
        CMruFile store;
        EXPECT_EQ(store.results_per_page(), 25);
        EXPECT_EQ(store.history(), QStringList{QStringLiteral("qvfs:a.qpk:/h.htm")});
        FavoriteList favorites = store.take_favorites();
        const FavoriteRecord good{QStringLiteral("good"), kSubject, QStringLiteral("qvfs:a.qpk:/good.htm")};
        EXPECT_NE(std::find(favorites.begin(), favorites.end(), good), favorites.end());
        store.replace_favorites(std::move(favorites));
    }
    // Whatever was kept of the damaged lines is written escaped.
    const QByteArray text = readIni(QStringLiteral("Orkan-VX"));
    // After the destructor's save, the file has a proper [OPTION] header and none of the bytes 0,
    // 1 or 0xff.
    EXPECT_TRUE(text.contains("[OPTION]\n"));
    for (char c : {'\0', '\x01', '\xff'})
        EXPECT_FALSE(text.contains(c)) << int(c);
    CMruFile store;
    EXPECT_EQ(store.results_per_page(), 25);
    EXPECT_EQ(store.history(), QStringList{QStringLiteral("qvfs:a.qpk:/h.htm")});
}

// Defaults come back even though nothing can be read. Later changes are accepted in memory, but
// save() returns false.
TEST_F(MruFileTest, UnusableConfigurationDirectoryGivesDefaultsAndAFailedSave)
{
    // The configuration "directory" is a plain file: nothing can be read or written.
    const QString blocker = path(QStringLiteral("blocker"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Pointing XDG_CONFIG_HOME at a plain file means no directory can be made under it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));

    CMruFile store;
    EXPECT_TRUE(store.history().isEmpty());
    EXPECT_TRUE(store.reuse_window());
    EXPECT_EQ(store.results_per_page(), 10);
    store.add_to_history(QStringLiteral("qvfs:a.qpk:/x.htm"));
    store.replace_favorites({{QStringLiteral("x"), kSubject, QStringLiteral("qvfs:a.qpk:/x.htm")}});
    EXPECT_FALSE(store.save());
}

// The profile sections lie under Software\<program>\QVX, as the copy below shows. The language is
// written as 4 little-endian bytes, so 2052 (0x0804) becomes 04 08 00 00.
TEST_F(MruFileTest, ProfileSectionsLieUnderTheApplicationSubkey)
{
    using namespace qvx;
    // No language is stored on a fresh directory, so language() is empty.
    EXPECT_FALSE(profile::language());
    ASSERT_TRUE(profile::set_language(2052));
    EXPECT_EQ(profile::language(), 2052u);
    EXPECT_EQ(profile::binary(settings::state_section(), settings::language_value()), QByteArray("\x04\x08\x00\x00", 4));

    // The NUL and 0xff bytes must come back unchanged; the length 15 is given because of the
    // leading NUL.
    const QByteArray layout("\x00\xff layout bytes", 15);
    ASSERT_TRUE(profile::write_binary(settings::standard_layout_section(), QStringLiteral("Layout"), layout));
    ASSERT_TRUE(profile::write_binary(settings::command_bars_section(), QStringLiteral("Bars"), QByteArray(1, 'b')));
    ASSERT_TRUE(profile::write_binary(settings::state_section(), settings::position_value(), QByteArray(44, '\x01')));

    ASSERT_TRUE(copyIni(QStringLiteral("Orkan-VX"), QStringLiteral("Copy")));
    RegistryKey state(QStringLiteral("Software\\Copy\\QVX\\State"));
    EXPECT_EQ(state.value(QStringLiteral("Position")), QVariant(QByteArray(44, '\x01')));
    EXPECT_EQ(RegistryKey(QStringLiteral("Software\\Copy\\QVX\\StandardLayout")).value(QStringLiteral("Layout")),
              QVariant(layout));
    // command_bars_section() lands in the CommandBars2 key.
    EXPECT_TRUE(RegistryKey(QStringLiteral("Software\\Copy\\QVX\\CommandBars2")).exists());

    // A language value of another length, or not binary, counts as missing.
    profile::write_binary(settings::state_section(), settings::language_value(), QByteArray(3, '\0'));
    EXPECT_FALSE(profile::language());
    // section() gives a key on the same state section, so the text "2052" written through it
    // replaces the binary value, and language() rejects it.
    RegistryKey live = profile::section(settings::state_section());
    live.set_value(settings::language_value(), QStringLiteral("2052"));
    EXPECT_FALSE(profile::language());
}

/* Saves on a worker: every save's state reaches the disk in order, so the
 * last one is what the file holds once the workers are drained, before the
 * store goes (its destructor would save again). When no worker takes a
 * save, the file is written at once. */
TEST_F(MruFileTest, BackgroundSavesReachTheDiskInOrderAndTheLastWins)
{
    // Builds n topics, "topic 0".."topic n-1", each with its own address.
    auto favorites = [](int n) {
        FavoriteList list;
        for (int i = 0; i < n; ++i)
            list.push_back({QStringLiteral("topic %1").arg(i), kSubject, QStringLiteral("qvfs:a.qpk:/%1.htm").arg(i)});
        return list;
    };
    // Reads the saved topic names through a fresh copy of the file, so only what reached the disk
    // counts.
    auto on_disk = [this](const QString &copy) {
        EXPECT_TRUE(copyIni(QStringLiteral("Orkan-VX"), copy));
        return storeKey(copy, QStringLiteral("Favor\\URL")).value_names();
    };
    qvx::workers::WorkerPool pool(2);
    // Registers this pool as the one save_in_background hands its work to.
    qvx::workers::WorkerPool::set_application(&pool);
    CMruFile store;
    // Every save carries a longer list than the one before. Any save landing after a later one
    // would leave fewer than 30 names on disk.
    for (int n = 1; n <= 30; ++n) {
        store.replace_favorites(favorites(n));
        EXPECT_TRUE(store.save_in_background(QStringLiteral("not saved")));
    }
    // drain waits for the queued saves. After it the pool takes no more work, which the second
    // half of the test relies on.
    pool.drain();
    const QStringList names = on_disk(QStringLiteral("Copy1"));
    ASSERT_EQ(names.size(), 30);
    // Thirty names with "topic 29" last means the final state was the one written last.
    EXPECT_EQ(names.last(), QStringLiteral("topic 29"));

    /* no worker any more: written before the call returns */
    store.replace_favorites(favorites(3));
    EXPECT_TRUE(store.save_in_background(QStringLiteral("not saved")));
    // The file already holds 3 names when the call returns.
    EXPECT_EQ(on_disk(QStringLiteral("Copy2")).size(), 3);
    // pool is a local, so clearing the registration keeps later code from reaching a destroyed
    // pool.
    qvx::workers::WorkerPool::set_application(nullptr);
}

TEST_F(MruFileTest, BackgroundSaveThatCannotWriteSaysSo)
{
    const QString blocker = path(QStringLiteral("blocker"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    qvx::workers::WorkerPool pool(1);
    qvx::workers::WorkerPool::set_application(&pool);
    // Draining before any save leaves no worker to take it. The save then runs inside the call,
    // and its failure comes back as false.
    pool.drain(); /* written at once: the failure is the call's answer */
    CMruFile store;
    store.replace_favorites({{QStringLiteral("x"), kSubject, QStringLiteral("qvfs:a.qpk:/x.htm")}});
    EXPECT_FALSE(store.save_in_background(QStringLiteral("the favorites were not saved (expected by the test)")));
    qvx::workers::WorkerPool::set_application(nullptr);
}
