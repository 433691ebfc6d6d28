/*
 * Per-user registry keys: where a key path lands, that names and values of
 * every shape come back from the disk unchanged, that values keep their
 * order, that values and subkeys never disturb each other, and that a write
 * reaches the disk whole or not at all.
 */
#include "config_home.h"
#include "registry.h"

#include <QByteArray>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qvx::platform::RegistryKey;

namespace {

// Returns the file's inode number, or 0 when stat fails, so a caller can tell a replaced file from
// one rewritten in place.
ino_t inodeOf(const QString &file)
{
    struct stat st { };
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

using RegistryKeyTest = ConfigHome;

// Backslash and slash both separate components, and leading, trailing or doubled separators are
// dropped. The first two components choose the file <first>/<second>.ini under Orkan-VX in the
// configuration directory. The remaining components, joined by backslashes, name the section, and
// a path of exactly two components names the root section "%".
TEST_F(RegistryKeyTest, PathChoosesFileAndSection)
{
    struct Case {
        const char *path;
        const char *file; // relative to the configuration directory
        const char *section;
    };
    // A ".." component is written "%2E." so it cannot climb out of the directory. "%" in a name is
    // written "%25", in file names and in section names alike.
    const Case cases[] = {
        {"Software\\Orkan-VX\\Favor\\URL", "Orkan-VX/Software/Orkan-VX.ini", "Favor\\URL"},
        {"Software/Orkan-VX/Favor/URL", "Orkan-VX/Software/Orkan-VX.ini", "Favor\\URL"},
        {"\\Software\\\\Orkan-VX\\OPTION\\", "Orkan-VX/Software/Orkan-VX.ini", "OPTION"},
        {"Software\\Orkan-VX", "Orkan-VX/Software/Orkan-VX.ini", "%"},
        {"Other\\Program\\{6EEB0BCE-0000-4000-8000-000000000001}\\Sub", "Orkan-VX/Other/Program.ini",
         "{6EEB0BCE-0000-4000-8000-000000000001}\\Sub"},
        {"Software\\..\\x", "Orkan-VX/Software/%2E..ini", "x"},
        {"..\\..\\x", "Orkan-VX/%2E./%2E..ini", "x"},
        {"Software\\a%b\\100%", "Orkan-VX/Software/a%25b.ini", "100%25"},
    };
    for (const Case &c : cases) {
        RegistryKey key(QString::fromUtf8(c.path));
        EXPECT_EQ(key.file_name(), path(QString::fromUtf8(c.file))) << c.path;
        EXPECT_EQ(key.section(), QString::fromUtf8(c.section)) << c.path;
    }
}

// Fewer than two components, or a component registration (the class
// registry keeps those).
TEST_F(RegistryKeyTest, PathsThatNameNoKey)
{
    // Every call on such a key does nothing: set_value and create write nothing, value() returns
    // the given default 7, and sync fails. "software/classes" in lower case is rejected too. The
    // final check shows no directory was even created.
    for (const char *p : {"", "\\", "Software", "/Software/", "Software\\Classes",
                          "software/classes/CLSID/{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}/InprocServer32"}) {
        RegistryKey key(QString::fromUtf8(p));
        key.set_value(QStringLiteral("a"), QStringLiteral("b"));
        key.create();
        EXPECT_FALSE(key.exists()) << p;
        EXPECT_EQ(key.value(QStringLiteral("a"), 7), QVariant(7)) << p;
        EXPECT_TRUE(key.value_names().isEmpty()) << p;
        EXPECT_FALSE(key.sync()) << p;
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Orkan-VX"))));
}

// The names go through set_value, one sync and copyIni, so every check reads the copied file
// through a new key.
TEST_F(RegistryKeyTest, NamesAndValuesRoundTripThroughTheFile)
{
    // Names as users give favorites and as components name their values.
    const QStringList names = {
        QString(), // the default value
        QStringLiteral("plain"),
        QStringLiteral("with spaces and . dots"),
        QStringLiteral("{6EEB0BCE-0000-4000-8000-000000000001}"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("a/b"),
        QStringLiteral("/"),
        QStringLiteral("back\\slash"),
        QStringLiteral("100%"),
        QStringLiteral("%2F"),
        QStringLiteral("%"),
        QStringLiteral("%order"),
        QStringLiteral("key=value; #x [y]"),
        QStringLiteral("General"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("帮助主题 (中文) 教程.pdf"),
        QStringLiteral("Ünïcödé ✓ 😀"),
    };
    // Ten values cycle over the seventeen names by i % 10. They include an empty string, line
    // breaks, quotes, text that starts like a serialized variant, and a byte array with NUL and
    // 0xff that must come back as bytes.
    const QList<QVariant> values = {
        QStringLiteral("qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm"),
        QString(),
        QStringLiteral("  spaced  "),
        QStringLiteral("line1\nline2\ttab\r"),
        QStringLiteral("a, b, \"c\""),
        QStringLiteral("@Variant(not really)"),
        QStringLiteral("查询(全部;全部;全部)"),
        QStringLiteral("a;b=c#d"),
        QByteArray("\x00\x01\x02\xff binary", 12),
        QStringLiteral("😀 ✓"),
    };

    {
        RegistryKey key(QStringLiteral("Software\\Src\\Names Test\\{sub}"));
        for (qsizetype i = 0; i < names.size(); ++i)
            key.set_value(names[i], values[i % values.size()]);
        ASSERT_TRUE(key.sync());
    }
    ASSERT_TRUE(copyIni(QStringLiteral("Src"), QStringLiteral("Dst")));

    RegistryKey key(QStringLiteral("Software\\Dst\\Names Test\\{sub}"));
    // value_names returns the names in the order they were set, with the empty default-value name
    // first.
    EXPECT_EQ(key.value_names(), names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(key.contains(names[i])) << names[i].toStdString();
        EXPECT_EQ(key.value(names[i]), values[i % values.size()]) << names[i].toStdString();
    }
    // "a/b" must stay one name; it must not become the names "a" and "b" or a subkey.
    EXPECT_FALSE(key.contains(QStringLiteral("a")));
    EXPECT_FALSE(key.contains(QStringLiteral("b")));
    EXPECT_TRUE(key.subkeys().isEmpty()) << "a name with a slash made a subkey";
}

TEST_F(RegistryKeyTest, KeyNamesRoundTripThroughTheFile)
{
    const QStringList subkeys = {
        QStringLiteral(".txt"),
        QStringLiteral("100%"),
        QStringLiteral("General"),
        QStringLiteral("with space"),
        QStringLiteral("{6EEB0BCE-0000-4000-8000-000000000001}"),
        QStringLiteral("帮助"),
    };
    {
        RegistryKey parent(QStringLiteral("Software\\Src\\Parent"));
        for (const QString &s : subkeys)
            RegistryKey(QStringLiteral("Software\\Src\\Parent\\") + s).set_value(QString(), s);
        // One sync on parent writes the child keys too, because all of them live in the Src file.
        ASSERT_TRUE(parent.sync());
    }
    ASSERT_TRUE(copyIni(QStringLiteral("Src"), QStringLiteral("Dst")));

    QStringList sorted = subkeys;
    sorted.sort();
    // subkeys() come back sorted, unlike values, and only direct children are listed.
    EXPECT_EQ(RegistryKey(QStringLiteral("Software\\Dst\\Parent")).subkeys(), sorted);
    EXPECT_EQ(RegistryKey(QStringLiteral("Software\\Dst")).subkeys(), QStringList{QStringLiteral("Parent")});
    for (const QString &s : subkeys) {
        RegistryKey key(QStringLiteral("Software\\Dst\\Parent\\") + s);
        EXPECT_TRUE(key.exists()) << s.toStdString();
        EXPECT_EQ(key.value(QString()).toString(), s);
    }
}

// Changing a value keeps the place where it was first set. Removing it and setting it again moves
// it to the end, so zeta, alpha, mu, beta becomes zeta, alpha, beta, mu.
TEST_F(RegistryKeyTest, ValuesKeepTheOrderTheyWereFirstSetIn)
{
    {
        RegistryKey key(QStringLiteral("Software\\Src\\Favor\\URL"));
        for (const char *n : {"zeta", "alpha", "mu", "beta"})
            key.set_value(QString::fromUtf8(n), QStringLiteral("v"));
        key.set_value(QStringLiteral("alpha"), QStringLiteral("changed")); // keeps its place
        key.remove_value(QStringLiteral("mu"));
        key.set_value(QStringLiteral("mu"), QStringLiteral("again")); // goes last
        ASSERT_TRUE(key.sync());
    }
    ASSERT_TRUE(copyIni(QStringLiteral("Src"), QStringLiteral("Dst")));
    RegistryKey key(QStringLiteral("Software\\Dst\\Favor\\URL"));
    EXPECT_EQ(
        key.value_names(),
        (QStringList{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("mu")}));
    EXPECT_EQ(key.value(QStringLiteral("alpha")).toString(), QStringLiteral("changed"));
}

// The "%25order" line lists value names in order. It names only b here, so b comes first and the
// unlisted c and a follow sorted, as a then c.
TEST_F(RegistryKeyTest, HandEditedValuesOutsideTheOrderFollowSorted)
{
    QDir().mkpath(path(QStringLiteral("Orkan-VX/Software")));
    QFile f(iniOf(QStringLiteral("Hand")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Favor%5CURL]\n%25order=b\nc=3\na=1\nb=2\n");
    f.close();
    RegistryKey key(QStringLiteral("Software\\Hand\\Favor\\URL"));
    EXPECT_EQ(key.value_names(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
}

/* A hand-written name whose "%" starts no escape keeps its value, and the
 * next write of the value replaces the hand-written form. */
TEST_F(RegistryKeyTest, HandEditedNameWithAStrayPercentKeepsItsValue)
{
    // "%zz" is no valid escape, and the trailing "%" of "100%" has nothing after it, so both names
    // are read literally. With no order line, the names list sorted.
    QDir().mkpath(path(QStringLiteral("Orkan-VX/Software")));
    QFile f(iniOf(QStringLiteral("Hand")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Favor%5CURL]\nodd%zz=qvfs:a.qpk:/odd.htm\n100%=full\n");
    f.close();
    RegistryKey key(QStringLiteral("Software\\Hand\\Favor\\URL"));
    EXPECT_EQ(key.value_names(), (QStringList{QStringLiteral("100%"), QStringLiteral("odd%zz")}));
    EXPECT_TRUE(key.contains(QStringLiteral("odd%zz")));
    EXPECT_EQ(key.value(QStringLiteral("odd%zz")).toString(), QStringLiteral("qvfs:a.qpk:/odd.htm"));
    EXPECT_EQ(key.value(QStringLiteral("100%")).toString(), QStringLiteral("full"));

    // Setting "odd%zz" again stores it in the escaped form and drops the hand-written line, so the
    // file ends up with a single name, as the copy confirms.
    key.set_value(QStringLiteral("odd%zz"), QStringLiteral("qvfs:a.qpk:/new.htm"));
    key.remove_value(QStringLiteral("100%"));
    ASSERT_TRUE(key.sync());
    EXPECT_EQ(key.value_names(), QStringList{QStringLiteral("odd%zz")});
    ASSERT_TRUE(copyIni(QStringLiteral("Hand"), QStringLiteral("HandCopy")));
    RegistryKey copy(QStringLiteral("Software\\HandCopy\\Favor\\URL"));
    EXPECT_EQ(copy.value_names(), QStringList{QStringLiteral("odd%zz")});
    EXPECT_EQ(copy.value(QStringLiteral("odd%zz")).toString(), QStringLiteral("qvfs:a.qpk:/new.htm"));
}

// Values and subkeys are kept apart by kind. Keys on the same file see each other's changes before
// any sync. remove_value leaves a subkey of the same name alone. remove_key takes the key and
// everything below it, but not Favorites, whose name merely starts with Favor.
TEST_F(RegistryKeyTest, ValuesAndSubkeysOfTheSameNameStaySeparate)
{
    RegistryKey parent(QStringLiteral("Software\\App\\Favor"));
    RegistryKey child(QStringLiteral("Software\\App\\Favor\\URL"));
    RegistryKey grandchild(QStringLiteral("Software\\App\\Favor\\URL\\Deep"));
    RegistryKey sibling(QStringLiteral("Software\\App\\Favorites"));
    parent.set_value(QStringLiteral("URL"), QStringLiteral("a value named like the subkey"));
    child.set_value(QStringLiteral("x"), QStringLiteral("1"));
    grandchild.set_value(QStringLiteral("y"), QStringLiteral("2"));
    sibling.set_value(QStringLiteral("z"), QStringLiteral("3"));

    EXPECT_EQ(parent.value_names(), QStringList{QStringLiteral("URL")});
    EXPECT_EQ(parent.subkeys(), QStringList{QStringLiteral("URL")});
    EXPECT_EQ(RegistryKey(QStringLiteral("Software\\App")).subkeys(),
              (QStringList{QStringLiteral("Favor"), QStringLiteral("Favorites")}));

    parent.remove_value(QStringLiteral("URL"));
    EXPECT_TRUE(child.exists());
    EXPECT_EQ(child.value(QStringLiteral("x")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(parent.exists());
    EXPECT_TRUE(parent.value_names().isEmpty());

    parent.remove_key();
    EXPECT_FALSE(parent.exists());
    EXPECT_FALSE(child.exists());
    EXPECT_FALSE(grandchild.exists());
    EXPECT_TRUE(sibling.exists());
    EXPECT_EQ(sibling.value(QStringLiteral("z")).toString(), QStringLiteral("3"));
}

// create makes a key exist with no values, and removing its last value keeps it. The empty section
// also survives sync and the copy, while a key never created stays absent.
TEST_F(RegistryKeyTest, CreatedKeyExistsWithoutValuesAndSurvivesRemovalOfItsValues)
{
    RegistryKey key(QStringLiteral("Software\\App\\OPTION"));
    EXPECT_FALSE(key.exists());
    key.create();
    EXPECT_TRUE(key.exists());
    EXPECT_TRUE(key.value_names().isEmpty());
    key.set_value(QStringLiteral("REUSE_WND"), QStringLiteral("1"));
    key.remove_value(QStringLiteral("REUSE_WND"));
    EXPECT_TRUE(key.exists());
    ASSERT_TRUE(key.sync());
    ASSERT_TRUE(copyIni(QStringLiteral("App"), QStringLiteral("Copy")));
    EXPECT_TRUE(RegistryKey(QStringLiteral("Software\\Copy\\OPTION")).exists());
    EXPECT_TRUE(RegistryKey(QStringLiteral("Software\\Copy\\OPTION")).value_names().isEmpty());
    EXPECT_FALSE(RegistryKey(QStringLiteral("Software\\Copy\\Other")).exists());
}

// The two-component path is the root section of the App file. A value and a subkey both named
// OPTION coexist there. Removing the value keeps the subkey, and removing the root key removes the
// subkey as well.
TEST_F(RegistryKeyTest, RootKeyOfAFileHoldsValuesBesideItsSubkeys)
{
    RegistryKey root(QStringLiteral("Software\\App"));
    EXPECT_FALSE(root.exists());
    root.set_value(QStringLiteral("OPTION"), QStringLiteral("root value"));
    RegistryKey(QStringLiteral("Software\\App\\OPTION")).set_value(QStringLiteral("a"), 1);
    EXPECT_EQ(root.value_names(), QStringList{QStringLiteral("OPTION")});
    EXPECT_EQ(root.subkeys(), QStringList{QStringLiteral("OPTION")});
    root.remove_value(QStringLiteral("OPTION"));
    EXPECT_TRUE(RegistryKey(QStringLiteral("Software\\App\\OPTION")).exists());
    root.remove_key();
    EXPECT_FALSE(RegistryKey(QStringLiteral("Software\\App\\OPTION")).exists());
    EXPECT_FALSE(root.exists());
}

TEST_F(RegistryKeyTest, SyncReplacesTheFileInsteadOfRewritingIt)
{
    RegistryKey key(QStringLiteral("Software\\App\\Favor\\URL"));
    key.set_value(QStringLiteral("a"), QStringLiteral("1"));
    ASSERT_TRUE(key.sync());
    const ino_t before = inodeOf(key.file_name());
    ASSERT_NE(before, ino_t(0));
    key.set_value(QStringLiteral("b"), QStringLiteral("2"));
    ASSERT_TRUE(key.sync());
    // A new inode after the second sync shows the file was replaced by another, not truncated and
    // written again.
    EXPECT_NE(inodeOf(key.file_name()), before) << "the file was rewritten in place";
}

TEST_F(RegistryKeyTest, ChangesOfAProgramThatDiesBeforeSyncNeverReachTheFile)
{
    {
        RegistryKey key(QStringLiteral("Software\\App\\Favor\\URL"));
        key.set_value(QStringLiteral("kept"), QStringLiteral("qvfs:a.qpk:/a.htm"));
        ASSERT_TRUE(key.sync());
    }
    const QByteArray before = readIni(QStringLiteral("App"));
    ASSERT_FALSE(before.isEmpty());

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child empties the key and sets a new value. _exit then skips destructors and any sync.
    // The file must keep its earlier bytes, so set_value and remove_value alone do not write it.
    if (pid == 0) {
        RegistryKey key(QStringLiteral("Software\\App\\Favor\\URL"));
        for (const QString &n : key.value_names())
            key.remove_value(n);
        key.set_value(QStringLiteral("half"), QStringLiteral("written"));
        ::_exit(0); // dies without sync and without destructors
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(readIni(QStringLiteral("App")), before);
}
