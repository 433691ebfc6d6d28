/*
 * A private temporary directory for one test (or one fixture), made under
 * $TMPDIR (else /tmp) and removed with everything in it at the end.
 */
#ifndef QVX_TESTS_SUPPORT_TEMP_DIR_H
#define QVX_TESTS_SUPPORT_TEMP_DIR_H

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace qvx::test {

/* $TMPDIR when set and not empty, else /tmp. */
inline std::filesystem::path temp_root()
{
    const char *dir = std::getenv("TMPDIR");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

class TempDir {
public:
    /* `prefix` starts the directory's name, to tell whose it is. Throws
     * when no directory can be made (the test cannot go on then). */
    explicit TempDir(const std::string &prefix = "qvx-test")
    {
        std::string pattern = (temp_root() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary directory like " + pattern);
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    /* The path of `name` inside, as a string. */
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace qvx::test

#endif
