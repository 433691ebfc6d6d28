#include "package_reader.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace qvx::se {

namespace {

struct FileCloser {
    void operator()(qvx_fs_file_s *f) const { qvx_fs_file_close(f); }
};
using FileHandle = std::unique_ptr<qvx_fs_file_s, FileCloser>;

constexpr int kMaxDepth = 128;        /* a cycle in a damaged tree ends here */
constexpr long kMaxEntries = 4000000; /* more entries than any package can hold */

} // namespace

namespace {

/* A spelling of `path` relative to the current directory: the library
 * follows a package's ".mounts" side file only for an absolute path, and a
 * mounted package is indexed as a package of its own, not as part of this
 * one. */
std::string own_tree_spelling(const std::string &path)
{
    std::filesystem::path p(path);
    if (!p.is_absolute())
        return path;
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec)
        return path;
    std::filesystem::path rel = p.lexically_normal().lexically_relative(cwd);
    return rel.empty() ? path : rel.string();
}

} // namespace

std::optional<PackageReader> PackageReader::open(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt; /* the library would lay down a new package */
    qvx_fs_package p = qvx_fs_open(own_tree_spelling(path).c_str());
    if (!p)
        return std::nullopt;
    return PackageReader(p);
}

PackageReader::PackageReader(PackageReader &&other) noexcept : package_(other.package_)
{
    other.package_ = nullptr;
}

PackageReader::~PackageReader()
{
    if (package_)
        qvx_fs_close(package_);
}

std::optional<std::string> PackageReader::read_file(const std::string &path, std::size_t limit, bool *truncated) const
{
    FileHandle f(qvx_fs_file_open(package_, path.c_str()));
    if (!f)
        return std::nullopt;
    qvx_fs_stat st{};
    qvx_fs_file_info(f.get(), &st);
    if (st.kind != 0 || st.size < 0)
        return std::nullopt;
    std::size_t size = static_cast<std::size_t>(st.size);
    std::size_t want = size < limit ? size : limit;
    if (truncated)
        *truncated = size > limit;
    std::string out(want, '\0');
    std::size_t got = 0;
    while (got < want) {
        std::size_t chunk = want - got;
        if (chunk > (1u << 24))
            chunk = 1u << 24;
        int n = qvx_fs_file_read(f.get(), out.data() + got, static_cast<int>(chunk));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < want)
        return std::nullopt;
    return out;
}

bool PackageReader::has_file(const std::string &path) const
{
    FileHandle f(qvx_fs_file_open(package_, path.c_str()));
    if (!f)
        return false;
    qvx_fs_stat st{};
    qvx_fs_file_info(f.get(), &st);
    return st.kind == 0;
}

bool PackageReader::walk(const std::string &skip, const std::function<bool(const std::string &)> &visit) const
{
    long budget = kMaxEntries;
    return walk_dir("/", skip, 0, visit, budget);
}

bool PackageReader::walk_dir(const std::string &dir, const std::string &skip, int depth,
                             const std::function<bool(const std::string &)> &visit, long &budget) const
{
    if (depth > kMaxDepth)
        return false;
    FileHandle d(qvx_fs_file_open(package_, dir.c_str()));
    if (!d)
        return false;
    std::vector<std::string> names;
    char name[260];
    for (int n = qvx_fs_file_first(d.get(), name, sizeof name); n > 0;
         n = qvx_fs_file_next(d.get(), name, sizeof name)) {
        if (--budget < 0)
            return false;
        name[sizeof name - 1] = '\0';
        std::string s(name);
        if (s.empty() || s == "." || s == ".." || s.find_first_of("/\\") != std::string::npos)
            continue;
        names.push_back(std::move(s));
    }
    d.reset();
    for (const std::string &n : names) {
        std::string path = (dir == "/" ? "/" : dir + "/") + n;
        if (depth == 0 && path == skip)
            continue;
        FileHandle f(qvx_fs_file_open(package_, path.c_str()));
        if (!f)
            return false;
        qvx_fs_stat st{};
        qvx_fs_file_info(f.get(), &st);
        f.reset();
        if (st.kind == 1) {
            if (!walk_dir(path, skip, depth + 1, visit, budget))
                return false;
        } else if (!visit(path)) {
            return false;
        }
    }
    return true;
}

} // namespace qvx::se
