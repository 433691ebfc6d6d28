// Running qpk from the tests, and the small file helpers they share.
#ifndef QPK_RUN_H
#define QPK_RUN_H

#include <filesystem>
#include <string>
#include <vector>

namespace qpktest {

struct Result {
    int status = -1;     // exit status; -1 when the process did not exit normally
    bool signaled = false; // killed by a signal (a crash)
    std::string out;
    std::string err;
};

/* Runs qpk with `args` (each passed as one argument) in `dir`. */
Result qpk(const std::vector<std::string> &args, const std::filesystem::path &dir = {});

/* A fresh private directory, removed with everything in it at the end. */
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, const std::string &bytes);
/* `size` bytes of a pattern that differs from block to block. */
std::string pattern(size_t size, unsigned seed);

} // namespace qpktest

#endif
