/*
 * Whole files as strings, for tests: what a file holds, and writing one
 * (with the folders on its way).
 */
#ifndef QVX_TESTS_SUPPORT_FILES_H
#define QVX_TESTS_SUPPORT_FILES_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qvx::test {

/* The bytes of the file at `path`; empty when it cannot be read. */
inline std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* Writes `size` bytes at `data` as the whole file at `path`, making missing
 * folders; false when it cannot be written. */
inline bool write_file(const std::filesystem::path &path, const void *data, std::size_t size)
{
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
}

/* The same for a string, or a vector of bytes. */
inline bool write_file(const std::filesystem::path &path, std::string_view bytes)
{
    return write_file(path, bytes.data(), bytes.size());
}
inline bool write_file(const std::filesystem::path &path, const std::vector<unsigned char> &bytes)
{
    return write_file(path, bytes.data(), bytes.size());
}

} // namespace qvx::test

#endif
