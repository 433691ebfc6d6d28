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

namespace qvx::test {

/* The bytes of the file at `path`; empty when it cannot be read. */
inline std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* Writes `bytes` as the whole file at `path`, making missing folders. */
inline void write_file(const std::filesystem::path &path, const std::string &bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace qvx::test

#endif
