/*
 * Running qpk from the tests, and the small file helpers they share. The
 * definitions of qpk_run.h.
 */
#include "qpk_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qpktest {

namespace {
// Wraps the argument in single quotes so the shell passes it to qpk as one word with no expansion;
// each quote inside becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string quote(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
} // namespace

Result qpk(const std::vector<std::string> &args, const std::filesystem::path &dir)
{
    static int serial = 0;
    // The process id and a counter that grows with each call give every run its own .out/.err pair
    // in the temporary root, so runs never read each other's output.
    std::filesystem::path out = qvx::test::temp_root() /
        ("qpk-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::string cmd;
    if (!dir.empty())
        cmd = "cd " + quote(dir.string()) + " && ";
    cmd += quote(QPK_BINARY);
    for (const std::string &a : args)
        cmd += " " + quote(a);
    // Input comes from /dev/null, so a qpk that tries to read input gets end of file at once and
    // never waits.
    cmd += " >" + quote(out.string() + ".out") + " 2>" + quote(out.string() + ".err") + " </dev/null";
    int raw = std::system(cmd.c_str());
    Result r;
    // std::system gives -1 when it could not run the shell at all; otherwise a wait status that
    // WIFEXITED and WEXITSTATUS take apart.
    if (raw != -1 && WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
        // The shell reports a child killed by signal N as 128 + N.
        r.signaled = r.status > 128;
    } else {
        // status keeps its default of -1 here.
        r.signaled = true;
    }
    r.out = read_file(out.string() + ".out");
    r.err = read_file(out.string() + ".err");
    std::filesystem::remove(out.string() + ".out");
    std::filesystem::remove(out.string() + ".err");
    return r;
}

std::string pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    // A linear congruential sequence seeded from seed; each byte is bit 24..31 of the next state,
    // so equal seeds give equal bytes and different seeds give different runs.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

} // namespace qpktest
