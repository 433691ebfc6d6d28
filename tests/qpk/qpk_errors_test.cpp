// qpk's answers to wrong input: missing packages, files that are not
// packages, missing paths, bad command lines, and a create that fails.
#include "qpk_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qpktest;

namespace {

// The commands "qpk --help" lists.
std::vector<std::string> listed_commands()
{
    // Parses the help text line by line: lines are skipped until one reads exactly "commands:",
    // then each line that starts with two spaces gives the word from column 2 up to the next
    // space, and the first line after the list that lacks the indent ends the scan. For example, "
    // ls  list files" yields "ls". A listed line with no space after the name gives the rest of
    // the line.
    std::vector<std::string> names;
    std::istringstream in(qpk({"--help"}).out);
    std::string line;
    bool in_list = false;
    while (std::getline(in, line)) {
        if (line == "commands:")
            in_list = true;
        else if (in_list && line.rfind("  ", 0) == 0)
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        else if (in_list)
            break;
    }
    return names;
}

// Each command that reads or changes an existing package, with operands
// after it.
const std::vector<std::vector<std::string>> kReaders = {
    {"ls"},
    {"ls", "-l", "-R"},
    {"cat", "@", "/x"},
    {"extract", "@", "out"},
    {"rm", "@", "/x"},
    {"mkdir", "@", "/x"},
    {"add", "@", "."},
    {"info"},
    {"check"},
};

// The arguments of `reader` with "@" (or the end) standing for the package.
std::vector<std::string> with_package(std::vector<std::string> args, const std::string &pkg)
{
    // Only the first "@" is replaced. Without one, the package goes last, so {"cat", "@", "/x"}
    // becomes {"cat", "missing.qpk", "/x"} and {"info"} becomes {"info", "missing.qpk"}.
    auto at = std::find(args.begin(), args.end(), "@");
    if (at != args.end())
        *at = pkg;
    else
        args.push_back(pkg);
    return args;
}

} // namespace

TEST(Errors, EveryCommandHasHelp)
{
    Result top = qpk({"--help"});
    EXPECT_EQ(top.status, 0);
    std::vector<std::string> commands = listed_commands();
    // Without this floor, a help text whose format the parser no longer matches would give an
    // empty list, and the loop below would pass without checking anything.
    ASSERT_GE(commands.size(), 9u) << top.out;
    for (const std::string &c : commands) {
        Result r = qpk({c, "--help"});
        EXPECT_EQ(r.status, 0) << c;
        // rfind with start position 0 can only match at the front, so this is a starts-with test.
        EXPECT_EQ(r.out.rfind("usage: qpk " + c, 0), 0u) << c << ": " << r.out;
        // "help CMD" must print exactly the same text as "CMD --help".
        EXPECT_EQ(qpk({"help", c}).out, r.out) << c;
    }
}

TEST(Errors, BadCommandLinesExitWithTwo)
{
    // Each entry is wrong only in its syntax: no command, an unknown command, a missing or extra
    // operand, an unknown option, an option without its value, or an option value that is not
    // accepted. Every one must exit with 2 and explain on stderr.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"ls"},
        {"ls", "-z", "p.qpk"},
        {"ls", "--bogus", "p.qpk"},
        {"cat", "p.qpk"},
        {"create", "p.qpk"},
        {"info", "a", "b"},
        {"help", "frobnicate"},
        {"ls", "--mounts=yes", "p.qpk"},
        {"search", "word", "--store"},
        {"search", "--sort", "size", "word"},
        {"keywords", "one", "two"},
        {"import", "src"},
        {"search", "-word"},
    };
    for (const auto &args : cases) {
        Result r = qpk(args);
        // The empty command line has no args[0], so the label falls back to "(none)".
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]) << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

