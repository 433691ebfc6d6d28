// Running qpk from the tests, and the small file helpers they share.
#ifndef QVX_TESTS_QPK_RUN_H
#define QVX_TESTS_QPK_RUN_H

#include "files.h"
#include "temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qpktest {

struct Result {
    int status = -1;       // exit status; -1 when the process did not exit normally
    bool signaled = false; // killed by a signal (a crash)
    std::string out;
    std::string err;
};

/* Runs qpk with `args` (each passed as one argument) in `dir`. */
Result qpk(const std::vector<std::string> &args, const std::filesystem::path &dir = {});

using qvx::test::read_file;
using qvx::test::TempDir;
using qvx::test::write_file;

/* `size` bytes of a pattern that differs from block to block. */
std::string pattern(size_t size, unsigned seed);

} // namespace qpktest

#endif
