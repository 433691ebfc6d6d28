/*
 * Where the index store lies, the folder of each package's database in it,
 * and the store's generation stamp.
 */
#include "index_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace qvx::se {

namespace {

// Each byte is XORed in and then multiplied, with the product wrapping modulo 2^64, so the same
// path always gives the same 16-hex-digit key.
std::uint64_t fnv1a(const std::string &s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The folder of the running executable, read from the /proc/self/exe link; when that link cannot
// be read, the current directory is used instead.
fs::path program_dir()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return fs::current_path(ec);
    return exe.parent_path();
}

} // namespace

// $QVX_INDEX_STORE wins only when set to a non-empty value; an empty value falls back to the
// program's folder.
fs::path store_dir()
{
    const char *env = std::getenv("QVX_INDEX_STORE");
    if (env && *env)
        return fs::path(env);
    return program_dir();
}

fs::path index_root() { return store_dir() / kIndexFolder; }

fs::path marker_path() { return store_dir() / kMarkerName; }

// Only the directory is made canonical, so the package file itself need not exist. For example,
// "docs/../a.qvx" run from /home/u gives /home/u/a.qvx.
fs::path package_identity(const std::string &package)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(package), ec);
    if (ec)
        p = fs::path(package);
    p = p.lexically_normal();
    fs::path dir = p.parent_path();
    fs::path canon = fs::canonical(dir, ec);
    if (!ec)
        dir = canon;
    return dir / p.filename();
}

fs::path database_path(const std::string &package)
{
    fs::path id = package_identity(package);
    std::string name = id.filename().string();
    std::string safe;
    // Any byte outside [A-Za-z0-9._-] becomes "_", including each byte of a UTF-8 name, so "my
    // pkg.qvx" gives "my_pkg.qvx".
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-';
        safe.push_back(ok ? c : '_');
    }
    if (safe.size() > 64)
        safe.resize(64);
    // A leading "." is replaced because database_folders skips dot names and the build and old
    // folders start with one.
    if (!safe.empty() && safe[0] == '.')
        safe[0] = '_';
    // Sixteen hex digits plus the terminating NUL.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(id.string())));
    return index_root() / (safe + "-" + hash);
}

std::vector<std::string> split_keyword_list(const std::string &list)
{
    std::vector<std::string> out;
    // Empty lines are dropped, and a trailing newline adds no piece: "a\n\nb\n" gives {"a", "b"}.
    for (std::size_t start = 0; start < list.size();) {
        std::size_t nl = list.find('\n', start);
        if (nl == std::string::npos)
            nl = list.size();
        if (nl > start)
            out.emplace_back(list.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

bool database_looks_whole(const fs::path &db)
{
    /* the version file of the backend the indexer asks for (glass), and
     * the smallest block that backend writes */
    static constexpr char kVersionMagic[] = "\x0f\x0dXapian Glass";
    static constexpr std::size_t kMagicBytes = sizeof kVersionMagic - 1;
    static constexpr std::uintmax_t kSmallestBlock = 2048;
    char head[kMagicBytes] = {};
    std::FILE *f = std::fopen((db / "iamglass").c_str(), "rb");
    if (!f)
        return false;
    std::size_t got = std::fread(head, 1, kMagicBytes, f);
    std::fclose(f);
    // A short read or a different header means the folder is not treated as a database.
    if (got != kMagicBytes || std::memcmp(head, kVersionMagic, kMagicBytes) != 0)
        return false;
    std::error_code ec;
    std::uintmax_t postings = fs::file_size(db / "postlist.glass", ec);
    return !ec && postings >= kSmallestBlock;
}

std::vector<fs::path> database_folders()
{
    std::vector<fs::path> out;
    std::error_code ec;
    // A missing or unreadable root gives an empty list; an error while iterating ends the scan
    // quietly.
    for (fs::directory_iterator it(index_root(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code ec2;
        if (it->is_directory(ec2))
            out.push_back(it->path());
    }
    // Sorted so callers see the folders in a stable order.
    std::sort(out.begin(), out.end());
    return out;
}

std::atomic<std::uint64_t> &store_generation()
{
    // The counter starts at 1 and is shared by every caller in the process.
    static std::atomic<std::uint64_t> generation{1};
    return generation;
}

} // namespace qvx::se