// Options may stand anywhere, long ones shortened or with "=VALUE"; after
// "--" everything is an operand.
TEST(Errors, OptionsAndOperandsInAnyOrder)
{
    TempDir tmp;
    // The folder name begins with '-', so reaching it later needs "--" to stop option parsing.
    write_file(tmp / "src/-dash/a.txt", "a");
    ASSERT_EQ(qpk({"create", "p.qpk", "src", "-q"}, tmp.path()).status, 0);
    // The operand comes before the options, and "--mou" is a shortened long option.
    Result r = qpk({"ls", "p.qpk", "-R", "--mou", "-l"}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("/-dash/a.txt"), std::string::npos) << r.out;
    r = qpk({"cat", "p.qpk", "--", "/-dash/a.txt"}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a");
    // Only the parse is checked here. The store does not exist, so another failure is allowed, but
    // not the usage exit of 2.
    r = qpk({"keywords", "--store=" + (tmp / "no-store").string()}, tmp.path());
    EXPECT_NE(r.status, 2) << r.err;
}

TEST(Errors, MissingPackageIsReportedAndNotCreated)
{
    TempDir tmp;
    // Every reader is run against the same absent name. After each one, the file must still not
    // exist, so commands that change a package, such as add and mkdir, must not create it.
    for (const auto &reader : kReaders) {
        SCOPED_TRACE(reader[0]);
        Result r = qpk(with_package(reader, "missing.qpk"), tmp.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("missing.qpk: no such package"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(tmp / "missing.qpk"));
    }
}

TEST(Errors, FileThatIsNotAPackageIsReportedAndLeftAlone)
{
    TempDir tmp;
    // The text is long enough that the file fails on its content rather than on being too short.
    const std::string text = "just a text file that is long enough to hold a header of 36 bytes\n";
    write_file(tmp / "notes.txt", text);
    // A directory whose name ends in .qpk must be refused like any other non-package.
    fs::create_directory(tmp / "dir.qpk");
    for (const auto &reader : kReaders) {
        SCOPED_TRACE(reader[0]);
        Result r = qpk(with_package(reader, "notes.txt"), tmp.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("notes.txt: not a package"), std::string::npos) << r.err;
        r = qpk(with_package(reader, "dir.qpk"), tmp.path());
        EXPECT_EQ(r.status, 1);
        // For the directory, only the common phrase is required, not the name prefix.
        EXPECT_NE(r.err.find("not a package"), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(tmp / "notes.txt"), text);
    // Using the text file as both the package and the source must still fail and leave its bytes
    // untouched.
    Result r = qpk({"add", "notes.txt", "notes.txt"}, tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(tmp / "notes.txt"), text);
}

TEST(Errors, MissingPathInsideIsReported)
{
    TempDir tmp;
    write_file(tmp / "src/a/b.txt", "b");
    ASSERT_EQ(qpk({"create", "-q", "p.qpk", "src"}, tmp.path()).status, 0);
    // The missing part sits at different depths: the top, below a file (/a/b.txt/c), a missing
    // leaf, and a missing parent folder, for reading, removing, extracting and making folders.
    const std::vector<std::vector<std::string>> cases = {
        {"ls", "p.qpk", "/nope"},        {"ls", "p.qpk", "/a/b.txt/c"}, {"cat", "p.qpk", "/a/nope.txt"},
        {"cat", "p.qpk", "/nope/b.txt"}, {"rm", "p.qpk", "/a/nope"},    {"extract", "p.qpk", "out", "/nope"},
        {"mkdir", "p.qpk", "/nope/x"},
    };
    for (const auto &args : cases) {
        Result r = qpk(args, tmp.path());
        EXPECT_EQ(r.status, 1) << args[0] << " " << args.back();
        EXPECT_NE(r.err.find("not found in the package"), std::string::npos) << r.err;
    }
    // An existing directory given to cat gets its own message, not "not found".
    Result r = qpk({"cat", "p.qpk", "/a"}, tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/a: is a directory"), std::string::npos) << r.err;
    // None of the failed rm or mkdir runs above may have damaged the package.
    EXPECT_EQ(qpk({"check", "-q", "p.qpk"}, tmp.path()).status, 0);
}

TEST(Errors, FailedCreateLeavesNoPackageBehind)
{
    TempDir tmp;
    write_file(tmp / "src/ok.txt", "ok");
    // A file name of 255 bytes is what makes create fail, and the error text must give that
    // length.
    write_file(tmp / "src/sub" / std::string(255, 'x'), "name one byte too long");
    // Counts directory entries whose names begin with ".qpk-create-", the temporary files of
    // create. The bool from the comparison adds 0 or 1.
    auto leftovers = [&] {
        int n = 0;
        for (const auto &e : fs::directory_iterator(tmp.path()))
            n += e.path().filename().string().rfind(".qpk-create-", 0) == 0;
        return n;
    };

    Result r = qpk({"create", "p.qpk", "src"}, tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("name of 255 bytes is too long"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "p.qpk"));
    EXPECT_EQ(leftovers(), 0);

    // A package already under the name stays as it was.
    write_file(tmp / "good/x.txt", "x");
    ASSERT_EQ(qpk({"create", "-q", "p.qpk", "good"}, tmp.path()).status, 0);
    const std::string before = read_file(tmp / "p.qpk");
    // The failing source tree is packed again under the existing name. The old package's bytes
    // must stay identical.
    EXPECT_EQ(qpk({"create", "p.qpk", "src"}, tmp.path()).status, 1);
    EXPECT_TRUE(read_file(tmp / "p.qpk") == before);
    // A source folder that does not exist must not touch the existing package either.
    EXPECT_EQ(qpk({"create", "p.qpk", "no-such-dir"}, tmp.path()).status, 1);
    EXPECT_TRUE(read_file(tmp / "p.qpk") == before);
    EXPECT_EQ(leftovers(), 0);

    // A package inside the tree it packs does not pack itself.
    r = qpk({"create", "good/self.qpk", "good"}, tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The listing holds only x.txt, so the new package did not pick up itself while it was being
    // written into the tree.
    EXPECT_EQ(qpk({"ls", "good/self.qpk"}, tmp.path()).out, "x.txt\n");
}

// Stopped by a signal at whatever point it has reached, create leaves either
// no package or a whole, sound one under the name, and no temporary files.
TEST(Errors, InterruptedCreateLeavesNoHalfPackage)
{
    TempDir tmp;
    // Forty files of 1 MiB each make create run long enough for the delays below to catch it at
    // different stages.
    for (int i = 0; i < 40; ++i)
        write_file(tmp / "src" / ("f" + std::to_string(i)), pattern(1 << 20, static_cast<unsigned>(i)));
    const std::string pkg = (tmp / "p.qpk").string();
    for (int delay_ms : {0, 5, 20, 60}) {
        SCOPED_TRACE(delay_ms);
        // A package left by the previous delay is removed, so the exists check below reflects only
        // this run.
        fs::remove(pkg);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child discards its stderr and replaces itself with the qpk binary. Exit code 127
            // marks an exec that failed.
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execl(QPK_BINARY, QPK_BINARY, "create", "-q", pkg.c_str(), (tmp / "src").c_str(), (char *)nullptr);
            _exit(127);
        }
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        ::kill(pid, SIGINT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A package that exists must pass check. With no package, the only accepted outcome is
        // death by SIGINT, so an ordinary exit without a package fails the test.
        if (fs::exists(pkg))
            EXPECT_EQ(qpk({"check", "-q", pkg}).status, 0);
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
        // No ".qpk-create-" temporary may remain, whatever stage the signal reached.
        for (const auto &e : fs::directory_iterator(tmp.path()))
            EXPECT_NE(e.path().filename().string().rfind(".qpk-create-", 0), 0u) << e.path();
    }
}
